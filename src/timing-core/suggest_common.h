#pragma once
// What the segment and region suggestions share: the candidate meters with their penalty classes, the
// performable-range test in quarter-note terms, and the tempo text.

#include "timing-core/bars.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velvane {

struct SuggestOptions {
    double minTempo = 40; // quarter-note BPM, whatever the meter's denominator
    double maxTempo = 208;
    int maxBars = 24; // segment only
    bool includeOdd = true;
    int limit = 24;     // the region fit uses 12 unless told
    int maxBeats = 128; // region only: most bars from the anchor to the last hit
};

struct CandidateMeter {
    int numerator;
    int denominator;
    int penaltyClass; // 0 the meter in force, 1 another common meter, 2 an odd one
};

// The meter in force at fromBar first, then the common meters, then (when asked) the odd ones; each
// meter once, at its first place.
[[nodiscard]] std::vector<CandidateMeter> candidateMeters(const std::vector<TimeSignature>& sigs, int fromBar,
                                                          bool includeOdd);
// A tempo in denominator notes per minute, as quarter notes per minute.
[[nodiscard]] inline double quarterEquivalent(double tempo, int denominator) { return tempo * 4 / denominator; }
[[nodiscard]] bool isWholeTempo(double tempo);
// "197" for a whole tempo, otherwise one decimal always: 87.96 reads "88.0".
[[nodiscard]] std::string fmtT(double tempo);
[[nodiscard]] double roundToHalf(double tempo);

// Reorders a ranked list for variety: the best entry of each meter first (in rank order), then every
// other entry in rank order, so cycling through the list visits every meter before any second option.
// Only the first `limit` entries (all when negative) are kept.
template <class T> [[nodiscard]] std::vector<T> varietyOrder(std::vector<T> ranked, int limit) {
    std::vector<std::size_t> leaders;
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const bool seen = std::any_of(leaders.begin(), leaders.end(), [&](std::size_t l) {
            return ranked[l].numerator == ranked[i].numerator && ranked[l].denominator == ranked[i].denominator;
        });
        (seen ? rest : leaders).push_back(i);
    }
    leaders.insert(leaders.end(), rest.begin(), rest.end());
    if (limit >= 0 && leaders.size() > static_cast<std::size_t>(limit)) leaders.resize(static_cast<std::size_t>(limit));
    std::vector<T> out;
    out.reserve(leaders.size());
    for (std::size_t i : leaders) out.push_back(std::move(ranked[i]));
    return out;
}

} // namespace velvane
