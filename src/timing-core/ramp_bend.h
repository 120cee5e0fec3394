#pragma once
// A bent ramp's shape and the search that bends it through a chosen tempo while keeping its duration, so
// the arrival barline stays on its sync point. Tempo is quadratic in beats: c = 0.5 is a straight ramp.

#include <optional>
#include <string>

namespace velvane {

// A bent ramp's tempo at u (0 at its start, 1 at its end, in beats): t0 + (tE - t0) g(u),
// g(u) = 2u(1 - u)c + u^2; c = 0.5 is straight.
[[nodiscard]] double bentTempo(double t0, double tE, double c, double u);
// The control value that puts the curve through fraction m of the tempo change at u.
[[nodiscard]] double controlThrough(double m, double u);
// The ramp's duration in seconds over `spanBeats` beats (Simpson's rule, 64 intervals, tempo floored at 5).
[[nodiscard]] double bentDuration(double t0, double tE, double c, double spanBeats);

// A ramp's shape past its start tempo: its control value and its arrival tempo.
struct PinnedBend {
    double control = 0.5;
    double endTempo = 120;
};

struct PinnedBendSolve {
    std::optional<PinnedBend> bend; // set when a shape through the pointer keeps the landing
    std::string reason;             // set when none does
};

// The shape that passes the curve through `pointerTempo` (clamped to 20..400) at u and keeps the ramp's
// duration at `durTarget` seconds, continuing the `present` shape: of the (at most two) arrival tempi that
// keep the duration, the one on the present shape's side, so a small move of the pointer is a small change
// of the arrival and the arrival never leaps to the other solution. Only shapes the editor can hold count
// (control -1..2, arrival 20..400, the curve at or above the 5 BPM floor). A pointer on the present curve
// returns the present shape; when no shape keeps the landing there, `reason` says so and the caller keeps
// the shape it has.
[[nodiscard]] PinnedBendSolve pinnedBend(double t0, PinnedBend present, double pointerTempo, double u, double spanBeats,
                                         double durTarget);

} // namespace velvane
