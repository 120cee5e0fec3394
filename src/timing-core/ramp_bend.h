#pragma once
// A bent ramp's shape and the search that bends it through a chosen tempo while keeping its duration, so
// the arrival barline stays on its sync point. Tempo is quadratic in beats: c = 0.5 is a straight ramp.

namespace velvane {

// A bent ramp's tempo at u (0 at its start, 1 at its end, in beats): t0 + (tE - t0) g(u),
// g(u) = 2u(1 - u)c + u^2; c = 0.5 is straight.
[[nodiscard]] double bentTempo(double t0, double tE, double c, double u);
// The control value that puts the curve through fraction m of the tempo change at u.
[[nodiscard]] double controlThrough(double m, double u);
// The ramp's duration in seconds over `spanBeats` beats (Simpson's rule, 64 intervals, tempo floored at 5).
[[nodiscard]] double bentDuration(double t0, double tE, double c, double spanBeats);

struct PinnedBend {
    double control = 0.5;
    double endTempo = 120;
};
// The arrival tempo and control that pass the curve through `pointerTempo` at u and keep the ramp's
// duration nearest `durTarget`: a coarse scan of 24..400 BPM, then halving steps down to 1/16 BPM.
[[nodiscard]] PinnedBend pinnedBend(double t0, double t1, double pointerTempo, double u, double spanBeats,
                                    double durTarget);

} // namespace velvane
