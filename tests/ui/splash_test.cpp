/*
 * Pins the splash animation's state at chosen seconds, then checks that ending the widget runs its
 * callback just once.
 */
#include "ui/splash.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(SplashTest, TheCurveAcceleratesIntoThePunch) {
    EXPECT_DOUBLE_EQ(splashFrame(0).curveProgress, 0);
    EXPECT_EQ(splashFrame(0.12).bpm, 72);
    // Half the drawing time covers a quarter of the curve (ease-in).
    const SplashFrame mid = splashFrame(0.12 + (1.15 - 0.12) / 2);
    EXPECT_NEAR(mid.curveProgress, 0.25, 1e-12);
    // The tempo follows the curve and not the time: 72 + 0.25 * (168 - 72) = 96, where half the
    // time would give 120.
    EXPECT_EQ(mid.bpm, 96);
    EXPECT_TRUE(mid.tipDot);
    EXPECT_FALSE(mid.punched);
    const SplashFrame punch = splashFrame(1.15);
    EXPECT_TRUE(punch.punched);
    EXPECT_EQ(punch.bpm, 168);
    EXPECT_FALSE(punch.tipDot);
    EXPECT_NEAR(splashFrame(1.2).flashAlpha, 0.55, 1e-12);
    EXPECT_NEAR(splashFrame(1.45).flashAlpha, 0, 1e-12);
    EXPECT_NEAR(splashFrame(1.15 + 0.6).lift, 26, 1e-12);
    EXPECT_NEAR(splashFrame(1.15 + 0.55).wordRise, 0, 1e-12);
}

TEST(SplashTest, EndsAfterTheDissolve) {
    EXPECT_FALSE(splashFrame(2.64).done);
    EXPECT_TRUE(splashFrame(2.65).done);
    EXPECT_DOUBLE_EQ(splashFrame(2.3).opacity, 1);
    EXPECT_NEAR(splashFrame(2.45).opacity, 0.5, 1e-12);
}

TEST(SplashTest, TheClockRunsOnlyOnFocusedTimeAndAClickEndsIt) {
    // Declared before the splash so that it outlives it, since the splash is handed its address.
    QWidget host;
    int done = 0;
    Splash splash(&host, [&] { ++done; });
    splash.holdAt(1.0);
    EXPECT_DOUBLE_EQ(splash.focusedSeconds(), 1.0);
    splash.finish();
    // A second call must leave the count at 1, so the callback needs no guard of its own.
    splash.finish();
    EXPECT_EQ(done, 1);
}

} // namespace
} // namespace velvane
