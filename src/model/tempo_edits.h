#pragma once
// The transforms behind the store's tempo, meter, hold and click operations: pure functions on a cue,
// so that the store's apply and its preview run exactly the same code, and tests need no store.
// Bars passed in are rounded and held at bar 1 or later here; callers pass what the composer gave.

#include "formats/score_notes.h"
#include "timing-core/bar_numbers.h"
#include "timing-core/report.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

inline constexpr double EDIT_MIN_TEMPO = 20;
inline constexpr double EDIT_MAX_TEMPO = 400;
inline constexpr double MIN_HOLD_SECONDS = 0.1;
// A score's tempo text within this of a solved ramp's end keeps the ramp (the score can only write steps).
inline constexpr double RAMP_MERGE_TOLERANCE_BPM = 0.75;

// Options of applying a solved stretch; shared by applying and previewing.
struct ApplySegmentOpts {
    int fromBar = 1;
    int landsBar = 1;
    double tempo = 120;             // in the cue's beat unit
    std::optional<double> endTempo; // present: a ramp
    std::optional<int> numerator;
    std::optional<int> denominator;
    // A manual setting (a tempo typed in, no landing solved): the target hit's pin is left as it was,
    // since the composer stated no bar for it to land on.
    bool manual = false;
};

struct RegionFit {
    int fromBar = 1;
    int throughBar = 1;
    double tempo = 120;
    int numerator = 4;
    int denominator = 4;
    std::optional<double> endTempo;
};

// Tempo events.
void upsertTempoEvent(Cue& cue, double bar, double tempo, bool ramp, double beat = 1);
// False (nothing changed) at bar 1 or below.
bool removeTempoEventsAtBar(Cue& cue, double bar);
void setTempoRampOver(Cue& cue, double fromBar, double startTempo, double toBar, double endTempo);
// The stair-step fix; false (nothing changed) when either bar has no event or toBar <= fromBar.
bool coalesceRamp(Cue& cue, int fromBar, int toBar);
// False when no event starts at the bar.
bool tuneTempoEventAtBar(Cue& cue, double bar, double tempo);
void setConstTempoAtBar(Cue& cue, double bar, double tempo);
// False when the event at the bar is missing or not a ramp.
bool bendTempoEventAtBar(Cue& cue, double bar, double control);

// Constant events at bar 1 and at every sync point's nearest-downbeat bar, each keeping that sync
// point's current downbeat time (held time set aside). What solidifying stores, and what a region fit
// keeps outside its region.
[[nodiscard]] std::vector<TempoEvent> solidifiedEvents(const Cue& cue, const TempoSegments& tempo,
                                                       const CueReport& report);

// Meters.
void setMeterAt(Cue& cue, double bar, double numerator, double denominator);
// The measure editor's steady setting of one bar; a pickup bar's change is absorbed by the start
// timecode so the picture and every later sync point stay put.
void editMeasureOf(Cue& cue, double bar, double tempo, double numerator, double denominator);

// Holds.
void addHoldAt(Cue& cue, double bar, double beat, double seconds, HoldKind kind);
void removeHoldAt(Cue& cue, double bar, double beat);

// Click switches, cleaned so that each kept switch changes the state.
void setClickFrom(Cue& cue, double bar, bool on);

// Suggestions.
void applySegmentTo(Cue& cue, const ApplySegmentOpts& opts);
// Why an edit may not be applied: a pinned sync point (other than `exceptId`, the edit's own target) that
// landed within the tolerance before and would not after. Nothing when every pin holds.
[[nodiscard]] std::optional<std::string> brokenPin(const CueReport& beforeReport, const Cue& after,
                                                   const CueReport& afterReport, const std::string& exceptId);
void applyRegionTo(Cue& cue, const RegionFit& fit, const std::vector<TempoEvent>& solidified);

// A score's structure. Returns the pin texts ("“door” → bar 5").
struct ScoreStructure {
    std::vector<TimeSignature> timeSignatures;
    std::vector<TempoEvent> tempoEvents;
    int beatUnit = 4;
    std::vector<ScoreMark> marks;
    std::vector<int> fermataBars;
};
[[nodiscard]] std::vector<TempoEvent> mergeScoreTempo(const std::vector<TempoEvent>& currentSorted,
                                                      const std::vector<TempoEvent>& incoming);
std::vector<std::string> importStructureInto(Cue& cue, const ScoreStructure& score);

} // namespace velvane
