/*
 * Pins down the texts and style classes used to show frame errors, tempos and times. Most frame
 * cases use off(), which sets count and tolerance flag independently; one goes through
 * gradeFrames() to cover the unrounded distance.
 */
#include "ui/format.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

FramesOff off(long long rounded, bool within) { return FramesOff{static_cast<double>(rounded), rounded, within}; }

TEST(FormatTest, LandingPhrases) {
    EXPECT_EQ(landingPhrase(off(1, false)), "1 frame late");
    EXPECT_EQ(landingPhrase(off(-3, false)), "3 frames early");
    EXPECT_EQ(landingPhrase(off(2, true)), "spot-on");
    // Graded on the unrounded distance: with no tolerance, a third of a frame is not spot-on.
    EXPECT_EQ(landingPhrase(gradeFrames(0.3, 0)), "0.3 frames late");
}

TEST(FormatTest, FrameClassesAndSigns) {
    EXPECT_EQ(framesClass(off(0, true)), "is-zero");
    // The flag decides, not the size: 2 frames within tolerance is good.
    EXPECT_EQ(framesClass(off(2, true)), "is-good");
    EXPECT_EQ(framesClass(off(-4, false)), "is-warn");
    EXPECT_EQ(signedFrames(0), "0");
    EXPECT_EQ(signedFrames(3), "+3");
    EXPECT_EQ(signedFrames(-2), "-2");
}

TEST(FormatTest, NumbersAsShown) {
    struct Case {
        double bpm;
        const char* text;
    };
    // Tempos round to one decimal and drop a zero: 120.04 gives "120", 99.95 gives "100".
    for (const Case& c :
         {Case{120.04, "120"}, Case{119.46, "119.5"}, Case{104, "104"}, Case{103.6, "103.6"}, Case{99.95, "100"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fmtBpm(c.bpm), c.text);
    }
    EXPECT_EQ(fmtSeconds(32), "32.000");
    EXPECT_NE(newId(), newId());
    EXPECT_EQ(newId().size(), 36u);
}

} // namespace
} // namespace velvane
