// One grade and one set of words for a hit, whatever surface shows it: graded on the unrounded distance,
// rounded once, with a tenth shown where a whole number would read as inside the tolerance.
#include "timing-core/verdict.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(Verdict, GradesOnTheUnroundedDistanceAndNeverShowsANumberThatContradictsTheGrade) {
    struct Case {
        double exact;
        double tolerance;
        const char* phrase;
        VerdictGrade grade;
    };
    const Case cases[] = {
        {0.0, 2, "spot-on", VerdictGrade::Exact},
        {0.4, 2, "spot-on", VerdictGrade::Exact},
        {1.6, 2, "spot-on", VerdictGrade::Within},
        {2.0, 2, "spot-on", VerdictGrade::Within},
        {2.36, 2, "2.4 frames late", VerdictGrade::Outside}, // "2 frames late" would read as in tolerance
        {-2.36, 2, "2.4 frames early", VerdictGrade::Outside},
        {2.04, 2, "2.04 frames late", VerdictGrade::Outside}, // a tenth is not enough to tell
        {2.6, 2, "3 frames late", VerdictGrade::Outside},
        {-13.0, 2, "13 frames early", VerdictGrade::Outside},
        {1.0, 0, "1 frame late", VerdictGrade::Outside},
        {0.3, 0, "0.3 frames late", VerdictGrade::Outside}, // no tolerance: a rounded 0 is not spot-on
        {-1.4, 1, "1.4 frames early", VerdictGrade::Outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exact);
        const FramesOff off = gradeFrames(c.exact, c.tolerance);
        EXPECT_EQ(landingPhrase(off), c.phrase);
        EXPECT_EQ(verdictGrade(off), c.grade);
    }
}

TEST(Verdict, AHitIsGradedAgainstItsPinnedBeatNotTheNearest) {
    HitReport r;
    r.nearestBeat = BeatHitTarget{5, 2, 17, 8.0, gradeFrames(0.2, 2)};
    r.target = BeatHitTarget{5, 1, 16, 7.5, gradeFrames(-12.0, 2)};
    r.anchored = true;
    const HitVerdict v = hitVerdict(r);
    EXPECT_EQ(v.phrase, "12 frames early");
    EXPECT_FALSE(v.good());
    EXPECT_TRUE(v.pinned);
    EXPECT_EQ(beatPlace(v.bar, v.beat), "bar 5");
    EXPECT_EQ(beatPlace(5, 2), "bar 5, beat 2");
}

} // namespace
} // namespace velvane
