#pragma once
// A decoded picture frame as a QImage for painting, without copying its pixels: the image reads the
// frame's own bytes and keeps the frame alive until the last copy of the image is gone.
#include "media/picture_info.h"

#include <QImage>

namespace velvane {

// A null image for a null or empty frame.
[[nodiscard]] QImage frameImage(const RgbFramePtr& frame);

} // namespace velvane
