#pragma once
// The cue store: the one owner of the open project while the application runs. Every edit of a cue goes
// through its operations, which record the undo history; every number the views show about the open
// cue (compiled tempo, hit report, stretches, region target, write-in checklist, stair-steps) is one of
// its derived values, computed once per change and shared by every reader.
//
// History words used below: a "step" is one undo step taken before the change; a "live" change takes
// none (the caller opened one with beginHistory at field focus or drag start, so a rename or a drag is
// one step); a "reset" empties both stacks because the history belongs to the open cue.
//
// Views subscribe to be told which groups changed. Operations nest (an operation may call another);
// observers hear once, when the outermost operation ends.

#include "formats/conform.h"
#include "formats/score_notes.h"
#include "formats/write_in.h"
#include "model/display_prefs.h"
#include "model/picture_rate.h"
#include "model/platform.h"
#include "model/store_types.h"
#include "model/tempo_edits.h"
#include "timing-core/project_file.h"
#include "timing-core/region.h"
#include "timing-core/report.h"
#include "timing-core/stretches.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

inline constexpr int HISTORY_LIMIT = 60;
inline constexpr int DEFAULT_NOTICE_MS = 3500;

// Everything that follows from the open cue (and, for the region target, the multi-selection).
struct DerivedValues {
    TempoSegments tempoSegments;
    double scoreEndSec = 0;
    CueReport report;
    std::vector<Segment> segments;
    std::optional<RegionTarget> regionTarget;
    std::vector<WriteInItem> writeInItems;
    std::vector<RampCandidate> rampCandidates;
};

struct HitFields {
    std::optional<Timecode> tc;
    std::optional<std::string> label;
    std::optional<bool> important;
    std::optional<std::optional<HitLock>> lock;
    std::optional<std::optional<std::string>> note;
    std::optional<std::optional<int>> streamerFeet;
    std::optional<std::optional<StreamerColor>> streamerColor;
};

class CueStore {
  public:
    explicit CueStore(StorePlatform platform = {});
    CueStore(const CueStore&) = delete;
    CueStore& operator=(const CueStore&) = delete;
    ~CueStore();

    // ---- Observers
    using Observer = std::function<void(ChangeSet)>;
    int subscribe(Observer observer);
    void unsubscribe(int token);

    // ---- Project content and document state
    [[nodiscard]] const std::vector<Cue>& cues() const { return cues_; }
    [[nodiscard]] int activeIndex() const { return activeIndex_; }
    [[nodiscard]] const Cue& cue() const { return cues_[static_cast<std::size_t>(activeIndex_)]; }
    [[nodiscard]] const ProjectMeta& projectMeta() const { return projectMeta_; }
    [[nodiscard]] const std::vector<VersionSnapshot>& versions() const { return versions_; }
    [[nodiscard]] const std::optional<std::string>& fileName() const { return fileName_; }
    [[nodiscard]] bool dirty() const { return dirty_; }
    // Only the document layer sets it from outside, when it restores a local snapshot.
    void setDirty(bool dirty);

    // ---- Selection, preview, notice
    [[nodiscard]] const std::optional<std::string>& selectedHitId() const { return selectedHitId_; }
    [[nodiscard]] std::optional<int> selectedSegmentIndex() const { return selectedSegmentIndex_; }
    [[nodiscard]] const std::vector<std::string>& selectedHitIds() const { return selectedHitIds_; }
    [[nodiscard]] const std::optional<Cue>& previewCue() const { return previewCue_; }
    [[nodiscard]] const std::optional<std::string>& notice() const { return notice_; }
    // The report behind the last notice that offered one ("(show)").
    [[nodiscard]] const std::optional<ReadReport>& readReport() const { return readReport_; }

    // ---- View state
    // The score read into the open cue: each cue keeps its own.
    [[nodiscard]] const std::optional<std::vector<ScoreNote>>& scoreNotes() const { return openScore().notes; }
    [[nodiscard]] const std::optional<std::string>& scoreXml() const { return openScore().xml; }
    [[nodiscard]] const std::optional<WaveData>& wave() const { return wave_; }
    [[nodiscard]] const std::optional<WaveData>& musicWave() const { return musicWave_; }
    [[nodiscard]] const std::optional<Filmstrip>& filmstrip() const { return filmstrip_; }
    [[nodiscard]] bool musicMuted() const { return musicMuted_; }
    [[nodiscard]] const std::optional<WatchedScore>& watching() const { return watching_; }
    [[nodiscard]] const std::optional<LoopRegion>& loopRegion() const { return loopRegion_; }
    [[nodiscard]] double playheadSec() const { return playheadSec_; }
    [[nodiscard]] bool playing() const { return playing_; }
    [[nodiscard]] ScrubMode scrubMode() const { return scrubMode_; }
    [[nodiscard]] std::uint64_t scrubNonce() const { return scrubNonce_; }
    [[nodiscard]] std::uint64_t rehearseNonce() const { return rehearseNonce_; }
    [[nodiscard]] bool scoreViewOn() const { return scoreViewOn_; }
    [[nodiscard]] const TimelineWindow& tlWindow() const { return tlWindow_; }
    [[nodiscard]] const std::optional<TimelineNav>& tlNav() const { return tlNav_; }
    [[nodiscard]] double uiEffectiveScale() const { return uiEffectiveScale_; }
    [[nodiscard]] bool splashActive() const { return splashActive_; }
    [[nodiscard]] bool uiModal() const { return uiModal_; }
    [[nodiscard]] bool following() const { return following_; }
    [[nodiscard]] const std::optional<FollowTarget>& followTarget() const { return followTarget_; }

    void setScoreNotes(std::optional<std::vector<ScoreNote>> notes);
    void setScoreXml(std::optional<std::string> xml);
    void setWave(std::optional<WaveData> wave);
    void setMusicWave(std::optional<WaveData> wave);
    void setFilmstrip(std::optional<Filmstrip> strip);
    void setWatching(std::optional<WatchedScore> watching);
    void setMusicMuted(bool muted);
    void setScrubMode(ScrubMode mode);
    void setScoreViewOn(bool on);
    void setTlWindow(TimelineWindow window);
    // Plain data: registering or dropping the navigation tells no subscriber.
    void setTlNav(std::optional<TimelineNav> nav) { tlNav_ = std::move(nav); }
    void setUiEffectiveScale(double scale);
    void setSplashActive(bool active);
    void setUiModal(bool modal);
    void setFollowing(bool following);

    // ---- Preferences (each setter applies its rule and stores the value)
    [[nodiscard]] const DisplayPrefs& prefs() const { return prefs_; }
    void setShowFilm(bool on);
    void setFilmH(double px);
    void setUiScale(UiScale scale);
    void setViewerH(std::optional<double> px);
    void setWorkSplit(double fraction);
    void setMusicLaneH(double px);
    void setRollH(double px);
    void setTempoLane(bool on);
    void setShowWave(bool on);
    void setClickSinkId(std::optional<std::string> id);
    void setCurveSnap(CurveSnap snap);
    void setCurveBendMode(CurveBendMode mode);
    void setShowNotes(bool on);
    void setFeetFrames(bool on);
    void resetLayout();
    [[nodiscard]] double snapCurveTempo(double tempo) const;

    // ---- History
    void update(const std::function<void(Cue&)>& fn);
    void live(const std::function<void(Cue&)>& fn);
    void beginHistory();
    void undo();
    void redo();
    [[nodiscard]] bool canUndo() const { return !undoStack_.empty(); }
    [[nodiscard]] bool canRedo() const { return !redoStack_.empty(); }
    [[nodiscard]] std::size_t undoDepth() const { return undoStack_.size(); }

    // ---- Notices
    void flash(const std::string& message, int durationMs = DEFAULT_NOTICE_MS);
    // A notice ending in "(show)" with the report it offers; kept on screen longer, as it asks to be read.
    void flashReport(const std::string& message, ReadReport report);

    // ---- Derived values (computed on the first read after a change, then shared)
    [[nodiscard]] const DerivedValues& derived() const;
    [[nodiscard]] const TempoSegments& tempoSegments() const { return derived().tempoSegments; }
    [[nodiscard]] double scoreEndSec() const { return derived().scoreEndSec; }
    [[nodiscard]] const CueReport& report() const { return derived().report; }
    [[nodiscard]] const std::vector<Segment>& segments() const { return derived().segments; }
    [[nodiscard]] const std::optional<RegionTarget>& regionTarget() const { return derived().regionTarget; }
    [[nodiscard]] const std::vector<WriteInItem>& writeInItems() const { return derived().writeInItems; }
    [[nodiscard]] const std::vector<RampCandidate>& rampCandidates() const { return derived().rampCandidates; }
    [[nodiscard]] std::optional<Segment> selectedSegment() const;
    [[nodiscard]] double playheadBeat() const;
    [[nodiscard]] BarBeat playheadPos() const;

    // ---- Queries and navigation
    [[nodiscard]] double timeAtBar(double bar) const;
    [[nodiscard]] BarBeat barAtTime(double sec) const;
    [[nodiscard]] int displayBar(int actualBar) const;
    [[nodiscard]] int actualBar(int displayBar) const;
    [[nodiscard]] Timecode tcAtSec(double sec) const;
    [[nodiscard]] Timecode playheadTC() const { return tcAtSec(playheadSec_); }
    void seek(double sec);
    void setPlaying(bool playing);
    void markScrub();
    void requestRehearse();
    [[nodiscard]] double snapTime(double sec) const;
    void stepScrub(int dir);
    [[nodiscard]] double cueDurationSec() const;
    [[nodiscard]] double cueDurationSec(const Cue& other) const;
    [[nodiscard]] double holdSecondsBetween(double fromSec, double toSec) const;
    [[nodiscard]] std::vector<Hold> holdsAtBar(int bar) const;
    void setLoopRegion(std::optional<LoopRegion> region);
    void setFollowReport(bool playing, double seconds, std::int64_t seq, double receivedMs);
    void resetFollowSeq();
    void clearFollowTarget();

    // ---- Selection and preview
    void selectSegment(std::optional<int> index);
    void selectHit(const std::optional<std::string>& id);
    void toggleHitSelection(const std::string& id);
    void clearHitSelection();
    void setPreviewCue(std::optional<Cue> cue);

    // ---- Project lifecycle
    void newProject();
    void loadProject(std::vector<Cue> cues, int activeCue, std::optional<std::string> fileName,
                     std::optional<ProjectMeta> meta = std::nullopt,
                     std::optional<std::vector<VersionSnapshot>> versions = std::nullopt);
    void loadCue(Cue cue, std::optional<std::string> fileName);
    void loadExample();
    [[nodiscard]] std::string serialize() const;
    void markSaved(std::string fileName);

    // ---- Cue setup
    void setName(const std::string& name);        // live
    void setNotes(const std::string& notes);      // live
    void setCueNumber(const std::string& number); // live
    void setRate(RateKey rate);
    void setStartTC(const Timecode& tc);
    void setEndTC(const std::optional<Timecode>& tc);
    void setBeatUnit(int beatUnit);
    void setToleranceFrames(double frames);
    void setVideoPath(const std::optional<std::string>& path); // none, sets dirty
    void setVideoTC(const std::optional<Timecode>& tc);
    // A picture's rate and start taken by a cue without sync points (one undo step); false when nothing changed.
    bool takePictureFacts(const PictureFacts& facts);
    // The cue counted at another rate, every sync point kept on its picture frame (one undo step).
    void relabelRate(RateKey rate);

    // ---- Hits
    std::string addHit(const Timecode& tc, const std::string& label = {}, bool important = false);
    // Sync points from a spotting list or an editor's marker file, as one undo step; the count added.
    int addHitsFromText(const std::string& spottingText);
    // These sync points, as one undo step; the count added.
    int addSpotted(const std::vector<SpottedHit>& entries);
    void updateHit(const std::string& id, const HitFields& fields);
    void setHitTC(const std::string& id, const Timecode& tc);
    // feet: outer none leaves the length; inner none means the default. colour: none leaves it.
    void setHitStreamer(const std::string& id, std::optional<std::optional<int>> feet,
                        std::optional<StreamerColor> colour);
    void setHitNote(const std::string& id, const std::string& text);  // live
    void setHitLabel(const std::string& id, const std::string& text); // live
    void toggleImportant(const std::string& id);
    void setHitLock(const std::string& id, const std::optional<HitLock>& lock);
    void togglePin(const std::string& id);
    void removeHit(const std::string& id);
    void liveSetHitTC(const std::string& id, const Timecode& tc); // live
    std::string markAtPlayhead(const std::string& label = {});

    // ---- Picture and music placement
    void setVideoStartBar(double bar);
    void setMusicPath(const std::optional<std::string>& path);
    void setMusicStartBar(double bar);
    void liveSetMusicStart(double sec); // live
    void liveReanchorMusic();           // live
    void toggleMusicLock();

    // ---- The cue list and the project's identity
    void switchCue(int index);
    void addCue();
    void duplicateCue();
    void removeCue(int index);
    void setProjectMeta(const std::optional<std::string>& title, const std::optional<std::string>& composer);

    // ---- Tempo events
    void setTempoEventAtBar(double bar, double tempo, bool ramp, double beat = 1);
    void removeTempoEventAtBar(double bar);
    void setTempoRamp(double fromBar, double startTempo, double toBar, double endTempo);
    void applyRampOver(int fromBar, int toBar);
    void liveTuneTempoEventAtBar(double bar, double tempo);   // live
    void liveSetConstTempoAtBar(double bar, double tempo);    // live
    void liveBendTempoEventAtBar(double bar, double control); // live
    void solidifyTempo();                                     // none of its own: the caller takes the step

    // ---- Meters
    void setTimeSignature(int index, const TimeSignature& sig);
    void removeTimeSignature(int index);
    void setMeterAtBar(double bar, double numerator, double denominator);
    void editMeasure(double bar, double tempo, double numerator, double denominator);

    // ---- Holds and click
    void addHold(double bar, double beat, double seconds, HoldKind kind = HoldKind::Fermata);
    void removeHold(double bar, double beat);
    void setClickFromBar(double bar, bool on);

    // ---- Applying suggestions
    // Applies a solved stretch as one undo step. Refused, with the reason, when it would move a pinned sync
    // point after the stretch off its beat: a pin is never moved quietly.
    std::optional<std::string> applySegment(const ApplySegmentOpts& opts);
    [[nodiscard]] Cue previewOf(const ApplySegmentOpts& opts) const;
    void applyRegion(const RegionFit& fit);
    [[nodiscard]] Cue previewRegionOf(const RegionFit& fit) const;

    // ---- Score structure
    std::vector<std::string> importStructure(const ScoreStructure& score);

    // ---- Conform and kept versions
    std::string recutRipple(std::int64_t fromFrame, std::int64_t deltaFrames, bool allCues);
    RespotCounts applyRespotDiff(const RespotDiff& diff, const RespotOptions& options);
    int applyChangeList(const std::vector<ChangeShift>& shifts);
    void saveVersion(const std::string& name);
    // False when the index is out of range or the version's document cannot be read (nothing changes).
    bool restoreVersion(int index);

  private:
    class Scope;
    friend class Scope;

    Cue& mutableCue() { return cues_[static_cast<std::size_t>(activeIndex_)]; }
    void touch(ChangeGroup group);
    void contentChanged(); // the open cue (or the cue list) changed: derived values are stale
    void endScope();
    // A history entry: the open cue, or (for the two operations that change other cues as well) the
    // whole cue list, so that their undo gives back the project as it was. Entries are value copies,
    // which later edits cannot reach; a restore reads them back through the single-cue (or project)
    // document, so the cue comes back normalised exactly as a text snapshot would give it, while a
    // recorded edit costs a copy instead of a serialisation.
    struct HistoryEntry {
        std::vector<Cue> cues;
        int activeIndex = 0;
        bool wholeProject = false;
    };
    void pushSnapshot(std::vector<HistoryEntry>& stack, bool wholeProject = false);
    void restoreEntry(const HistoryEntry& entry);
    void beginProjectHistory();
    void perCueReset();
    HitPoint* findHit(const std::string& id);
    std::string makeId();
    void storePref(const char* key, const std::string& value);
    void notePlayheadMoved();
    [[nodiscard]] std::vector<double> gridTimes() const;

    StorePlatform platform_;
    int idCounter_ = 0;

    std::vector<Cue> cues_;
    int activeIndex_ = 0;
    ProjectMeta projectMeta_;
    std::vector<VersionSnapshot> versions_;
    std::optional<std::string> fileName_;
    bool dirty_ = false;

    std::optional<std::string> selectedHitId_;
    std::optional<int> selectedSegmentIndex_;
    std::vector<std::string> selectedHitIds_;
    std::optional<Cue> previewCue_;
    std::optional<std::string> notice_;
    std::optional<ReadReport> readReport_;

    // Parallel to cues_: the score read into each cue (its notes and its MusicXML), never shown in another.
    struct CueScore {
        std::optional<std::vector<ScoreNote>> notes;
        std::optional<std::string> xml;
    };
    std::vector<CueScore> scores_{1};
    [[nodiscard]] const CueScore& openScore() const { return scores_[static_cast<std::size_t>(activeIndex_)]; }
    // After the cue list was replaced whole: a list of another length keeps no score.
    void fitScores();
    std::optional<WaveData> wave_;
    std::optional<WaveData> musicWave_;
    std::optional<Filmstrip> filmstrip_;
    bool musicMuted_ = false;
    std::optional<WatchedScore> watching_;
    std::optional<LoopRegion> loopRegion_;
    double playheadSec_ = 0;
    bool playing_ = false;
    ScrubMode scrubMode_ = ScrubMode::Frame;
    std::uint64_t scrubNonce_ = 0;
    std::uint64_t rehearseNonce_ = 0;
    bool scoreViewOn_ = false;
    TimelineWindow tlWindow_;
    std::optional<TimelineNav> tlNav_;
    double uiEffectiveScale_ = 1;
    bool splashActive_ = false;
    bool uiModal_ = false;
    bool following_ = false;
    std::optional<FollowTarget> followTarget_;
    std::optional<std::int64_t> lastFollowSeq_;

    DisplayPrefs prefs_;

    std::vector<HistoryEntry> undoStack_;
    std::vector<HistoryEntry> redoStack_;

    mutable DerivedValues derived_;
    mutable bool contentStale_ = true;
    mutable bool regionStale_ = true;

    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
    int scopeDepth_ = 0;
    ChangeSet pending_;
};

} // namespace velvane
