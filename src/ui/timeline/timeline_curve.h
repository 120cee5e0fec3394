#pragma once
// The tempo curve over the timeline: its vertical scale, tempo to height and back. The bend search its
// drags use is the timing core's (ramp_bend.h). Pure numbers.

#include "timing-core/cue.h"
#include "timing-core/ramp_bend.h"

#include <vector>

namespace velvane {

inline constexpr double LANE_TOP = 20;
inline constexpr double LANE_BOT = 112;

// Tempo to height and back. The scale pads the lowest and highest event tempi by a quarter of their range
// (at least 10 BPM); during a drag it is held still and re-fits when the drag ends.
struct CurveScale {
    double lo = 45, hi = 195;
    [[nodiscard]] double yAt(double tempo) const;
    [[nodiscard]] double tempoAt(double y) const;
};
[[nodiscard]] CurveScale curveScale(const std::vector<TempoEvent>& events);

} // namespace velvane
