/*
 * Checks the two ramp solvers against timeForBeats, so a solved tempo is judged by the time it
 * produces as well as by its rounded value. solveRampT1 finds an end tempo from a known start,
 * solveRampBoth finds both ends from two beat and time anchors, and each gives an empty result for
 * anchors it cannot meet.
 */
#include "timing-core/solver.h"

#include "timing-core/tempo.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(Solver, RampEndTempo) {
    const auto t1 = solveRampT1(16, 100, 8);
    ASSERT_TRUE(t1);
    EXPECT_NEAR(*t1, 142.504, 5e-4);
    EXPECT_NEAR(timeForBeats(16, 100, *t1, 16), 8, 1e-9);
    // Unreachable within the bounds: even 400 arrives too late, or even 20 too early.
    EXPECT_FALSE(solveRampT1(16, 100, 0.5));
    EXPECT_FALSE(solveRampT1(16, 100, 100));
}

TEST(Solver, TwoAnchorRamp) {
    struct Case {
        const char* name;
        double t1;
        double startTempo;
        double endTempo;
    };
    // Taking 4.5 of the 8 seconds over the first 8 of 16 beats means a slower first half, so the
    // tempo rises; 3.5 swaps the two ends.
    const Case cases[] = {
        {"accelerando", 4.5, 92.225, 152.859},
        {"ritardando", 3.5, 152.859, 92.225},
        {"constant", 4.0, 120, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = solveRampBoth(8, c.t1, 16, 8);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->startTempo, c.startTempo, 1e-3);
        EXPECT_NEAR(r->endTempo, c.endTempo, 1e-3);
        EXPECT_NEAR(timeForBeats(8, r->startTempo, r->endTempo, 16), c.t1, 1e-6);
        EXPECT_NEAR(timeForBeats(16, r->startTempo, r->endTempo, 16), 8, 1e-6);
    }
}

TEST(Solver, TwoAnchorRampRejectsImpossibleAnchors) {
    struct Case {
        double b1, t1, b2, t2;
    };
    for (const Case& c : {Case{0, 1, 8, 2}, Case{-1, 1, 8, 2}, Case{8, 1, 8, 2}, Case{8, 1, 4, 2}, Case{4, 0, 8, 2},
                          Case{4, 2, 8, 2}, Case{4, 3, 8, 2}}) {
        EXPECT_FALSE(solveRampBoth(c.b1, c.t1, c.b2, c.t2)) << c.b1 << " " << c.t1 << " " << c.b2 << " " << c.t2;
    }
}

} // namespace
} // namespace velvane
