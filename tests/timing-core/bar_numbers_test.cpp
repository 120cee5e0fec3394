// The composer's bar numbers: counted from the picture's bar, with a score's opening pickup numbered 0.
#include "timing-core/bar_numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace velvane {
namespace {

// A pickup shows as two entries at bar 1: the written meter, then a shorter one giving the bar's
// real length. A single short entry, or a second one that is longer, does not count.
TEST(BarNumbers, PictureBarAndPickupTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<TimeSignature> sigs;
        int videoStartBar;
        bool pickup;
        int firstCounted; // the internal bar read as 1
    };
    // The first counted bar is the later of the picture's bar and the bar after the pickup. The
    // two don't add up: a pickup with the picture at 2 still gives 2, and with the picture at 3 it
    // gives 3.
    const std::vector<Case> cases{
        {"plain 4/4", {{1, 4, 4}}, 1, false, 1},
        {"two bars before the picture", {{1, 4, 4}}, 3, false, 3},
        {"a quarter pickup as a score reads it", {{1, 4, 4}, {1, 1, 4}, {2, 4, 4}}, 1, true, 2},
        {"a dotted-quarter pickup in eighths", {{1, 4, 4}, {1, 3, 8}, {2, 4, 4}}, 1, true, 2},
        {"a pickup that is also before the picture", {{1, 4, 4}, {1, 1, 4}, {2, 4, 4}}, 2, true, 2},
        {"pickup bars already counted before a later picture", {{1, 4, 4}, {1, 1, 4}, {2, 4, 4}}, 3, true, 3},
        {"a short first bar set by hand is a bar like any other", {{1, 2, 4}, {2, 4, 4}}, 1, false, 1},
        {"a bar that runs long is no pickup", {{1, 4, 4}, {1, 5, 4}, {2, 4, 4}}, 1, false, 1},
        {"a damaged entry does not make one", {{1, 4, 4}, {1, nan, 4}}, 1, false, 1},
    };
    for (const Case& c : cases) {
        Cue cue;
        cue.timeSignatures = c.sigs;
        cue.videoStartBar = c.videoStartBar;
        EXPECT_EQ(pickupWrittenMeter(c.sigs).has_value(), c.pickup) << c.name;
        EXPECT_EQ(firstCountedBar(cue), c.firstCounted) << c.name;
        for (int bar : {1, 2, 5}) {
            // With bar 3 counted first, bars 1, 2 and 5 read as -1, 0 and 3, and actualBarOf must
            // undo that even for zero and negative numbers.
            EXPECT_EQ(displayBarOf(cue, bar), bar - c.firstCounted + 1) << c.name;
            EXPECT_EQ(actualBarOf(cue, displayBarOf(cue, bar)), bar) << c.name;
        }
    }
    // The meter written over the pickup, not its length.
    const auto written = pickupWrittenMeter({{1, 3, 4}, {1, 1, 8}, {2, 3, 4}});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (TimeSignature{1, 3, 4}));
}

} // namespace
} // namespace velvane
