/*
 * Builds the ordered list of meters to try and holds the rounding and text rules that decide when
 * a tempo counts as whole and how it is shown.
 */
#include "timing-core/suggest_common.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velvane {

std::vector<CandidateMeter> candidateMeters(const std::vector<TimeSignature>& sigs, int fromBar, bool includeOdd) {
    const TimeSignature inForce = timeSignatureAtBar(sigs, fromBar);
    std::vector<CandidateMeter> out{{static_cast<int>(inForce.numerator), static_cast<int>(inForce.denominator), 0}};
    // The first entry wins: in a 3/4 cue, 3/4 is already listed with penalty 0, so the later
    // attempt with penalty 1 is skipped.
    auto add = [&](int n, int d, int penalty) {
        if (std::none_of(out.begin(), out.end(), [&](const auto& m) { return m.numerator == n && m.denominator == d; }))
            out.push_back({n, d, penalty});
    };
    for (auto [n, d] : {std::pair{4, 4}, {3, 4}, {2, 4}, {2, 2}, {6, 8}, {12, 8}, {9, 8}, {3, 8}, {6, 4}, {3, 2}})
        add(n, d, 1);
    if (includeOdd)
        for (auto [n, d] : {std::pair{5, 4}, {7, 4}, {5, 8}, {7, 8}}) add(n, d, 2);
    return out;
}

// The margin absorbs floating-point residue from a computed tempo.
bool isWholeTempo(double tempo) { return std::abs(tempo - roundHalfUp(tempo)) < 1e-9; }

std::string fmtT(double tempo) {
    char buf[64];
    if (isWholeTempo(tempo))
        std::snprintf(buf, sizeof buf, "%.0f", roundHalfUp(tempo));
    else
        std::snprintf(buf, sizeof buf, "%.1f", roundHalfUp(tempo * 10) / 10);
    return buf;
}

// 137.3 doubles to 274.6, rounds to 275 and gives 137.5.
double roundToHalf(double tempo) { return roundHalfUp(tempo * 2) / 2; }

} // namespace velvane
