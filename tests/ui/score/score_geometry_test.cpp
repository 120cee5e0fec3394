/*
 * Checks the arithmetic that lays an engraved score along a timeline. placeSlice fits one bar's
 * picture between two barlines, AlignedMap converts between seconds and pixels, and barsInWindow
 * and handBarVisible use such a map to decide which bars are in view. barStatuses, apart from
 * these, reduces a cue report to one mark for each bar that has hits.
 */
#include "ui/score/score_geometry.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(ScoreGeometry, SlicesSitOnTheBarlineAndNeverStretchPastTenPercent) {
    struct Case {
        const char* name;
        double barX, nextX;
        EngravedRect box, ink;
        double boxW;
        bool continues;
    };
    // The last row's ink begins 20 engraved pixels left of its box, so at scale 0.99 inkLeft is
    // 300 - 19.8 = 280.2 while the box still starts at 300.
    const Case cases[] = {
        // 100 engraved pixels shown at the vertical scale 0.9 may widen to 99 and no more.
        {"a sparse bar keeps its shape; staves run on", 300, 600, {50, 0, 100, 80}, {50, 0, 100, 80}, 99, true},
        {"a bar just right", 300, 399.5, {50, 0, 100, 80}, {50, 0, 100, 80}, 99, false},
        {"a tight bar squeezes", 300, 340, {50, 0, 100, 80}, {50, 0, 100, 80}, 40, false},
        {"a slur reaching back", 300, 400, {50, 0, 100, 80}, {30, 0, 120, 80}, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SlicePlacement s = placeSlice(c.barX, c.nextX, c.box, c.ink);
        EXPECT_NEAR(s.boxW, c.boxW, 1e-9);
        EXPECT_LE(s.scale, score::ENG_VSCALE * 1.1 + 1e-12);
        // The nominal box's left edge lands on the barline whatever the ink does.
        EXPECT_NEAR(s.inkLeft + (c.box.x - c.ink.x) * s.scale, c.barX, 1e-9);
        EXPECT_NEAR(s.inkWidth, c.ink.w * s.scale, 1e-9);
        EXPECT_EQ(s.continueStaves, c.continues);
        if (s.continueStaves) {
            EXPECT_NEAR(s.staffFrom, c.barX + s.boxW, 1e-9);
            EXPECT_EQ(s.staffTo, c.nextX);
        }
    }
}

TEST(ScoreGeometry, OneOffHitMakesTheBarWarn) {
    CueReport report;
    auto hit = [](int bar, bool within) {
        HitReport r;
        r.target.bar = bar;
        r.target.framesOff.withinTolerance = within;
        return r;
    };
    // The good hit after the one out of tolerance must not clear bar 3's warning.
    report.reports = {hit(3, true), hit(3, false), hit(3, true), hit(5, true)};
    const auto status = barStatuses(report);
    EXPECT_EQ(status.at(3), BarStatus::Warn);
    EXPECT_EQ(status.at(5), BarStatus::Good);
    EXPECT_EQ(status.count(4), 0u);
}

TEST(ScoreGeometry, TimeAndXRoundTripAndBarsAreCulled) {
    // Starting at 10 s with a 20 s span, the 1600 pixels between 22-pixel margins give 80 pixels a
    // second.
    const AlignedMap map{10, 20, 1644};
    EXPECT_DOUBLE_EQ(map.xAt(10), 22);
    EXPECT_DOUBLE_EQ(map.xAt(30), 1622);
    EXPECT_DOUBLE_EQ(map.timeAtX(map.xAt(17.25)), 17.25);
    // 50 - 44 leaves only 6, so the minimum width of 120 applies.
    EXPECT_DOUBLE_EQ((AlignedMap{0, 10, 50}.innerW()), 120);
    // The plain formula gives about -53 s; the time is held at 0.
    EXPECT_DOUBLE_EQ(map.timeAtX(-5000), 0);
    const std::vector<double> downs{0, 4, 8, 12, 16, 20, 24, 28, 32};
    const BarRange r = barsInWindow(downs, map, 1);
    EXPECT_EQ(r.first, 3u); // 12 s
    EXPECT_EQ(r.last, 8u);  // up to 28 s
    // The 10 to 30 s window reaches 2 s further at each end here, so a bar ending at 4 s or
    // starting at 33 s is out.
    EXPECT_FALSE(handBarVisible(0, 4, map));
    EXPECT_TRUE(handBarVisible(4, 8.5, map)); // its end is within 10 % of the span
    EXPECT_TRUE(handBarVisible(0, 100, map)); // a bar wider than the window covers it
    EXPECT_FALSE(handBarVisible(33, 40, map));
}

} // namespace
} // namespace velvane
