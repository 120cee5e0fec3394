#include "timing-core/ramp_bend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velvane {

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
