#pragma once
// What the tempo finder offers and how it phrases it, as plain values: the suggestions for a stretch
// (only those landing on the pin bar when its sync point is pinned), the marking a composer copies into
// the score with its metric-modulation pivot, and the lines under a suggestion or a region fit.

#include "model/tempo_edits.h"
#include "timing-core/region.h"
#include "timing-core/stretches.h"
#include "timing-core/suggest.h"
#include "timing-core/tempo.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

// Candidates asked for when the target is pinned, so keeping only its bar still leaves a choice.
inline constexpr int PINNED_DEPTH = 500;
inline constexpr int CYCLE_MAX = 6;

// `heldSec`: the held seconds inside the stretch; `lockedBar`: the target's pin bar.
[[nodiscard]] std::vector<Suggestion> stretchSuggestions(const Cue& cue, const Segment& seg, double heldSec,
                                                         std::optional<int> lockedBar);

// "♩=120", or a ramp's "♩=100→120" (tempi to one decimal).
[[nodiscard]] std::string tempoMark(const std::string& glyph, double tempo, const std::optional<double>& endTempo);
// "3/4 · ♩ = 120", "3/4 · accel. ♩=100→120", with " (pivot: ♩.=♩)" when the meter family changes and the
// felt pulse carries over.
[[nodiscard]] std::string markingText(const Cue& cue, const TempoSegments& tempo, int fromBar, const Suggestion& s);
// The region fit's marking: the same without a pivot.
[[nodiscard]] std::string regionMarkingText(const RegionSuggestion& fit);
// "4 bars · speeding up · catches “door” 1 frame late" and its colour class.
struct SummaryLine {
    std::string head;    // "4 bars · speeding up · catches “door” "
    std::string landing; // "1 frame late"
    bool good = false;
};
[[nodiscard]] SummaryLine suggestionSummary(const Suggestion& s, const std::string& toName, double toleranceFrames);
// "all 3 land spot-on" / "worst is 2 frames off", and whether it reads good.
[[nodiscard]] SummaryLine regionSummary(const RegionSuggestion& fit, std::size_t hits, double toleranceFrames);

[[nodiscard]] ApplySegmentOpts applyOptionsOf(const Segment& seg, const Suggestion& s);
// The region through bar: the anchor or the latest bar the fit lands a sync point on.
[[nodiscard]] RegionFit regionFitOf(const RegionTarget& region, const RegionSuggestion& fit);

} // namespace velvane
