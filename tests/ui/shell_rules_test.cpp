/*
 * Checks the rules that size, place and word the application shell, from window scale and opening
 * position to the sync point sentences and the question on closing. Each helper turns the values
 * passed to it into a result that is compared directly. Only the coach text and its preflight line
 * take a CueStore, here an empty one. The tables hold input and expected result side by side.
 */
#include "ui/shell_rules.h"

#include "model/cue_store.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(ScaleTest, AutoFitFollowsTheWindowWithinItsLimits) {
    struct Case {
        const char* name;
        double w, h, expected;
    };
    // The smaller of w / 1320 and h / 860 decides: 990 x 1720 gives 0.75 and 2, so 0.75 wins,
    // while 3000 x 2000 would give about 2.27 and is held at 1.6.
    const Case cases[] = {
        {"design size", 1320, 860, 1.0},   {"small window", 660, 430, 0.5},   {"huge window", 3000, 2000, 1.6},
        {"height limits", 2640, 860, 1.0}, {"width limits", 990, 1720, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(effectiveScale(UiScale{true, 1}, c.w, c.h), c.expected);
    }
    EXPECT_DOUBLE_EQ(effectiveScale(UiScale{false, 1.25}, 660, 430), 1.25);
}

TEST(ScaleTest, StepsGoToTheNextEntryAndStopAtTheEnds) {
    struct Case {
        double from;
        int dir;
        double to;
    };
    // Outside the list the nearest end wins over the direction: 0.5 stepped down still returns
    // 0.75, and 1.6 stepped up returns 1.4.
    const Case cases[] = {{1.4, 1, 1.4},   {0.75, -1, 0.75}, {0.9, 1, 1.0},   {0.9, -1, 0.85}, {1.0, 1, 1.1},
                          {1.0, -1, 0.85}, {1.25, 1, 1.4},   {1.005, 1, 1.1}, {0.5, -1, 0.75}, {1.6, 1, 1.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_DOUBLE_EQ(stepScale(c.from, c.dir), c.to);
    }
    EXPECT_EQ(scalePercent(0.85), 85);
    EXPECT_EQ(scalePercent(1.4), 140);
}

TEST(ShellTextTest, PreflightCountsOffHitsAndStarredOnes) {
    EXPECT_FALSE(preflightText({0, 0}));
    EXPECT_EQ(*preflightText({1, 1}), "1 sync point isn't landing yet: 1 is starred");
    EXPECT_EQ(*preflightText({3, 0}), "3 sync points aren't landing yet");
    EXPECT_EQ(*preflightText({3, 2}), "3 sync points aren't landing yet: 2 are starred");
}

TEST(ShellTextTest, CoachLineStartsWithMarkingHits) {
    CueStore store;
    EXPECT_EQ(coachText(store), "Play your cut and press M at each moment the music must sync with, or type a time "
                                "under “Your sync points.”");
    EXPECT_FALSE(preflightLine(store));
}

TEST(ShellTextTest, ToolbarFileNameIsCutAndMarkedDirty) {
    EXPECT_EQ(toolbarFileName(std::nullopt, false), "not saved yet");
    EXPECT_EQ(toolbarFileName(std::string("Film.velvane"), true), "Film.velvane •");
    const std::string longName(40, 'x');
    EXPECT_EQ(toolbarFileName(longName, false), std::string(32, 'x') + "…");
}

TEST(ShellTextTest, CloseAsksOnlyForDirtyNeverSavedProjects) {
    EXPECT_TRUE(closeNeedsQuestion(true, false));
    EXPECT_FALSE(closeNeedsQuestion(true, true));
    EXPECT_FALSE(closeNeedsQuestion(false, false));
}

TEST(ShellTextTest, GlitchDetailFormat) {
    EXPECT_EQ(glitchDetail("", "", 0, {}), "unknown error @ ?:0");
    // Five trace entries go in and four come out, so the detail stays short however deep the trace
    // is.
    EXPECT_EQ(glitchDetail("boom", "shell.cpp", 12, {"a", "b", "c", "d", "e"}), "boom @ shell.cpp:12\na | b | c | d");
}

TEST(ScaleTest, TheWindowOpensWithinTheScreensAvailableArea) {
    struct Case {
        ScreenRect available;
        ScreenRect placed;
    };
    // The frame takes 16 px of width and 40 px of height before centring: (1920 - 16 - 1320) / 2 =
    // 292 and (1040 - 40 - 860) / 2 = 70.
    const Case cases[] = {
        {{0, 0, 1920, 1040}, {292, 70, 1320, 860}},     // room for the design size: centred
        {{0, 0, 1024, 700}, {0, 0, 1008, 660}},         // a small laptop: all the area the frame leaves
        {{0, 0, 1320, 860}, {0, 0, 1304, 820}},         // exactly the design size: the frame must fit too
        {{1920, 24, 1280, 776}, {1920, 24, 1264, 736}}, // a second screen under a top panel
        {{0, 0, 600, 400}, {0, 0, 640, 480}},           // below the smallest window: the smallest window
    };
    for (const Case& c : cases)
        EXPECT_EQ(openingPlacement(c.available), c.placed) << c.available.w << "x" << c.available.h;
}

} // namespace
} // namespace velvane
