// The store's state, history, notices, observers, derived values and project lifecycle. The editing
// operations live in the store_*_edits.cpp files beside this one.
#include "model/cue_store.h"

#include "model/store_scope.h"
#include "timing-core/example.h"

#include <algorithm>
#include <cmath>

namespace velvane {

// Members initialise in declaration order, platform_ before prefs_, so the preferences are read
// from the member and not from the moved-from parameter's leftovers. The list starts with one cue
// because cue() indexes it unchecked.
CueStore::CueStore(StorePlatform platform)
    : platform_(std::move(platform)), cues_{defaultCue()}, prefs_(readDisplayPrefs(platform_.preferences)) {}

CueStore::~CueStore() {
    // A pending clear must not reach a store that is gone.
    if (platform_.noticeTimer != nullptr) platform_.noticeTimer->cancel();
}

// ---- Observers and change scopes

int CueStore::subscribe(Observer observer) {
    // Tokens count up and are not reused, and the map is ordered by token, so observers are told
    // in the order they subscribed.
    const int token = nextObserver_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void CueStore::unsubscribe(int token) { observers_.erase(token); }

void CueStore::touch(ChangeGroup group) { pending_.add(group); }

// Marks the derived values for recomputing without computing them; dirty_ is left to the caller,
// which is how loadProject can end clean.
void CueStore::contentChanged() {
    contentStale_ = true;
    regionStale_ = true;
    touch(ChangeGroup::Project);
}

void CueStore::endScope() {
    // Only the outermost scope reports. In update, the scope of the nested beginHistory ends at
    // depth 1 and returns here; the end of update's own scope reaches 0 and sends one combined
    // set.
    if (--scopeDepth_ > 0 || pending_.empty()) return;
    const ChangeSet changed = pending_;
    // Cleared before anyone is told, so an edit made by an observer collects a set of its own
    // instead of mixing with this one.
    pending_ = {};
    // Recompute once here, so every observer that reads a derived value shares the same computation.
    if (changed.has(ChangeGroup::Project) || changed.has(ChangeGroup::Selection) || changed.has(ChangeGroup::View))
        (void)derived();
    // Because the round runs over a copy, an observer removed during it is still called this once.
    const std::map<int, Observer> observers = observers_; // an observer may unsubscribe while told
    for (const auto& [token, observer] : observers) observer(changed);
}

void CueStore::setDirty(bool dirty) {
    Scope scope(*this);
    dirty_ = dirty;
    touch(ChangeGroup::Project);
}

// ---- History

void CueStore::pushSnapshot(std::vector<HistoryEntry>& stack, bool wholeProject) {
    if (wholeProject)
        stack.push_back(HistoryEntry{cues_, activeIndex_, true});
    else
        stack.push_back(HistoryEntry{{cue()}, 0, false});
    // The oldest step goes first: the 61st push drops the first entry and leaves 60.
    if (stack.size() > static_cast<std::size_t>(HISTORY_LIMIT)) stack.erase(stack.begin());
}

void CueStore::restoreEntry(const HistoryEntry& entry) {
    if (!entry.wholeProject) {
        // If the document cannot be read back, the open cue stays as it is.
        if (CueRead read = deserializeProject(serializeProject(entry.cues.front())); read.cue)
            mutableCue() = std::move(*read.cue);
        return;
    }
    ProjectRead read = deserializeProjectFile(serializeProjectFile(entry.cues, entry.activeIndex));
    if (read.project && !read.project->cues.empty()) {
        cues_ = std::move(read.project->cues);
        activeIndex_ = std::clamp(read.project->activeCue, 0, static_cast<int>(cues_.size()) - 1);
        fitScores();
    }
}

void CueStore::fitScores() {
    // openScore indexes scores_ with activeIndex_, so the two lists must have equal length. With
    // equal counts the scores stay at their positions; going from three cues to two blanks both
    // remaining ones.
    if (scores_.size() != cues_.size()) scores_.assign(cues_.size(), CueScore{});
}

void CueStore::beginHistory() {
    Scope scope(*this);
    pushSnapshot(undoStack_);
    // A new step starts another line of edits, so the undone ones can no longer be redone.
    redoStack_.clear();
    touch(ChangeGroup::Project);
}

void CueStore::beginProjectHistory() {
    Scope scope(*this);
    pushSnapshot(undoStack_, true);
    redoStack_.clear();
    touch(ChangeGroup::Project);
}

void CueStore::update(const std::function<void(Cue&)>& fn) {
    Scope scope(*this);
    // The snapshot must be taken before fn runs, or undo would give back the edited cue.
    beginHistory();
    fn(mutableCue());
    dirty_ = true;
    contentChanged();
}

// Takes no snapshot, so undo goes back to the state at the caller's last beginHistory.
void CueStore::live(const std::function<void(Cue&)>& fn) {
    Scope scope(*this);
    fn(mutableCue());
    dirty_ = true;
    contentChanged();
}

// The mirror entry is of the same kind, so redo after undoing a whole-project step redoes all of it.
void CueStore::undo() {
    if (undoStack_.empty()) return;
    Scope scope(*this);
    const HistoryEntry entry = std::move(undoStack_.back());
    undoStack_.pop_back();
    // The present state goes to the redo stack before restoreEntry overwrites it. The entry has
    // already left the undo stack, so each undo moves exactly one step across.
    pushSnapshot(redoStack_, entry.wholeProject);
    restoreEntry(entry);
    dirty_ = true;
    contentChanged();
}

void CueStore::redo() {
    if (redoStack_.empty()) return;
    Scope scope(*this);
    const HistoryEntry entry = std::move(redoStack_.back());
    redoStack_.pop_back();
    // Pushes directly instead of through beginHistory, which would clear the remaining redo steps.
    pushSnapshot(undoStack_, entry.wholeProject);
    restoreEntry(entry);
    dirty_ = true;
    contentChanged();
}

// ---- Notices

void CueStore::flash(const std::string& message, int durationMs) {
    Scope scope(*this);
    notice_ = message;
    touch(ChangeGroup::Notice);
    // Without a timer the notice stays until another replaces it.
    if (platform_.noticeTimer == nullptr) return;
    platform_.noticeTimer->start(durationMs, [this] {
        Scope clear(*this);
        notice_.reset();
        touch(ChangeGroup::Notice);
    });
}

void CueStore::flashReport(const std::string& message, ReadReport report) {
    constexpr int REPORT_NOTICE_MS = 12000;
    // Stored before flash, so an observer told of the notice already finds its report.
    readReport_ = std::move(report);
    flash(message, REPORT_NOTICE_MS);
}

// ---- Derived values

namespace {

// Takes the latest end over all notes, since the last note listed need not end last. If a note's
// bar starts at beat 8, offBeats 2 and durBeats 1 make it end at beat 11. Bars below 1 count as
// bar 1, and a missing or empty score gives 0.
double scoreEndOf(const Cue& cue, const TempoSegments& tempo, const std::optional<std::vector<ScoreNote>>& notes) {
    if (!notes || notes->empty()) return 0;
    const std::vector<BarSegment> bars = barSegments(cue.timeSignatures, cue.beatUnit);
    double lastBeat = -1;
    for (const ScoreNote& n : *notes)
        lastBeat = std::max(lastBeat, downbeatBeatIndex(std::max(1, n.bar), bars) + n.offBeats + n.durBeats);
    return lastBeat < 0 ? 0 : timeAtBeat(tempo, lastBeat);
}

// The grid reaches two bars past the end of the score, so a long orchestral score stays reachable on
// the timeline even when the only sync points sit near the start.
void extendToScoreEnd(CueReport& report, const Cue& cue, const TempoSegments& tempo, double scoreEndSec) {
    if (scoreEndSec <= 0 || report.grid.downbeatTimes.empty() || scoreEndSec <= report.grid.downbeatTimes.back())
        return;
    // The small subtraction keeps rounding noise from adding a beat: 16.0000000001 stays 16, while
    // 16.2 becomes 17.
    const double beat = std::ceil(beatAtTime(tempo, scoreEndSec) - 1e-9);
    const int bar = beatIndexToBarBeat(beat, cue.timeSignatures, cue.beatUnit).bar + 2;
    // The grid is only ever lengthened here. An end in bar 40 asks for bar 42, limited by
    // gridBarLimit.
    if (bar <= report.grid.maxBar) return;
    report.grid = buildBeatGrid(cue, tempo, std::min(bar, gridBarLimit(cue)));
    report.maxBar = report.grid.maxBar;
}

} // namespace

// Two levels of staleness: a content change recomputes everything, while regionStale_ alone redoes
// just the region target. The returned reference is to the shared cache, so its values change at
// the next recompute; copy what must outlast an edit.
const DerivedValues& CueStore::derived() const {
    if (contentStale_) {
        const Cue& c = cue();
        derived_.tempoSegments = compileCueTempo(c);
        // Depends on the open cue's score as well as on the cue, so a change of either has to set
        // contentStale_.
        derived_.scoreEndSec = scoreEndOf(c, derived_.tempoSegments, openScore().notes);
        // The report's grid is built on the tempo just compiled: compiling is the costliest step.
        derived_.report = CueReport{};
        derived_.report.grid = buildBeatGrid(c, derived_.tempoSegments);
        derived_.report.maxBar = derived_.report.grid.maxBar;
        derived_.report.reports.reserve(c.hits.size());
        for (const HitPoint& h : c.hits) derived_.report.reports.push_back(reportHit(c, h, derived_.report.grid));
        extendToScoreEnd(derived_.report, c, derived_.tempoSegments, derived_.scoreEndSec);
        // Runs after the grid was extended, so the stretches are derived from the final report.
        derived_.segments = cueSegments(derived_.report);
        derived_.writeInItems = computeWriteIn(c);
        derived_.rampCandidates = detectStairsteps(c);
        contentStale_ = false;
        regionStale_ = true;
    }
    if (regionStale_) {
        derived_.regionTarget = regionTargetFor(cue(), derived_.tempoSegments, derived_.report, selectedHitIds_);
        regionStale_ = false;
    }
    return derived_;
}

std::optional<Segment> CueStore::selectedSegment() const {
    const std::vector<Segment>& segs = segments();
    // The index is kept apart from the stretches, and an edit can leave fewer of them, so it is
    // checked at each read.
    if (!selectedSegmentIndex_ || *selectedSegmentIndex_ < 0 || *selectedSegmentIndex_ >= static_cast<int>(segs.size()))
        return std::nullopt;
    return segs[static_cast<std::size_t>(*selectedSegmentIndex_)];
}

double CueStore::playheadBeat() const { return beatAtTime(tempoSegments(), playheadSec_); }

BarBeat CueStore::playheadPos() const {
    // A playhead before beat 0 is shown at beat 0.
    return beatIndexToBarBeat(std::max(0.0, playheadBeat()), cue().timeSignatures, cue().beatUnit);
}

// ---- Project lifecycle

void CueStore::perCueReset() {
    // Single-cue entries are restored into whichever cue is open, so steps kept from another cue
    // would overwrite this one.
    undoStack_.clear();
    redoStack_.clear();
    selectedHitId_.reset();
    selectedHitIds_.clear();
    selectedSegmentIndex_.reset();
    previewCue_.reset();
    playheadSec_ = 0;
    playing_ = false;
    regionStale_ = true;
    touch(ChangeGroup::Project);
    touch(ChangeGroup::Selection);
    touch(ChangeGroup::Playhead);
    touch(ChangeGroup::View); // the open cue's own score is shown now
}

void CueStore::newProject() {
    loadProject({defaultCue()}, 0, std::nullopt, ProjectMeta{}, std::vector<VersionSnapshot>{});
}

void CueStore::loadProject(std::vector<Cue> cues, int activeCue, std::optional<std::string> fileName,
                           std::optional<ProjectMeta> meta, std::optional<std::vector<VersionSnapshot>> versions) {
    // Holds the report back until cues, scores, index and history agree, so observers never see a
    // half-loaded project.
    Scope scope(*this);
    cues_ = cues.empty() ? std::vector<Cue>{defaultCue()} : std::move(cues);
    // Another project: no score of the last one stays on screen.
    scores_.assign(cues_.size(), CueScore{});
    // An index out of range goes to the nearest cue: 5 in a list of three opens index 2.
    activeIndex_ = std::clamp(activeCue, 0, static_cast<int>(cues_.size()) - 1);
    projectMeta_ = meta.value_or(ProjectMeta{});
    versions_ = versions.value_or(std::vector<VersionSnapshot>{});
    fileName_ = std::move(fileName);
    dirty_ = false;
    perCueReset();
    contentChanged();
}

void CueStore::loadCue(Cue cue, std::optional<std::string> fileName) {
    loadProject({std::move(cue)}, 0, std::move(fileName));
}

void CueStore::loadExample() {
    // Joins the load and the notice into one report to the observers.
    Scope scope(*this);
    loadProject({buildExampleCue([this] { return makeId(); })}, 0, std::nullopt);
    flash("Loaded example cue");
}

std::string CueStore::serialize() const { return serializeProjectFile(cues_, activeIndex_, projectMeta_, versions_); }

void CueStore::markSaved(std::string fileName) {
    Scope scope(*this);
    fileName_ = std::move(fileName);
    dirty_ = false;
    touch(ChangeGroup::Project);
}

std::string CueStore::makeId() {
    // Without a platform generator the ids run hit-1, hit-2 and so on; loading a project does not
    // restart the counter.
    if (platform_.newId) return platform_.newId();
    return "hit-" + std::to_string(++idCounter_);
}

// The pointer reaches into the open cue's hits, so adding or removing hits, or replacing the cue,
// can invalidate it. Null when no hit has the id.
HitPoint* CueStore::findHit(const std::string& id) {
    for (HitPoint& h : mutableCue().hits)
        if (h.id == id) return &h;
    return nullptr;
}

} // namespace velvane
