#pragma once
// The region fit: one meter and one tempo (or one accelerando or ritardando) that puts every selected
// sync point on a downbeat at once, the worst hit's error first, then the total.

#include "timing-core/cue.h"
#include "timing-core/suggest_common.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct RegionTarget {
    int fromBar = 1; // the anchor: its downbeat sits at fromSec and the bar grid starts there
    double fromSec = 0;
    std::vector<double> hitSecs;                // any order
    std::vector<std::optional<int>> lockedBars; // parallel to hitSecs; empty means no pins
};

struct RegionHitFit {
    long long framesOff = 0;
    double exactFramesOff = 0; // positive: the hit comes after its downbeat
    int bar = 1;
    int beat = 1;
    bool withinTolerance = false;
};

struct RegionSuggestion {
    int numerator = 4;
    int denominator = 4;
    double tempo = 0;   // denominator notes per minute (a ramp's start)
    double tempoBU = 0; // in the cue's beat unit
    std::optional<double> endTempo;
    std::optional<double> endTempoBU;
    bool isWhole = false;
    std::vector<RegionHitFit> perHit; // hits in time order
    long long worstFramesOff = 0;
    long long totalFramesOff = 0;
    bool allWithinTolerance = false;
    std::string label;
    double score = 0; // lower is better
};

// How the ramp fits are searched. Pruned skips the first-hit bar counts that no ramp within the
// conductable 2.2 ratio can land (their ramps would be rejected anyway), so both give the same list;
// Exhaustive tries every one and is kept to prove that.
enum class RegionSearch { Pruned, Exhaustive };

inline constexpr int DEFAULT_REGION_LIMIT = 12;

[[nodiscard]] SuggestOptions regionDefaults();
[[nodiscard]] std::vector<RegionSuggestion> suggestRegion(const Cue& cue, const RegionTarget& target,
                                                          const SuggestOptions& options = regionDefaults(),
                                                          RegionSearch search = RegionSearch::Pruned);

} // namespace velvane
