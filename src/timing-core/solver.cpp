/*
 * Both solvers halve a bracket around a root and return nothing when the function has the same
 * strict sign at both ends. solveRampT1 searches for the end tempo through timeForBeats;
 * solveRampBoth searches for one slope ratio and then derives both tempos from it.
 */
#include "timing-core/solver.h"

#include "timing-core/tempo.h"

#include <cmath>

namespace velvane {
namespace {

// An end that is exactly zero does not count as the same sign, so a root lying on a bound is still
// found.
bool sameStrictSign(double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

constexpr int MAX_HALVINGS = 200;

} // namespace

std::optional<double> solveRampT1(double beat, double startTempo, double hitSeconds, double lowerTempo,
                                  double upperTempo) {
    // Arrival time falls as the end tempo rises, so the root is bracketed by the bounds.
    auto f = [&](double endTempo) { return timeForBeats(beat, startTempo, endTempo, beat) - hitSeconds; };
    double lo = lowerTempo;
    double hi = upperTempo;
    double fLo = f(lo);
    if (sameStrictSign(fLo, f(hi))) return std::nullopt;
    for (int i = 0; i < MAX_HALVINGS; ++i) {
        const double mid = (lo + hi) / 2;
        const double fMid = f(mid);
        if (std::abs(fMid) < 1e-9) return mid;
        if (fLo * fMid <= 0) {
            hi = mid;
        } else {
            lo = mid;
            fLo = fMid;
        }
    }
    return (lo + hi) / 2;
}

std::optional<RampTempos> solveRampBoth(double beat1, double seconds1, double beat2, double seconds2) {
    if (!(beat1 > 0 && beat2 > beat1 && seconds1 > 0 && seconds2 > seconds1)) return std::nullopt;
    const double target = seconds1 / seconds2;
    const double cRatio = beat1 / beat2;
    // Equal ratios mean a constant tempo, where u is 0 and g would be 0 / 0. Beats 4 and 8 at 2
    // and 4 seconds give 60 x 8 / 4 = 120.
    if (std::abs(target - cRatio) < 1e-12) {
        const double tempo = 60.0 * beat2 / seconds2;
        return RampTempos{tempo, tempo};
    }
    // With u = slope / startTempo both landings reduce to one equation in u alone.
    auto g = [&](double u) { return std::log(1 + u * beat1) / std::log(1 + u * beat2) - target; };
    double lo = 0;
    double hi = 0;
    if (target > cRatio) { // the first anchor comes proportionally late: speeding up
        lo = 1e-9;
        hi = 1e6;
    } else {
        // Slowing down needs a negative u, yet 1 + u x beat2 must stay above zero for the
        // logarithm, so u stays just over -1 / beat2.
        lo = -1 / beat2 + 1e-9 / beat2;
        hi = -1e-9;
    }
    double gLo = g(lo);
    if (sameStrictSign(gLo, g(hi))) return std::nullopt;
    double u = lo;
    for (int i = 0; i < MAX_HALVINGS; ++i) {
        u = (lo + hi) / 2;
        const double gU = g(u);
        if (std::abs(gU) < 1e-13) break;
        if (gLo * gU <= 0) {
            hi = u;
        } else {
            lo = u;
            gLo = gU;
        }
    }
    // Solves seconds2 = 60 x ln(1 + u x beat2) / (startTempo x u) for startTempo.
    const double startTempo = 60 * std::log(1 + u * beat2) / (seconds2 * u);
    const double endTempo = startTempo * (1 + u * beat2);
    if (!std::isfinite(startTempo) || !std::isfinite(endTempo) || startTempo <= 0 || endTempo <= 0) return std::nullopt;
    return RampTempos{startTempo, endTempo};
}

} // namespace velvane
