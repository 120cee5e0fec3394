#pragma once
// The waveform's last resort: when the host could not fold a picture's or music file's peaks, the
// stage reads the file's raw bytes and decodes them here.
#include "audio/wave_data.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velvane {

// Decodes the first audio track of an encoded file held in memory and folds it into the peak strip
// (peak_fold.h, the same rule as an audio track's own peaks). None when the bytes do not decode or hold
// no sound at all; a silent file gives all-zero peaks.
[[nodiscard]] std::optional<WaveData> decodePeaks(std::span<const std::uint8_t> bytes, int buckets = 2000);

} // namespace velvane
