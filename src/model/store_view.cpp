// The store's view state, preferences, queries, navigation and selection: nothing here is recorded in
// the history or makes the project dirty.
#include "model/cue_store.h"

#include "model/store_scope.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

// ---- View state

void CueStore::setScoreNotes(std::optional<std::vector<ScoreNote>> notes) {
    Scope scope(*this);
    // The notes go into the slot that activeIndex_ points at when the call is made, so the caller
    // must have the right entry active first.
    scores_[static_cast<std::size_t>(activeIndex_)].notes = std::move(notes);
    contentStale_ = true; // the score's end stretches the report's grid
    regionStale_ = true;
    touch(ChangeGroup::View);
}

// Each setter stores its value without comparing it to the old one, so setting an equal value
// still reports a View change. A field that feeds the report or the region target cannot use this
// macro, because nothing here sets contentStale_ or regionStale_.
#define VELVANE_VIEW_SETTER(name, field, Type)                                                                         \
    void CueStore::name(Type value) {                                                                                  \
        Scope scope(*this);                                                                                            \
        field = std::move(value);                                                                                      \
        touch(ChangeGroup::View);                                                                                      \
    }
// Replaces the xml of the active slot and leaves the notes beside it as they are. Unlike
// setScoreNotes it marks neither the report nor the region target stale.
void CueStore::setScoreXml(std::optional<std::string> xml) {
    Scope scope(*this);
    scores_[static_cast<std::size_t>(activeIndex_)].xml = std::move(xml);
    touch(ChangeGroup::View);
}

VELVANE_VIEW_SETTER(setWave, wave_, std::optional<WaveData>)
VELVANE_VIEW_SETTER(setMusicWave, musicWave_, std::optional<WaveData>)
VELVANE_VIEW_SETTER(setFilmstrip, filmstrip_, std::optional<Filmstrip>)
VELVANE_VIEW_SETTER(setWatching, watching_, std::optional<WatchedScore>)
VELVANE_VIEW_SETTER(setMusicMuted, musicMuted_, bool)
VELVANE_VIEW_SETTER(setScrubMode, scrubMode_, ScrubMode)
VELVANE_VIEW_SETTER(setScoreViewOn, scoreViewOn_, bool)
VELVANE_VIEW_SETTER(setTlWindow, tlWindow_, TimelineWindow)
VELVANE_VIEW_SETTER(setUiEffectiveScale, uiEffectiveScale_, double)
VELVANE_VIEW_SETTER(setSplashActive, splashActive_, bool)
VELVANE_VIEW_SETTER(setUiModal, uiModal_, bool)
VELVANE_VIEW_SETTER(setFollowing, following_, bool)
#undef VELVANE_VIEW_SETTER

void CueStore::setLoopRegion(std::optional<LoopRegion> region) {
    Scope scope(*this);
    // A loop has to be longer than a quarter of a second: 10.0 to 10.5 is kept, while 10.0 to
    // 10.25 clears the loop. A reversed region has a negative length and clears it too.
    if (region && region->end - region->start > 0.25)
        loopRegion_ = LoopRegion{std::max(0.0, region->start), region->end};
    else
        loopRegion_.reset();
    touch(ChangeGroup::View);
}

void CueStore::setFollowReport(bool playing, double seconds, std::int64_t seq, double receivedMs) {
    // A report that repeats the last number is dropped before the Scope opens, so nothing is
    // touched. The test is for equality, not order, so a lower number is accepted as new.
    if (lastFollowSeq_ && *lastFollowSeq_ == seq) return;
    Scope scope(*this);
    lastFollowSeq_ = seq;
    followTarget_ = FollowTarget{playing, seconds, seq, receivedMs};
    touch(ChangeGroup::Playhead);
}

// Forgets the number but keeps the current target. The next report is then taken even if it
// carries the same number as the last one.
void CueStore::resetFollowSeq() { lastFollowSeq_.reset(); }

// Drops the target but keeps lastFollowSeq_, so a repeat of the last report does not bring the
// target back unless resetFollowSeq is called as well.
void CueStore::clearFollowTarget() {
    if (!followTarget_) return;
    Scope scope(*this);
    followTarget_.reset();
    touch(ChangeGroup::Playhead);
}

// ---- Preferences

void CueStore::storePref(const char* key, const std::string& value) {
    // Without a preference store the value still lives in prefs_ for this run, and the touch below
    // still tells the views. Callers update prefs_ first and hold the Scope.
    if (platform_.preferences != nullptr) platform_.preferences->write(key, value);
    touch(ChangeGroup::Preferences);
}

#define VELVANE_BOOL_PREF(name, field, key)                                                                            \
    void CueStore::name(bool on) {                                                                                     \
        Scope scope(*this);                                                                                            \
        prefs_.field = on;                                                                                             \
        storePref(key, prefBoolText(on));                                                                              \
    }
VELVANE_BOOL_PREF(setShowFilm, showFilm, prefkey::SHOW_FILM)
VELVANE_BOOL_PREF(setTempoLane, tempoLane, prefkey::TEMPO_LANE)
VELVANE_BOOL_PREF(setShowWave, showWave, prefkey::SHOW_WAVE)
VELVANE_BOOL_PREF(setShowNotes, showNotes, prefkey::SHOW_NOTES)
VELVANE_BOOL_PREF(setFeetFrames, feetFrames, prefkey::FEET_FRAMES)
#undef VELVANE_BOOL_PREF

void CueStore::setFilmH(double px) {
    Scope scope(*this);
    // The field takes the ruled value and the stored text is made from the field, so what is
    // written never comes from the raw argument. The other size setters follow the same order.
    prefs_.filmH = ruleFilmH(px);
    storePref(prefkey::FILM_H, prefNumberText(prefs_.filmH));
}

void CueStore::setUiScale(UiScale scale) {
    Scope scope(*this);
    prefs_.uiScale = scale;
    storePref(prefkey::UI_SCALE, prefUiScaleText(scale));
}

void CueStore::setViewerH(std::optional<double> px) {
    Scope scope(*this);
    prefs_.viewerH = ruleViewerH(px);
    // No height is written as the text "null" and the key stays in place, whereas setClickSinkId
    // removes its key when there is no value.
    storePref(prefkey::VIEWER_H, prefs_.viewerH ? prefNumberText(*prefs_.viewerH) : std::string("null"));
}

void CueStore::setWorkSplit(double fraction) {
    Scope scope(*this);
    prefs_.workSplit = ruleWorkSplit(fraction);
    storePref(prefkey::WORK_SPLIT, prefNumberText(prefs_.workSplit));
}

void CueStore::setMusicLaneH(double px) {
    Scope scope(*this);
    prefs_.musicLaneH = ruleMusicLaneH(px);
    storePref(prefkey::MUSIC_LANE_H, prefNumberText(prefs_.musicLaneH));
}

void CueStore::setRollH(double px) {
    Scope scope(*this);
    prefs_.rollH = ruleRollH(px);
    storePref(prefkey::ROLL_H, prefNumberText(prefs_.rollH));
}

void CueStore::setClickSinkId(std::optional<std::string> id) {
    Scope scope(*this);
    prefs_.clickSinkId = std::move(id);
    if (prefs_.clickSinkId) {
        storePref(prefkey::CLICK_SINK, *prefs_.clickSinkId);
    } else {
        // storePref can only write, so removing the key bypasses it and the Preferences touch it
        // would have made is made here.
        if (platform_.preferences != nullptr) platform_.preferences->remove(prefkey::CLICK_SINK);
        touch(ChangeGroup::Preferences);
    }
}

void CueStore::setCurveSnap(CurveSnap snap) {
    Scope scope(*this);
    prefs_.curveSnap = snap;
    storePref(prefkey::CURVE_SNAP, snap == CurveSnap::Dec ? "dec" : "whole");
}

void CueStore::setCurveBendMode(CurveBendMode mode) {
    Scope scope(*this);
    prefs_.curveBendMode = mode;
    storePref(prefkey::CURVE_BEND, mode == CurveBendMode::Free ? "free" : "pinned");
}

// Goes through the public setters, so each default passes its rule and is written to the
// preferences like a chosen value. The film height and the show flags are not part of the reset.
void CueStore::resetLayout() {
    Scope scope(*this);
    setUiScale(UiScale{});
    setViewerH(std::nullopt);
    setWorkSplit(0.5);
    setMusicLaneH(64);
    setRollH(88);
}

double CueStore::snapCurveTempo(double tempo) const { return velvane::snapCurveTempo(tempo, prefs_.curveSnap); }

// ---- Queries

double CueStore::timeAtBar(double bar) const { return velvane::timeAtBar(cue(), tempoSegments(), bar); }

BarBeat CueStore::barAtTime(double sec) const {
    // A time before the first beat is read as beat index 0, so the conversion below never gets a
    // negative index.
    const double beat = std::max(0.0, beatAtTime(tempoSegments(), sec));
    return beatIndexToBarBeat(beat, cue().timeSignatures, cue().beatUnit);
}

int CueStore::displayBar(int actualBar) const { return displayBarOf(cue(), actualBar); }

int CueStore::actualBar(int displayBar) const { return actualBarOf(cue(), displayBar); }

Timecode CueStore::tcAtSec(double sec) const {
    // The offset is rounded to a whole frame before the cue's start is added, so 25.5 frames count
    // as 26. The sum is held at zero below, because a negative time can reach back past the start
    // of the timecode.
    const double frames = static_cast<double>(cueStartFrames(cue())) + roundHalfUp(secondsToFrames(sec, cue().rate));
    return framesToTC(std::max(0.0, frames), cue().rate);
}

void CueStore::notePlayheadMoved() { touch(ChangeGroup::Playhead); }

void CueStore::seek(double sec) {
    Scope scope(*this);
    playheadSec_ = std::max(0.0, sec);
    notePlayheadMoved();
}

void CueStore::setPlaying(bool playing) {
    Scope scope(*this);
    playing_ = playing;
    notePlayheadMoved();
}

// Leaves the playhead where it is. The counter grows so that two scrubs in a row can be told apart
// even when the position is the same; requestRehearse signals in the same way.
void CueStore::markScrub() {
    Scope scope(*this);
    ++scrubNonce_;
    notePlayheadMoved();
}

void CueStore::requestRehearse() {
    Scope scope(*this);
    ++rehearseNonce_;
    notePlayheadMoved();
}

std::vector<double> CueStore::gridTimes() const {
    const BeatGrid& grid = report().grid;
    // Anything but Bar gives beat times. The callers here deal with Frame mode before they ask for
    // a grid.
    return scrubMode_ == ScrubMode::Bar ? grid.downbeatTimes : grid.beatTimes;
}

// A grid time sent to the playhead is nudged a millisecond late: converting it back to beats would land a
// hair below the whole beat and read "1:5" instead of "2:1".
static double onGrid(double gridTime) { return std::max(0.0, gridTime + 0.001); }

double CueStore::snapTime(double sec) const {
    if (scrubMode_ == ScrubMode::Frame) {
        const double fps = rateInfo(cue().rate).fps;
        // At 24 frames a second, 1.03 s is 24.72 frames, which rounds to 25 and comes back as
        // about 1.042 s.
        return std::max(0.0, roundHalfUp(sec * fps) / fps);
    }
    const std::vector<double> times = gridTimes();
    const int i = nearestIndexByValue(times, sec);
    // A negative index means there is no grid time to snap to, so the time is passed through, held
    // at zero.
    return i < 0 ? std::max(0.0, sec) : onGrid(times[static_cast<std::size_t>(i)]);
}

void CueStore::stepScrub(int dir) {
    if (scrubMode_ == ScrubMode::Frame) {
        // Here dir is a count of frames, so -2 goes back two. In the grid modes below its sign
        // alone matters and each call moves one step.
        seek(playheadSec_ + dir / rateInfo(cue().rate).fps);
        return;
    }
    const double t = playheadSec_;
    const std::vector<double> times = gridTimes();
    if (dir > 0) {
        // The 5 ms margin is wider than the nudge onGrid adds, so a playhead resting on a grid
        // time is not offered that same time again. Beyond the last grid time the playhead stays
        // put.
        const auto next = std::upper_bound(times.begin(), times.end(), t + 0.005);
        if (next != times.end()) seek(onGrid(*next));
        return;
    }
    // With beats at 1.5, 2.0 and 2.5 and the playhead at 2.001, the search from 1.996 finds 2.0
    // and the step goes to the one before, 1.5. Without the margin it would find 2.5 and step back
    // to 2.0 again and again.
    const auto after = std::lower_bound(times.begin(), times.end(), t - 0.005);
    // With nothing earlier, or an earlier time at or before zero, the playhead goes to exactly 0
    // without the nudge.
    if (after == times.begin() || *std::prev(after) <= 0)
        seek(0);
    else
        seek(onGrid(*std::prev(after)));
}

double CueStore::cueDurationSec() const { return cueDurationSec(cue()); }

double CueStore::cueDurationSec(const Cue& other) const {
    if (other.endTC)
        return std::max(0.0, tcToSeconds(*other.endTC, other.rate) - tcToSeconds(other.startTC, other.rate));
    // The open cue is recognised by its address and uses the store's own report. A copy of it,
    // even an equal one, takes the path below and has its report worked out afresh.
    if (&other == &cue()) {
        const std::vector<double>& downbeats = report().grid.downbeatTimes;
        return downbeats.empty() ? 0 : downbeats.back();
    }
    const CueReport own = reportCue(other);
    return own.grid.downbeatTimes.empty() ? 0 : own.grid.downbeatTimes.back();
}

double CueStore::holdSecondsBetween(double fromSec, double toSec) const {
    return velvane::holdSecondsBetween(cue(), tempoSegments(), fromSec, toSec);
}

std::vector<Hold> CueStore::holdsAtBar(int bar) const {
    std::vector<Hold> out;
    for (const Hold& h : cue().holds)
        if (roundHalfUp(h.bar) == bar) out.push_back(h);
    return out;
}

// ---- Selection and preview

void CueStore::selectSegment(std::optional<int> index) {
    Scope scope(*this);
    selectedSegmentIndex_ = index;
    touch(ChangeGroup::Selection);
}

// A plain selection replaces the multi-selection, then moves the segment selection to the segment
// that ends at this hit. If no segment ends there, or id is empty, the selected segment stays as
// it was.
void CueStore::selectHit(const std::optional<std::string>& id) {
    Scope scope(*this);
    selectedHitIds_.clear();
    regionStale_ = true;
    selectedHitId_ = id;
    if (id) {
        for (const Segment& s : segments())
            if (s.toHitId == *id) selectedSegmentIndex_ = s.index;
    }
    touch(ChangeGroup::Selection);
}

void CueStore::toggleHitSelection(const std::string& id) {
    Scope scope(*this);
    const auto it = std::find(selectedHitIds_.begin(), selectedHitIds_.end(), id);
    if (it == selectedHitIds_.end())
        selectedHitIds_.push_back(id);
    else
        selectedHitIds_.erase(it);
    // The hit last toggled becomes the single selected hit, also when the toggle took it out of
    // the list.
    selectedHitId_ = id;
    // With two or more hits chosen the segment selection gives way. Going back to one hit does not
    // restore it.
    if (selectedHitIds_.size() >= 2) selectedSegmentIndex_.reset();
    regionStale_ = true;
    touch(ChangeGroup::Selection);
}

// Empties the multi-selection and leaves selectedHitId_ and the selected segment alone.
void CueStore::clearHitSelection() {
    Scope scope(*this);
    selectedHitIds_.clear();
    regionStale_ = true;
    touch(ChangeGroup::Selection);
}

void CueStore::setPreviewCue(std::optional<Cue> cue) {
    Scope scope(*this);
    previewCue_ = std::move(cue);
    touch(ChangeGroup::Selection);
}

} // namespace velvane
