#pragma once
// The host's "VLPC" blob of decoded sound, and the peak strip drawn under the timeline.
//
// VLPC layout (little-endian): "VLPC", sample rate (u32), channels (u32, 1 or 2), frames (u32), then frames x
// channels interleaved signed 16-bit samples.
#include "audio/audio_buffer.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velvane {

struct WaveData {
    std::vector<float> peaks; // each 0..1, normalised to the loudest moment; bucket i covers i/n..(i+1)/n
    double duration = 0.0;    // seconds of audio
};

// The blob as a buffer of max(2, channels) channels (mono is heard in both ears), or none when malformed.
[[nodiscard]] std::optional<AudioBuffer> parsePcm(std::span<const std::uint8_t> bytes);

// About 20 buckets a second (at least 16, at most `buckets`), each the largest |sample| of every fourth
// sample in its range over all channels, normalised so the largest bucket is 1. Silence stays all zeros.
[[nodiscard]] WaveData bufferPeaks(const AudioBuffer& buffer, int buckets = 2000);

} // namespace velvane
