#pragma once
// Rendering voices into memory, faster than real time, with the same mixer and click voice as the live
// output: the click-track export renders here, so exported clicks equal live clicks sample for sample.
#include "audio/click_voice.h"

#include <span>

namespace velvane {

struct ScheduledClick {
    double atSeconds = 0.0; // from the start of the render
    ClickKind kind = ClickKind::beat;
};

// Mono samples, exactly `frames` long, of the clicks through a master gain. punchNoise: null for tone-only
// hits.
[[nodiscard]] std::vector<float> renderClicksOffline(std::span<const ScheduledClick> clicks, int sampleRate,
                                                     std::int64_t frames, float masterGain,
                                                     const AudioBuffer* punchNoise);

} // namespace velvane
