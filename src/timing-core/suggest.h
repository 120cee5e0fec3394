#pragma once
// Tempo suggestions for one stretch: from a bar whose downbeat sits at a known time to the next sync
// point, every meter and bar count that lands the sync point on a downbeat, preferring whole tempos and
// tempos related to the incoming one, plus a ramp that continues from the incoming tempo and lands
// exactly. Ranked, and ordered so that cycling through the list visits every meter early.

#include "timing-core/cue.h"
#include "timing-core/suggest_common.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct SegmentTarget {
    int fromBar = 1;
    double fromSec = 0; // the downbeat of fromBar
    double toSec = 0;   // the sync point, held seconds inside the stretch already set aside
};

enum class SuggestionKind { Constant, Ramp };

struct Suggestion {
    int numerator = 4;
    int denominator = 4;
    int bars = 1;
    int landsBar = 2;
    SuggestionKind kind = SuggestionKind::Constant;
    double tempo = 0;                 // denominator notes per minute (a ramp's start)
    std::optional<double> endTempo;   // ramps only
    double tempoBU = 0;               // in the cue's beat unit, for applying
    std::optional<double> endTempoBU; // ramps only
    long long framesOff = 0;
    double exactFramesOff = 0; // positive: the sync point comes after the downbeat
    bool isWhole = false;
    bool withinTolerance = false;
    std::string label;
    double score = 0; // lower is better
};

[[nodiscard]] std::vector<Suggestion> suggestSegment(const Cue& cue, const SegmentTarget& target,
                                                     const SuggestOptions& options = {});

} // namespace velvane
