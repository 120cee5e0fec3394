#include "timing-core/ramp_bend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velvane {
namespace {

// The curve lane shows a 120-150 ramp over 110-160 BPM in 92 px: one pixel of pointer travel is this much tempo.
constexpr double BPM_PER_PX = 50.0 / 92;
constexpr double SPAN_BEATS = 32; // bars 1-9 in 4/4

// A straight ramp's exact duration, as the compiled tempo map gives it and the drag takes it at the press.
double straightSeconds(double t0, double t1) { return 60 * SPAN_BEATS * std::log(t1 / t0) / (t1 - t0); }

struct Drag {
    const char* name;
    double t0, t1, u;       // a straight ramp grabbed at u
    std::vector<double> px; // pointer offsets from the grab, up positive, in the order the hand reaches them
    double maxBpmPerPx;     // the steepest the arrival may follow the hand
};

// Bending through the pointer while keeping the ramp's duration has two solutions for the arrival tempo;
// only the one continuing the grabbed shape is a bend of it. A drag that leaps straight to an offset must
// land where following the hand pixel by pixel lands, with the arrival moving one way, a little per pixel.
TEST(PinnedBend, TheArrivalFollowsTheHandInSmallStepsOneWay) {
    const std::vector<Drag> drags = {
        {"accel. grabbed at three quarters, pulled up", 120, 150, 0.75, {1, 3, 6, 20}, 3},
        {"rit. grabbed half way, pulled up", 120, 80, 0.5, {1, 3, 6, 20}, 3},
        {"accel. grabbed just past half way, pulled up", 120, 150, 0.55, {1, 3}, 8},
        {"accel. grabbed just past half way, pulled down", 120, 150, 0.55, {-1, -3, -6}, 8},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        const double target = straightSeconds(d.t0, d.t1);
        const PinnedBend grabbed{0.5, d.t1};
        const double onCurve = bentTempo(d.t0, d.t1, 0.5, d.u);
        double lastPx = 0, lastEnd = d.t1, direction = 0;
        PinnedBend followed = grabbed;
        for (const double px : d.px) {
            SCOPED_TRACE(px);
            const double pointer = onCurve + px * BPM_PER_PX;
            const PinnedBendSolve leap = pinnedBend(d.t0, grabbed, pointer, d.u, SPAN_BEATS, target);
            ASSERT_TRUE(leap.bend) << leap.reason;
            const PinnedBend& b = *leap.bend;
            EXPECT_NEAR(bentTempo(d.t0, b.endTempo, b.control, d.u), pointer, 1e-6) << "the curve meets the pointer";
            EXPECT_NEAR(bentDuration(d.t0, b.endTempo, b.control, SPAN_BEATS), target, 1e-6) << "the landing stays";
            EXPECT_GE(b.control, -1);
            EXPECT_LE(b.control, 2);

            const double step = b.endTempo - lastEnd;
            if (direction == 0) direction = step > 0 ? 1 : -1;
            EXPECT_GT(step * direction, 0) << "the arrival keeps moving one way";
            EXPECT_LE(std::abs(step), d.maxBpmPerPx * std::abs(px - lastPx)) << "from " << lastEnd;

            for (double p = lastPx; p != px;) {
                p += px > lastPx ? 1 : -1;
                const PinnedBendSolve next =
                    pinnedBend(d.t0, followed, onCurve + p * BPM_PER_PX, d.u, SPAN_BEATS, target);
                ASSERT_TRUE(next.bend) << "at " << p << " px: " << next.reason;
                followed = *next.bend;
            }
            EXPECT_NEAR(followed.endTempo, b.endTempo, 1e-6) << "pixel by pixel lands where the leap does";
            lastPx = px;
            lastEnd = b.endTempo;
        }
    }
}

// A pointer on the present curve asks for the shape there already is, straight or bent, wherever it is
// grabbed, including where the far solution lies hundreds of BPM away.
TEST(PinnedBend, APointerOnTheCurveChangesNothing) {
    struct Shape {
        PinnedBend present;
        double u;
    };
    for (const Shape s : {Shape{{0.5, 150}, 0.55}, Shape{{0.5, 150}, 0.3}, Shape{{0.8, 150}, 0.55},
                          Shape{{1.4, 80}, 0.6}, Shape{{-0.3, 80}, 0.2}}) {
        SCOPED_TRACE(s.u);
        const double target = bentDuration(120, s.present.endTempo, s.present.control, SPAN_BEATS);
        const double pointer = bentTempo(120, s.present.endTempo, s.present.control, s.u);
        const PinnedBendSolve solve = pinnedBend(120, s.present, pointer, s.u, SPAN_BEATS, target);
        ASSERT_TRUE(solve.bend) << solve.reason;
        EXPECT_EQ(solve.bend->endTempo, s.present.endTempo);
        EXPECT_EQ(solve.bend->control, s.present.control);
    }
}

// Past the fold of the two solutions, or where the continuing shape would need a control beyond -1..2,
// no bend keeps the landing: the solver says so and offers no shape, and the drag keeps the one it has.
TEST(PinnedBend, WhereNoShapeKeepsTheLandingItSaysSo) {
    struct Ask {
        const char* name;
        double t1, u, px;
    };
    for (const Ask a : {Ask{"the continuing shape would overshoot beyond the control's limit", 150, 0.55, 20},
                        Ask{"both solutions have folded away", 150, 0.55, -20},
                        Ask{"a rit. grabbed late, pulled far up", 80, 0.75, 20}}) {
        SCOPED_TRACE(a.name);
        const PinnedBend present{0.5, a.t1};
        const double pointer = bentTempo(120, a.t1, 0.5, a.u) + a.px * BPM_PER_PX;
        const PinnedBendSolve solve = pinnedBend(120, present, pointer, a.u, SPAN_BEATS, straightSeconds(120, a.t1));
        EXPECT_FALSE(solve.bend) << "arrival " << solve.bend->endTempo;
        EXPECT_NE(solve.reason.find("keeps the landing"), std::string::npos) << solve.reason;
    }
}

} // namespace
} // namespace velvane
