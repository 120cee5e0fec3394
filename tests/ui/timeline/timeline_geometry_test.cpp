/*
 * Checks the timeline's arithmetic without a store or a widget. A frame holds the width, the time
 * range and the visible window, and the functions under test either map through it or return a new
 * window, leaving the frame as it was. Most expected values follow from a width of 1044 px with 22
 * px margins, which leaves 1000 px for the visible span.
 */
#include "ui/timeline/timeline_geometry.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// The content's end equals the maximum time, so the clamps in these tests all fall at maxTime.
TimelineFrame frameOf(double width, double maxTime, double zoom = 1, double start = 0) {
    TimelineFrame f;
    f.width = width;
    f.maxTime = maxTime;
    f.contentEnd = maxTime;
    f.view.zoom = zoom;
    f.view.viewStart = start;
    return f;
}

TEST(TimelineGeometry, TimeAndXMapBothWaysInsideTheMargins) {
    const TimelineFrame f = frameOf(1044, 100); // inner width 1000
    EXPECT_DOUBLE_EQ(f.innerW(), 1000);
    EXPECT_DOUBLE_EQ(f.xAt(0), 22);
    EXPECT_DOUBLE_EQ(f.xAt(100), 1022);
    for (double t : {0.0, 12.5, 50.0, 99.0}) EXPECT_NEAR(f.timeAtX(f.xAt(t)), t, 1e-9);
    EXPECT_DOUBLE_EQ(f.timeAtX(-50), 0) << "clamped at the start";
    EXPECT_DOUBLE_EQ(f.timeAtX(5000), 100) << "clamped at the content's end";
    // A width of 50 less the two margins would leave 6 px, so the floor of 120 applies.
    EXPECT_DOUBLE_EQ(frameOf(50, 100).innerW(), 120) << "never narrower than 120";
}

// The latest of the bars, the hits and the score's end is taken, at least 4 s, then widened by 4%
// plus 0.4 s. With nothing in the cue that is 4.56 s.
TEST(TimelineGeometry, MaxTimeCoversBarsHitsAndTheScore) {
    EXPECT_DOUBLE_EQ(timelineMaxTime({}, {}, 0), 4 * 1.04 + 0.4);
    EXPECT_DOUBLE_EQ(timelineMaxTime({0, 2, 30}, {12}, 0), 30 * 1.04 + 0.4);
    EXPECT_DOUBLE_EQ(timelineMaxTime({0, 2}, {41}, 20), 41 * 1.04 + 0.4);
    EXPECT_DOUBLE_EQ(timelineMaxTime({0, 2}, {1}, 60), 60 * 1.04 + 0.4);
}

TEST(TimelineGeometry, ZoomKeepsTheTimeUnderThePointer) {
    const TimelineFrame f = frameOf(1044, 100);
    const double x = f.xAt(30);
    // The last argument is a factor on the current zoom. Time 30 lies 30% across, and at zoom 4
    // the span is 25 s, so the window must start at 30 - 7.5 = 22.5.
    const TimelineWindowState in = zoomAt(f, x, 4);
    EXPECT_DOUBLE_EQ(in.zoom, 4);
    TimelineFrame g = f;
    g.view = in;
    EXPECT_NEAR(g.timeAtX(x), 30, 1e-9);
    EXPECT_DOUBLE_EQ(zoomAt(f, x, 1000).zoom, 64) << "at most 64";
    EXPECT_DOUBLE_EQ(zoomAt(f, x, 0.01).zoom, 1) << "at least the whole cue";
    // Zooming out near the end is pulled back so the view never shows past the content.
    TimelineFrame h = frameOf(1044, 100, 8, 87.5);
    // Zoom 8 halves to 4, a span of 25 s. Keeping 99 under the pointer would start the view at 76
    // and end it at 101, so the start is pulled back to 75.
    const TimelineWindowState out = zoomAt(h, h.xAt(99), 0.5);
    EXPECT_DOUBLE_EQ(out.viewStart, 75);
}

TEST(TimelineGeometry, PanningClampsAndEndsAutoScroll) {
    const TimelineFrame f = frameOf(1044, 100, 4, 10); // span 25
    TimelineWindowState v = panBy(f, 100);             // a tenth of the inner width
    EXPECT_DOUBLE_EQ(v.viewStart, 12.5);
    EXPECT_FALSE(v.followView);
    EXPECT_DOUBLE_EQ(panBy(f, -100000).viewStart, 0);
    EXPECT_DOUBLE_EQ(panBy(f, 100000).viewStart, 75);
}

// The page turns once the playhead is within 5% of the right edge, here about 43.75, and the new
// page starts 5% of the span before it. An empty result means the window stays put.
TEST(TimelineGeometry, AutoScrollTurnsPagesNotContinuously) {
    const TimelineFrame f = frameOf(1044, 100, 4, 20); // shows 20-45
    EXPECT_FALSE(pageForPlayhead(f, 30));
    EXPECT_FALSE(pageForPlayhead(f, 43.7));
    ASSERT_TRUE(pageForPlayhead(f, 44));
    EXPECT_DOUBLE_EQ(*pageForPlayhead(f, 44), 44 - 0.05 * 25);
    ASSERT_TRUE(pageForPlayhead(f, 5)) << "a playhead left of the window brings it back";
    EXPECT_DOUBLE_EQ(*pageForPlayhead(f, 5), 5 - 1.25);
    EXPECT_DOUBLE_EQ(*pageForPlayhead(f, 99.5), 75) << "clamped at the end";
}

TEST(TimelineGeometry, ClusteredCardsAlternateBetweenTwoRows) {
    EXPECT_EQ(cardRows({100, 300, 500}), (std::vector<int>{0, 0, 0}));
    // 150 is too close to 100 and takes row 1; 250 is 150 px past 100 and returns to row 0; 300 is
    // 150 px past row 1's last card.
    EXPECT_EQ(cardRows({100, 150, 250, 300}), (std::vector<int>{0, 1, 0, 1}))
        << "each row takes a card at least 140 px right of its last";
    EXPECT_EQ(cardRows({100, 150, 200, 250}), (std::vector<int>{0, 1, 0, 0})) << "both rows too close: row 0";
    // Cards are placed from left to right, but the rows come back in the order the positions were
    // given.
    EXPECT_EQ(cardRows({500, 100, 150}), (std::vector<int>{0, 0, 1})) << "placed in order of x";
    // A card is 132 px wide and centred on its hit, 500 - 66 = 434, then held inside the 22 px
    // margins.
    EXPECT_DOUBLE_EQ(cardLeft(500, 1000), 434);
    EXPECT_DOUBLE_EQ(cardLeft(10, 1000), 22);
    EXPECT_DOUBLE_EQ(cardLeft(995, 1000), 1000 - 22 - 132);
}

} // namespace
} // namespace velvane
