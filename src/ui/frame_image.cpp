#include "ui/frame_image.h"

#include <memory>

namespace velvane {
namespace {

// QImage's clean-up hook is a plain function with one pointer; it receives an owning copy of the frame's
// handle, released when the image's data goes.
void releaseFrame(void* handle) { std::unique_ptr<RgbFramePtr>(static_cast<RgbFramePtr*>(handle)).reset(); }

} // namespace

QImage frameImage(const RgbFramePtr& frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0 ||
        frame->rgb.size() < static_cast<std::size_t>(frame->stride()) * static_cast<std::size_t>(frame->height))
        return {};
    auto keep = std::make_unique<RgbFramePtr>(frame);
    // The const constructor: Qt copies on the first write, so the shared frame is never changed.
    QImage image(frame->rgb.data(), frame->width, frame->height, frame->stride(), QImage::Format_RGB888, &releaseFrame,
                 keep.get());
    if (image.isNull()) return {}; // Qt did not take the handle: `keep` frees it
    keep.release();
    return image;
}

} // namespace velvane
