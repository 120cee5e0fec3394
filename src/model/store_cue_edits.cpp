// The cue's setup, its sync points, where picture and music sit against the bars, and the cue list.
#include "model/cue_store.h"

#include "formats/marker_files.h"
#include "formats/spotting.h"
#include "model/store_scope.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

// ---- Cue setup

void CueStore::setName(const std::string& name) {
    live([&](Cue& c) { c.name = name; });
}
void CueStore::setNotes(const std::string& notes) {
    live([&](Cue& c) { c.notes = notes; });
}
void CueStore::setCueNumber(const std::string& number) {
    live([&](Cue& c) { c.cueNumber = number; });
}
void CueStore::setRate(RateKey rate) {
    update([&](Cue& c) { c.rate = rate; });
}
void CueStore::setStartTC(const Timecode& tc) {
    update([&](Cue& c) { c.startTC = tc; });
}
void CueStore::setEndTC(const std::optional<Timecode>& tc) {
    update([&](Cue& c) { c.endTC = tc; });
}
void CueStore::setBeatUnit(int beatUnit) {
    update([&](Cue& c) { c.beatUnit = beatUnit; });
}
void CueStore::setToleranceFrames(double frames) {
    // A negative tolerance is stored as zero.
    update([&](Cue& c) { c.toleranceFrames = std::max(0.0, frames); });
}
void CueStore::setVideoTC(const std::optional<Timecode>& tc) {
    update([&](Cue& c) { c.videoTC = tc; });
}

bool CueStore::takePictureFacts(const PictureFacts& facts) {
    std::optional<Cue> taken = cueTakingPicture(cue(), facts);
    // With nothing to take from the picture, this returns before update and the open cue stays as
    // it is.
    if (!taken) return false;
    update([&](Cue& c) { c = std::move(*taken); });
    return true;
}
void CueStore::relabelRate(RateKey rate) {
    if (cue().rate == rate) return;
    update([&](Cue& c) { c = relabelAtRate(c, rate); });
}

void CueStore::setVideoPath(const std::optional<std::string>& path) {
    Scope scope(*this);
    // Written straight into the cue instead of through update, so the dirty flag and the change
    // notice have to be set here.
    mutableCue().videoPath = path;
    dirty_ = true;
    contentChanged();
}

// ---- Hits

std::string CueStore::addHit(const Timecode& tc, const std::string& label, bool important) {
    std::string id = makeId();
    update([&](Cue& c) { c.hits.push_back(makeHit(id, tc, label, important)); });
    return id;
}

int CueStore::addHitsFromText(const std::string& spottingText) {
    // An editor's marker file (FCPXML, xmeml, Resolve, OTIO) gives its markers; any other text is a spotting list.
    const std::optional<MarkerFileRead> markers = readMarkerFile(spottingText, cue().rate);
    return addSpotted(markers ? markers->hits : parseSpottingText(spottingText, cue().rate));
}

int CueStore::addSpotted(const std::vector<SpottedHit>& entries) {
    // An empty list returns before update, so no edit is made for it.
    if (entries.empty()) return 0;
    update([&](Cue& c) {
        for (const SpottedHit& e : entries) c.hits.push_back(makeHit(makeId(), e.tc, e.label));
    });
    return static_cast<int>(entries.size());
}

// Only the fields that are set are written. For a field that can itself be empty, such as
// streamerFeet, a set outer value with nothing inside clears it, while an unset outer value leaves
// it alone. An unknown id changes no hit.
void CueStore::updateHit(const std::string& id, const HitFields& f) {
    update([&](Cue&) {
        HitPoint* h = findHit(id);
        if (h == nullptr) return;
        if (f.tc) h->tc = *f.tc;
        if (f.label) h->label = *f.label;
        if (f.important) h->important = *f.important;
        if (f.lock) h->lock = *f.lock;
        if (f.note) h->note = *f.note;
        if (f.streamerFeet) h->streamerFeet = *f.streamerFeet;
        if (f.streamerColor) h->streamerColor = *f.streamerColor;
    });
}

void CueStore::setHitTC(const std::string& id, const Timecode& tc) {
    HitFields f;
    f.tc = tc;
    updateHit(id, f);
}

void CueStore::setHitStreamer(const std::string& id, std::optional<std::optional<int>> feet,
                              std::optional<StreamerColor> colour) {
    HitFields f;
    f.streamerFeet = feet;
    // White is the default colour, so it is never stored.
    if (colour) f.streamerColor = *colour == StreamerColor::White ? std::nullopt : std::optional(*colour);
    updateHit(id, f);
}

void CueStore::setHitNote(const std::string& id, const std::string& text) {
    live([&](Cue&) {
        // Emptied text is stored as no note rather than as an empty one.
        if (HitPoint* h = findHit(id)) h->note = text.empty() ? std::nullopt : std::optional(text);
    });
}

void CueStore::setHitLabel(const std::string& id, const std::string& text) {
    live([&](Cue&) {
        if (HitPoint* h = findHit(id)) h->label = text;
    });
}

void CueStore::toggleImportant(const std::string& id) {
    // The check has to come first, because the edit below dereferences findHit without testing it.
    if (findHit(id) == nullptr) return;
    update([&](Cue&) { findHit(id)->important = !findHit(id)->important; });
}

void CueStore::setHitLock(const std::string& id, const std::optional<HitLock>& lock) {
    HitFields f;
    f.lock = lock;
    updateHit(id, f);
}

// A pinned hit is released whatever bar it was pinned to. Otherwise it is pinned to beat 1 of the
// downbeat the current report gives as nearest; a hit without a report entry stays unpinned.
void CueStore::togglePin(const std::string& id) {
    const HitPoint* h = findHit(id);
    if (h == nullptr) return;
    if (h->lock) {
        setHitLock(id, std::nullopt);
        return;
    }
    for (const HitReport& r : report().reports)
        if (r.hitId == id) {
            setHitLock(id, HitLock{r.nearestDownbeat.bar, 1});
            return;
        }
}

void CueStore::removeHit(const std::string& id) {
    // Holds the notice back until both the hit and its selection are gone, so observers are not
    // told while a removed id is still selected.
    Scope scope(*this);
    update([&](Cue& c) { std::erase_if(c.hits, [&](const HitPoint& h) { return h.id == id; }); });
    if (selectedHitId_ == id) {
        selectedHitId_.reset();
        touch(ChangeGroup::Selection);
    }
}

void CueStore::liveSetHitTC(const std::string& id, const Timecode& tc) {
    if (findHit(id) == nullptr) return;
    live([&](Cue&) { findHit(id)->tc = tc; });
}

std::string CueStore::markAtPlayhead(const std::string& label) {
    Scope scope(*this);
    std::string id = addHit(playheadTC(), label, false);
    selectHit(id);
    return id;
}

// ---- Picture and music placement

void CueStore::setVideoStartBar(double bar) {
    const int b = std::max(1, saturatingInt(roundHalfUp(bar)));
    // Hits are picture events: when the picture begins at another bar they slide with it.
    const double shift = timeAtBar(b) - timeAtBar(cue().videoStartBar);
    std::vector<std::pair<std::string, Timecode>> moves;
    // The new timecodes are worked out before the edit, from positions under the old placement. A
    // hit 6 seconds in that is shifted by -8 stops at 0 instead of going negative.
    if (std::abs(shift) > 0.0001)
        for (const HitReport& r : report().reports)
            moves.emplace_back(r.hitId, tcAtSec(std::max(0.0, r.relSeconds + shift)));
    update([&](Cue& c) {
        for (const auto& [id, tc] : moves)
            if (HitPoint* h = findHit(id)) h->tc = tc;
        c.videoStartBar = b;
    });
}

void CueStore::setMusicPath(const std::optional<std::string>& path) {
    update([&](Cue& c) {
        c.musicPath = path;
        if (!path) c.musicStartBar = 1;
    });
}

void CueStore::setMusicStartBar(double bar) {
    update([&](Cue& c) {
        // Choosing a bar puts the music exactly on it, so an earlier offset in seconds is dropped.
        // Bars below 1 become bar 1.
        c.musicStartBar = std::max(1, saturatingInt(roundHalfUp(bar)));
        c.musicOffsetSec = 0;
    });
}

// The start bar stays and only the offset moves: with that bar at 8 seconds, a start at 7.5 stores
// -0.5.
void CueStore::liveSetMusicStart(double sec) {
    const double anchor = timeAtBar(cue().musicStartBar);
    live([&](Cue& c) { c.musicOffsetSec = sec - anchor; });
}

namespace {

struct MusicAnchor {
    int bar = 1;
    double offsetSec = 0;
};

} // namespace

// Names the start of locked music by the bar found there, without moving it in time. At 120 BPM in
// 4/4, bar 5 begins at 8 seconds, so a start at 9 becomes bar 5 with an offset of 1. A start
// before zero is looked up at 0, and the negative remainder stays in the offset.
void CueStore::liveReanchorMusic() {
    std::optional<MusicAnchor> anchor;
    if (cue().musicLocked) {
        const double start = timeAtBar(cue().musicStartBar) + cue().musicOffsetSec;
        const int bar = std::max(1, barAtTime(std::max(0.0, start)).bar);
        anchor = MusicAnchor{bar, start - timeAtBar(bar)};
    }
    live([&](Cue& c) {
        if (!anchor) return;
        c.musicStartBar = anchor->bar;
        c.musicOffsetSec = anchor->offsetSec;
    });
}

// The start time is the same before and after; only its anchor changes. Locking ties it to the bar
// found at that time, while unlocking counts it in seconds from bar 1.
void CueStore::toggleMusicLock() {
    const double start = timeAtBar(cue().musicStartBar) + cue().musicOffsetSec;
    MusicAnchor anchor{1, start - timeAtBar(1)};
    const bool locking = !cue().musicLocked;
    if (locking) {
        anchor.bar = std::max(1, barAtTime(std::max(0.0, start)).bar);
        anchor.offsetSec = start - timeAtBar(anchor.bar);
    }
    update([&](Cue& c) {
        c.musicLocked = locking;
        c.musicStartBar = anchor.bar;
        c.musicOffsetSec = anchor.offsetSec;
    });
}

// ---- The cue list

void CueStore::switchCue(int index) {
    if (index == activeIndex_ || index < 0 || index >= static_cast<int>(cues_.size())) return;
    Scope scope(*this);
    activeIndex_ = index;
    perCueReset();
    contentChanged();
}

// The new cue goes directly after the open one and becomes the open cue. Its rate, picture path
// and tolerance are read before the list and the index change, while cue() still answers the old
// one.
void CueStore::addCue() {
    Scope scope(*this);
    Cue fresh = defaultCue();
    fresh.name = "Cue " + std::to_string(cues_.size() + 1);
    fresh.rate = cue().rate;
    fresh.videoPath = cue().videoPath;
    fresh.toleranceFrames = cue().toleranceFrames;
    cues_.insert(cues_.begin() + activeIndex_ + 1, std::move(fresh));
    // cues_ and scores_ are matched by position, so an insertion or removal in one needs the same
    // in the other.
    scores_.insert(scores_.begin() + activeIndex_ + 1, CueScore{});
    ++activeIndex_;
    dirty_ = true;
    perCueReset();
    contentChanged();
}

void CueStore::duplicateCue() {
    Scope scope(*this);
    Cue copy = cue();
    copy.name = cue().name + " copy";
    cues_.insert(cues_.begin() + activeIndex_ + 1, std::move(copy));
    // The copy starts with an empty score entry; the original's score is not carried over.
    scores_.insert(scores_.begin() + activeIndex_ + 1, CueScore{});
    ++activeIndex_;
    dirty_ = true;
    perCueReset();
    contentChanged();
}

void CueStore::removeCue(int index) {
    // The last remaining cue cannot be removed, so there is still one to be open afterwards.
    if (cues_.size() <= 1 || index < 0 || index >= static_cast<int>(cues_.size())) return;
    Scope scope(*this);
    const bool wasOpen = index == activeIndex_;
    cues_.erase(cues_.begin() + index);
    scores_.erase(scores_.begin() + index);
    // Removing a cue before the open one lowers the index so that the same cue stays open: with
    // index 2 open, removing 0 makes it 1. Removing the open cue opens the one that followed it,
    // or the new last one at the end of the list.
    if (index < activeIndex_)
        --activeIndex_;
    else
        activeIndex_ = std::min(activeIndex_, static_cast<int>(cues_.size()) - 1);
    dirty_ = true;
    if (wasOpen) perCueReset();
    contentChanged();
}

// An absent value leaves its field as it is, while an empty string is stored and so clears it.
void CueStore::setProjectMeta(const std::optional<std::string>& title, const std::optional<std::string>& composer) {
    Scope scope(*this);
    if (title) projectMeta_.title = *title;
    if (composer) projectMeta_.composer = *composer;
    dirty_ = true;
    touch(ChangeGroup::Project);
}

} // namespace velvane
