#include "timing-core/tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velvane {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

TempoSegments constant(double bpm) { return TempoSegments({constantTail(0, bpm)}); }

// A ramp 60 -> 120 over beats 0..8, a jump to 90 held to beat 16, then a 90 -> 150 ramp to 24 and a tail.
TempoSegments mixedMap() {
    return TempoSegments({{0, 8, 60, 120}, {8, 16, 90, 90}, {16, 24, 90, 150}, constantTail(24, 150)});
}

TEST(Tempo, RampIntegral) {
    EXPECT_NEAR(timeForBeats(8, 60, 120, 8), 8 * std::log(2.0), 1e-12);
    EXPECT_DOUBLE_EQ(timeForBeats(8, 120, 120 + 1e-13, 8), 4.0);
    // Within 1e-9 BPM of constant, the log1p form agrees with the constant one to well under a microsecond.
    EXPECT_NEAR(timeForBeats(1000, 97.3, 97.3 + 1e-9, 1000), 60.0 * 1000 / 97.3, 1e-7);
}

TEST(Tempo, BoundariesAndJumps) {
    const TempoSegments map = mixedMap();
    EXPECT_NEAR(timeAtBeat(map, 8), 8 * std::log(2.0), 1e-12);
    // Exactly on a boundary: the whole earlier segment, none of the next.
    EXPECT_DOUBLE_EQ(timeAtBeat(map, 16), timeAtBeat(map, 8) + 60.0 * 8 / 90);
    EXPECT_DOUBLE_EQ(tempoAtBeat(map, 8), 90); // the later segment's start tempo wins
    EXPECT_DOUBLE_EQ(tempoAtBeat(map, 4), 90);
    EXPECT_DOUBLE_EQ(tempoAtBeat(map, 20), 120);
    EXPECT_DOUBLE_EQ(tempoAtBeat(map, 1e6), 150);
    // A time on a boundary resolves in the earlier segment, which lands on the same beat.
    EXPECT_DOUBLE_EQ(beatAtTime(map, timeAtBeat(map, 8)), 8);
    // Negative beats extend the first ramp's line backwards.
    EXPECT_LT(timeAtBeat(map, -2), 0);
    EXPECT_DOUBLE_EQ(tempoAtBeat(map, -2), 45);
}

TEST(Tempo, BeatAtTimeInvertsTimeAtBeat) {
    const BeatHold holds[] = {{5, 2.0, false}, {18, 1.5, true}};
    const TempoSegments held = insertHolds(mixedMap(), holds);
    for (const TempoSegments* map : {&held}) {
        for (double beat : {-3.0, -0.5, 0.0, 0.25, 3.7, 7.999, 8.0, 12.5, 17.0, 19.3, 23.9, 30.0, 400.0}) {
            SCOPED_TRACE(beat);
            EXPECT_NEAR(beatAtTime(*map, timeAtBeat(*map, beat)), beat, 1e-9);
        }
    }
}

TEST(Tempo, CompiledQueriesEqualTheWalkExactly) {
    // A long, irregular map with ramps, jumps and holds.
    std::vector<TempoSegment> list;
    double beat = 0;
    for (int i = 0; i < 300; ++i) {
        const double len = 1 + (i * 7 % 13) * 0.5;
        const double a = 60 + (i * 37 % 110);
        const double b = (i % 3 == 0) ? a : 60 + (i * 53 % 120);
        list.push_back({beat, beat + len, a, b});
        beat += len;
    }
    list.push_back(constantTail(beat, 100));
    std::vector<BeatHold> holds;
    for (int i = 0; i < 20; ++i) holds.push_back({i * 31.0, 0.75, i % 2 == 0});
    const TempoSegments map = insertHolds(TempoSegments(list), holds);
    ASSERT_TRUE(map.searchable());
    // Every hold splits its segment in three; the pieces tile the beats without gap or overlap, and the
    // held time is all there (to a microsecond: a sliver inside a ramp is timed at one tempo).
    ASSERT_EQ(map.size(), list.size() + 2 * holds.size());
    for (std::size_t i = 1; i < map.size(); ++i) ASSERT_EQ(map[i].startBeat, map[i - 1].endBeat) << i;
    const double unheld = TempoSegments(list).startTime(list.size() - 1);
    EXPECT_NEAR(map.startTime(map.size() - 1), unheld + 20 * 0.75, 1e-6);
    for (double b = -4; b < beat + 10; b += 0.37) {
        ASSERT_EQ(timeAtBeat(map, b), timeAtBeatWalk(map.list(), b)) << b;
        ASSERT_EQ(tempoAtBeat(map, b), tempoAtBeatWalk(map.list(), b)) << b;
        const double t = timeAtBeatWalk(map.list(), b);
        ASSERT_EQ(beatAtTime(map, t), beatAtTimeWalk(map.list(), t)) << t;
    }
    for (std::size_t i = 1; i < map.size(); ++i) { // boundaries exactly
        const double b = map[i].startBeat;
        ASSERT_EQ(timeAtBeat(map, b), timeAtBeatWalk(map.list(), b));
        ASSERT_EQ(beatAtTime(map, map.startTime(i)), beatAtTimeWalk(map.list(), map.startTime(i)));
    }
}

TEST(Tempo, EmptyAndTaillessMaps) {
    const TempoSegments empty;
    EXPECT_TRUE(std::isnan(beatAtTime(empty, 1)));
    EXPECT_TRUE(std::isnan(tempoAtBeat(empty, 1)));
    EXPECT_EQ(timeAtBeat(empty, 3), 0);
    const TempoSegments tailless({{0, 4, 120, 120}});
    EXPECT_DOUBLE_EQ(timeAtBeat(tailless, 10), 2.0);
    EXPECT_TRUE(std::isnan(beatAtTime(tailless, 5)));
    EXPECT_DOUBLE_EQ(tempoAtBeat(tailless, 10), 120);
    // A damaged (out of order) list still answers as the walk does.
    const TempoSegments disordered({{0, 8, 120, 120}, {8, 4, 60, 60}, constantTail(4, 90)});
    EXPECT_FALSE(disordered.searchable());
    for (double b : {1.0, 5.0, 9.0}) EXPECT_EQ(timeAtBeat(disordered, b), timeAtBeatWalk(disordered.list(), b));
}

TEST(Tempo, HoldTable) {
    struct Case {
        const char* name;
        std::vector<BeatHold> holds;
        double times[4]; // beat indices 2..5
    };
    const Case cases[] = {
        {"none", {}, {1.0, 1.5, 2.0, 2.5}},
        {"fermata of 2 s on index 3", {{3, 2, false}}, {1.0, 1.5, 4.0, 4.5}},
        {"caesura of 2 s on index 3", {{3, 2, true}}, {1.0, 3.5, 4.0, 4.5}},
        {"zero and negative holds change nothing", {{3, 0, false}, {3, -1, true}}, {1.0, 1.5, 2.0, 2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoSegments map = insertHolds(constant(120), c.holds);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(timeAtBeat(map, 2 + i), c.times[i], 1e-9);
    }
    // A fermata sits half-way through its beat; a caesura just before its beat.
    const BeatHold fermata[] = {{3, 2, false}};
    EXPECT_NEAR(beatAtTime(insertHolds(constant(120), fermata), 2.5), 3.5, 1e-3);
    const BeatHold caesura[] = {{3, 2, true}};
    EXPECT_NEAR(beatAtTime(insertHolds(constant(120), caesura), 2.5), 3.0, 2e-3);
    // A caesura on beat 0: beat 0 stays at 0, beat 1 moves 2 s later.
    const BeatHold atZero[] = {{0, 2, true}};
    const TempoSegments z = insertHolds(constant(120), atZero);
    EXPECT_NEAR(timeAtBeat(z, 0), 0, 1e-9);
    EXPECT_NEAR(timeAtBeat(z, 1), 2.5, 1e-9);
}

TEST(Tempo, HoldsKeepRampsAndSurviveHalfBeatBoundaries) {
    // A fermata inside a ramp: the ramp continues with the same slope on both sides.
    const TempoSegments ramp({{0, 8, 60, 120}, constantTail(8, 120)});
    const BeatHold inRamp[] = {{2, 1.0, false}};
    const TempoSegments held = insertHolds(ramp, inRamp);
    // The sliver charges its normal time at the tempo where it starts, so inside a ramp the hold is
    // exact to well under a microsecond rather than to rounding.
    EXPECT_NEAR(timeAtBeat(held, 8) - timeAtBeat(ramp, 8), 1.0, 1e-7);
    EXPECT_NEAR(tempoAtBeat(held, 6), tempoAtBeat(ramp, 6), 1e-9);

    // 7/8 counted in quarters ends at beat 3.5; a tempo change starts the next bar. A fermata on the
    // bar's fourth beat (index 3) would straddle the boundary; it must still delay the next bar fully.
    const TempoSegments sevenEight({{0, 3.5, 120, 120}, constantTail(3.5, 90)});
    const BeatHold lastBeat[] = {{3, 2.0, false}};
    const TempoSegments moved = insertHolds(sevenEight, lastBeat);
    EXPECT_NEAR(timeAtBeat(moved, 3.5) - timeAtBeat(sevenEight, 3.5), 2.0, 1e-9);
    EXPECT_NEAR(timeAtBeat(moved, 10) - timeAtBeat(sevenEight, 10), 2.0, 1e-9);
    EXPECT_EQ(moved.list().back().endBeat, INF);
}

} // namespace
} // namespace velvane
