/*
 * Checks how a panel is shifted, and if need be shrunk, to keep 8 px from the window's edges. The
 * box is given in window pixels, while the shifts and size limits come back divided by the scale,
 * in the panel's own units.
 */
#include "ui/viewport.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(ViewportTest, PanelsStayEightPixelsInside) {
    const QSizeF window(1320, 860);
    struct Case {
        const char* name;
        QRectF box;
        double scale;
        double dx, dy;
    };
    const Case cases[] = {
        {"inside stays", QRectF(100, 100, 200, 300), 1, 0, 0},
        {"off the left", QRectF(-20, 100, 200, 300), 1, 28, 0},
        {"off the right", QRectF(1200, 100, 200, 300), 1, -88, 0},
        {"above the top", QRectF(100, 2, 200, 300), 1, 0, 6},
        {"below the bottom at 1.4", QRectF(1100, 700, 280, 280), 1.4, -68 / 1.4, -128 / 1.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewportFix fix = clampToViewport(c.box, window, c.scale);
        EXPECT_NEAR(fix.dx, c.dx, 1e-9);
        EXPECT_NEAR(fix.dy, c.dy, 1e-9);
        EXPECT_FALSE(fix.maxHeight);
    }
}

TEST(ViewportTest, TallerThanTheWindowIsCappedAndScrolls) {
    const ViewportFix fix = clampToViewport(QRectF(100, 40, 200, 1000), QSizeF(1320, 860), 2);
    ASSERT_TRUE(fix.maxHeight);
    // The window leaves 844 px, which is 422 at scale 2. The capped panel then moves from 40 up to
    // the 8 px margin.
    EXPECT_DOUBLE_EQ(*fix.maxHeight, (860 - 16) / 2.0);
    EXPECT_DOUBLE_EQ(fix.dy, (8 - 40) / 2.0);
}

} // namespace
} // namespace velvane

namespace velvane {
namespace {

TEST(ViewportTest, WiderThanTheWindowIsNarrowedToFit) {
    const ViewportFix fix = clampToViewport(QRectF(100, 40, 900, 200), QSizeF(700, 500), 1.4);
    ASSERT_TRUE(fix.maxWidth);
    EXPECT_DOUBLE_EQ(*fix.maxWidth, (700 - 16) / 1.4);
    EXPECT_DOUBLE_EQ(fix.dx, (8 - 100) / 1.4);
}

} // namespace
} // namespace velvane
