#pragma once
// Ramp solvers: land a beat at a given time with one linear-in-beats ramp starting at beat 0.

#include <optional>

namespace velvane {

struct RampTempos {
    double startTempo;
    double endTempo;
};

// End tempo of a ramp over beats 0..beat starting at startTempo so that `beat` lands at hitSeconds;
// nothing when even the bounds cannot reach it.
[[nodiscard]] std::optional<double> solveRampT1(double beat, double startTempo, double hitSeconds,
                                                double lowerTempo = 20, double upperTempo = 400);

// One ramp over beats 0..beat2 landing beat1 at seconds1 and beat2 at seconds2.
[[nodiscard]] std::optional<RampTempos> solveRampBoth(double beat1, double seconds1, double beat2, double seconds2);

} // namespace velvane
