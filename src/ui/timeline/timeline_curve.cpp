#include "ui/timeline/timeline_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    const double padding = std::max(10.0, (hi - lo) * 0.25);
    return {std::max(10.0, lo - padding), hi + padding};
}

double bentTempo(double t0, double tE, double c, double u) { return t0 + (tE - t0) * (2 * u * (1 - u) * c + u * u); }

double controlThrough(double m, double u) { return (m - u * u) / (2 * u * (1 - u)); }

double bentDuration(double t0, double tE, double c, double spanBeats) {
    constexpr int N = 64;
    double sum = 0;
    for (int i = 0; i <= N; ++i) {
        const double weight = i == 0 || i == N ? 1 : i % 2 == 1 ? 4 : 2;
        sum += weight / std::max(5.0, bentTempo(t0, tE, c, static_cast<double>(i) / N));
    }
    return 60 * spanBeats / N / 3 * sum;
}

PinnedBend pinnedBend(double t0, double t1, double pointerTempo, double u, double spanBeats, double durTarget) {
    const double tp = std::clamp(pointerTempo, 20.0, 400.0);
    const auto controlFor = [&](double tE) { return std::clamp(controlThrough((tp - t0) / (tE - t0), u), -1.0, 2.0); };
    const auto error = [&](double tE) { return std::abs(bentDuration(t0, tE, controlFor(tE), spanBeats) - durTarget); };
    double best = t1;
    double bestErr = std::numeric_limits<double>::infinity();
    for (double tE = 24; tE <= 400; tE += 4) {
        if (std::abs(tE - t0) <= 2 || std::abs(tE - tp) <= 1) continue;
        const double e = error(tE);
        if (e < bestErr) {
            bestErr = e;
            best = tE;
        }
    }
    for (double step = 2; step >= 0.0625; step /= 2) {
        for (const double tE : {best - step, best + step}) {
            if (tE < 20 || tE > 400 || std::abs(tE - t0) <= 2) continue;
            const double e = error(tE);
            if (e < bestErr) {
                bestErr = e;
                best = tE;
            }
        }
    }
    return {controlFor(best), best};
}

} // namespace velvane
