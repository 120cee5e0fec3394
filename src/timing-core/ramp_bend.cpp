#include "timing-core/ramp_bend.h"

#include "timing-core/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velvane {

double bentTempo(double t0, double tE, double c, double u) { return t0 + (tE - t0) * (2 * u * (1 - u) * c + u * u); }

double controlThrough(double m, double u) { return (m - u * u) / (2 * u * (1 - u)); }

namespace {

// The duration's quadrature, and its floor: a shape the search offers never reaches the floor.
constexpr int INTERVALS = 64;
constexpr double FLOOR_BPM = 5;
// The arrival tempi a tempo event may hold and the control values the editor keeps.
constexpr double MIN_BPM = 20;
constexpr double MAX_BPM = 400;
constexpr double MIN_CONTROL = -1;
constexpr double MAX_CONTROL = 2;
// An arrival nearer its start tempo makes a level, not a ramp to bend.
constexpr double MIN_CHANGE = 0.01;
// A pointer this near the present curve asks for it: nearer than a pointer can ask or an ear can tell.
constexpr double ON_CURVE_BPM = 1e-3;

// The curve pinned to the pointer: tempo t0 + rise at u. Pinned so, its tempo at every v is linear in the
// arrival tE: t0 + rise v(1 - v) / (u(1 - u)) + (tE - t0) v(v - u) / (1 - u). Its duration, a sum of
// 1 / tempo, is therefore convex in tE wherever the curve stays positive: at most two arrivals keep a
// given duration, one on each side of the arrival that lands soonest.
struct PinnedCurve {
    double t0;
    double rise;
    double u;
    double spanBeats;
};

double controlAt(const PinnedCurve& p, double tE) {
    return std::clamp(controlThrough(p.rise / (tE - p.t0), p.u), MIN_CONTROL, MAX_CONTROL);
}

double durationAt(const PinnedCurve& p, double tE) { return bentDuration(p.t0, tE, controlAt(p, tE), p.spanBeats); }

struct ArrivalRange {
    double lo;
    double hi;
};

// The arrivals on one side of t0 (side +1 above it, -1 below) whose curve the editor can hold. Each
// condition is a half-line alpha + beta tE >= 0, so together they leave one interval or none.
std::optional<ArrivalRange> holdableArrivals(const PinnedCurve& p, double side) {
    ArrivalRange r{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    bool empty = false;
    const auto atLeastZero = [&](double alpha, double beta) {
        if (beta > 0)
            r.lo = std::max(r.lo, -alpha / beta);
        else if (beta < 0)
            r.hi = std::min(r.hi, -alpha / beta);
        else if (alpha < 0)
            empty = true;
    };
    atLeastZero(-MIN_BPM, 1);
    atLeastZero(MAX_BPM, -1);
    atLeastZero(-side * p.t0 - MIN_CHANGE, side);
    // The control's limits bound the pointer's fraction of the change, m = rise / (tE - t0); multiplied
    // through by tE - t0, whose sign is `side`, each stays linear.
    const double wide = 2 * p.u * (1 - p.u);
    const double mLo = p.u * p.u + wide * MIN_CONTROL;
    const double mHi = p.u * p.u + wide * MAX_CONTROL;
    atLeastZero(side * p.rise + side * mLo * p.t0, -side * mLo);
    atLeastZero(-side * mHi * p.t0 - side * p.rise, side * mHi);
    for (int i = 0; i <= INTERVALS; ++i) {
        const double v = static_cast<double>(i) / INTERVALS;
        const double hump = v * (1 - v) / (p.u * (1 - p.u));
        const double lean = v * (v - p.u) / (1 - p.u);
        atLeastZero(p.t0 + p.rise * hump - lean * p.t0 - FLOOR_BPM, lean);
    }
    if (empty || r.lo > r.hi) return std::nullopt;
    return r;
}

// The arrival in the range that lands soonest (golden-section search; the duration is convex there).
double soonestLanding(const PinnedCurve& p, ArrivalRange r) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = r.lo, b = r.hi;
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double d1 = durationAt(p, x1), d2 = durationAt(p, x2);
    while (b - a > 1e-9) {
        if (d1 < d2) {
            b = x2;
            x2 = x1;
            d2 = d1;
            x1 = b - g * (b - a);
            d1 = durationAt(p, x1);
        } else {
            a = x1;
            x1 = x2;
            d1 = d2;
            x2 = a + g * (b - a);
            d2 = durationAt(p, x2);
        }
    }
    return (a + b) / 2;
}

// The arrival between `a` and `b` whose duration is `target`, given that the duration crosses it there.
double arrivalLasting(const PinnedCurve& p, double target, double a, double b) {
    const bool longAtA = durationAt(p, a) > target;
    while (std::abs(b - a) > 1e-9) {
        const double mid = (a + b) / 2;
        if ((durationAt(p, mid) > target) == longAtA)
            a = mid;
        else
            b = mid;
    }
    return (a + b) / 2;
}

PinnedBendSolve noShape(double pointerTempo) {
    return {std::nullopt, "No bend through " + formatRounded(pointerTempo, 1) + " BPM keeps the landing"};
}

} // namespace

double bentDuration(double t0, double tE, double c, double spanBeats) {
    double sum = 0;
    for (int i = 0; i <= INTERVALS; ++i) {
        const double weight = i == 0 || i == INTERVALS ? 1 : i % 2 == 1 ? 4 : 2;
        sum += weight / std::max(FLOOR_BPM, bentTempo(t0, tE, c, static_cast<double>(i) / INTERVALS));
    }
    return 60 * spanBeats / INTERVALS / 3 * sum;
}

PinnedBendSolve pinnedBend(double t0, PinnedBend present, double pointerTempo, double u, double spanBeats,
                           double durTarget) {
    const double tp = std::clamp(pointerTempo, MIN_BPM, MAX_BPM);
    const double presentAtU = bentTempo(t0, present.endTempo, present.control, u);
    if (std::abs(presentAtU - tp) <= ON_CURVE_BPM) return {present, {}};

    const double side = present.endTempo >= t0 ? 1 : -1;
    const PinnedCurve now{t0, tp - t0, u, spanBeats};
    const std::optional<ArrivalRange> range = holdableArrivals(now, side);
    if (!range) return noShape(tp);
    const double soonest = soonestLanding(now, *range);
    if (durationAt(now, soonest) > durTarget) return noShape(tp);

    // The present shape lies on one side of its own soonest landing: where a faster arrival lands sooner
    // (the curve's tail outweighs its head) or later. The shape that continues it lies on the same side;
    // the other solution is a different ramp altogether, and reaching for it would be a leap. At the fold
    // itself the two coincide and either side is a small step.
    const PinnedCurve before{t0, presentAtU - t0, u, spanBeats};
    const double h = 1e-3;
    const bool fasterLandsSooner = durationAt(before, present.endTempo + h) < durationAt(before, present.endTempo - h);
    // When even that side's end of the range lands too soon, the continuing shape would need a control
    // beyond the editor's or a curve down through the floor.
    const double edge = fasterLandsSooner ? range->lo : range->hi;
    if (durationAt(now, edge) < durTarget) return noShape(tp);
    const double tE = arrivalLasting(now, durTarget, edge, soonest);
    return {PinnedBend{controlAt(now, tE), tE}, {}};
}

} // namespace velvane
