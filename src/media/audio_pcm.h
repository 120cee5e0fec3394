#pragma once
// A file's whole decoded audio as 16-bit PCM in a small byte envelope, the "VLPC" blob, so the
// interface can play a picture's sound sample-accurately through its own engine.
//
// Layout (integers little-endian): "VLPC", sample rate (u32), channel count 1 or 2 (u32), frame count
// F (u32), then F × channels signed 16-bit samples, interleaved.

#include "media/audio_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velvane {

inline constexpr std::uint32_t PCM_LIMIT_SECONDS = 1500; // 25 minutes; a stereo 48 kHz blob is then ~288 MB
inline constexpr std::uint64_t PCM_MIN_FRAMES = 16;
inline constexpr std::size_t PCM_HEADER_BYTES = 16;

// One sample as the blob stores it: clamped to -1 … 1, scaled by 32767, truncated toward zero.
// NaN, which only a broken float source produces, is stored as silence.
[[nodiscard]] std::int16_t pcmSampleFromFloat(float sample);

// Decodes the first audio track to at most sample rate × 1500 frames. Only the first two channels
// are kept (not mixed). Failure texts are those of decodeFirstAudioTrack, and "no decodable audio"
// when fewer than 16 frames decode.
AudioResult<std::vector<std::uint8_t>> computeMediaPcm(const std::string& path);

} // namespace velvane
