/*
 * Checks that frameImage lends a shared frame's pixel bytes to a QImage, which then shares
 * ownership of the frame until its last copy goes, and that unusable frames give a null image.
 */
#include "ui/frame_image.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(FrameImage, WrapsTheFramesBytesAndKeepsTheFrameAlive) {
    auto made = std::make_shared<RgbFrame>();
    made->width = 3;
    made->height = 2;
    made->rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    RgbFramePtr frame = made;
    const std::weak_ptr<const RgbFrame> watch = frame;
    // Drops the writable handle so that frame is the only owner left besides the image; otherwise
    // watch could not expire at the end.
    made.reset();

    QImage image = frameImage(frame);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.constBits(), frame->rgb.data()) << "no copy of the pixels";
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 1), qRgb(70, 80, 90));

    frame.reset(); // the cache lets go: the image still holds the frame
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(image.pixel(1, 1), qRgb(40, 50, 60));
    {
        QImage painted = image;
        painted.setPixel(0, 0, qRgb(1, 2, 3)); // a write detaches into the image's own copy
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    }
    image = QImage();
    EXPECT_TRUE(watch.expired()) << "the last image gone, the frame is released";
}

TEST(FrameImage, NullAndShortFramesGiveANullImage) {
    EXPECT_TRUE(frameImage(nullptr).isNull());
    auto shortOne = std::make_shared<RgbFrame>();
    shortOne->width = 4;
    shortOne->height = 4;
    // 4 by 4 pixels at 3 bytes each need 48 bytes, so 10 cannot back an image.
    shortOne->rgb.resize(10);
    EXPECT_TRUE(frameImage(shortOne).isNull());
}

} // namespace
} // namespace velvane
