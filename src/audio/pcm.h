#pragma once
// The host's "VLPC" blob of decoded sound, and the peak strip drawn under the timeline.
//
// VLPC layout (little-endian): "VLPC", sample rate (u32), channels (u32, 1 or 2), frames (u32), then frames x
// channels interleaved signed 16-bit samples.
#include "audio/audio_buffer.h"
#include "audio/wave_data.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velvane {

// The blob as a buffer of max(2, channels) channels (mono is heard in both ears), or none when malformed.
[[nodiscard]] std::optional<AudioBuffer> parsePcm(std::span<const std::uint8_t> bytes);

// The buffer folded into the peak strip (peak_fold.h).
[[nodiscard]] WaveData bufferPeaks(const AudioBuffer& buffer, int buckets = 2000);

} // namespace velvane
