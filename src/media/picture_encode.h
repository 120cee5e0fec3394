#pragma once
// Still images of decoded frames, for the frame export and the filmstrip tiles, encoded by FFmpeg's own PNG
// and JPEG encoders so this layer needs no image library.
#include "media/picture_info.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velvane {

[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeFramePng(const RgbFrame& frame);
// quality 0..1 (1 best), as image encoders of the platform take it.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeFrameJpeg(const RgbFrame& frame, double quality);

} // namespace velvane
