/*
 * Maps tempo to height and back on one linear scale, higher tempi nearer the top, and fits that
 * scale to a list of events.
 */
#include "ui/timeline/timeline_curve.h"

#include <algorithm>
#include <cmath>

namespace velvane {

double CurveScale::yAt(double tempo) const { return LANE_BOT - (tempo - lo) / (hi - lo) * (LANE_BOT - LANE_TOP); }

double CurveScale::tempoAt(double y) const { return lo + (LANE_BOT - y) / (LANE_BOT - LANE_TOP) * (hi - lo); }

CurveScale curveScale(const std::vector<TempoEvent>& events) {
    double lo = 60, hi = 180;
    if (!events.empty()) {
        const auto [mn, mx] = std::minmax_element(
            events.begin(), events.end(), [](const TempoEvent& a, const TempoEvent& b) { return a.tempo < b.tempo; });
        lo = mn->tempo;
        hi = mx->tempo;
    }
    // Tempi from 100 to 180 give 80 to 200. A single tempo of 120 still gives 110 to 130, so yAt
    // has a range to divide by.
    const double padding = std::max(10.0, (hi - lo) * 0.25);
    return {std::max(10.0, lo - padding), hi + padding};
}

} // namespace velvane
