#pragma once
// A cue's click track file, as the export commands make it: the session-mode click policy from the given
// report (hits off the beat get their own click), the two-bar count-off, a one-second tail, and the cue's
// start timecode as the broadcast-wave time reference.
#include "audio/click_wav.h"
#include "timing-core/report.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velvane {

[[nodiscard]] std::vector<std::uint8_t> renderCueClickWav(const Cue& cue, const CueReport& report, int sampleRate,
                                                          std::optional<std::uint32_t> noiseSeed = std::nullopt);

} // namespace velvane
