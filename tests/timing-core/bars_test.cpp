/*
 * Checks the arithmetic that turns a list of meter changes into beat positions and back.
 * Normalization brings raw entries into bar order with one entry per bar and a meter at bar 1.
 * Downbeat lookup, its inverse and the beat grid are then held against each other over one mixed
 * list. Indices start at 0 on bar 1 and count in the given beat unit, so the same meter spans
 * different numbers of beats.
 */
#include "timing-core/bars.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

const std::vector<TimeSignature> MIXED{{1, 4, 4}, {3, 7, 8}, {5, 3, 4}};

TEST(Bars, NormalizationDropsClampsAndReplaces) {
    // Bar 0 is dropped and 4/4 fills in at bar 1. Bar 2.5 rounds to 3, with its meter limited to
    // 99 over 1. Of the two entries at bar 2, the later one wins.
    const auto norm = normalizeTimeSignatures({{0, 3, 4}, {2.5, 1000000000, 0.3}, {2, 5, 8}, {2, 6, 8}});
    const std::vector<TimeSignature> expected{{1, 4, 4}, {2, 6, 8}, {3, 99, 1}};
    EXPECT_EQ(norm, expected);

    EXPECT_EQ(normalizeTimeSignatures({}), std::vector<TimeSignature>{DEFAULT_TIME_SIGNATURE});
    EXPECT_EQ(normalizeTimeSignatures({{1, 0, 4}}), std::vector<TimeSignature>{DEFAULT_TIME_SIGNATURE});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN and negative values discard the entry, unlike the small positive 0.3 above, which was
    // raised to 1.
    EXPECT_EQ(normalizeTimeSignatures({{nan, 3, 4}, {1, nan, 4}, {1, 3, -4}}),
              std::vector<TimeSignature>{DEFAULT_TIME_SIGNATURE});
    const auto late = normalizeTimeSignatures({{3, 3, 4}});
    EXPECT_EQ(late, (std::vector<TimeSignature>{{1, 4, 4}, {3, 3, 4}}));
    // The later entry for a bar wins whatever the order of bars.
    EXPECT_EQ(normalizeTimeSignatures({{4, 2, 4}, {1, 3, 4}, {4, 5, 4}}),
              (std::vector<TimeSignature>{{1, 3, 4}, {4, 5, 4}}));
}

TEST(Bars, MixedMeterTable) {
    struct Case {
        int bar;
        double downbeat;
        double bpb;
    };
    // A 7/8 bar is 3.5 quarters, so bar 4 starts at 8 + 3.5 = 11.5. Bar 0 extends the first meter
    // backwards to -4.
    const Case cases[] = {{0, -4, 4}, {1, 0, 4}, {2, 4, 4}, {3, 8, 3.5}, {4, 11.5, 3.5}, {5, 15, 3}, {6, 18, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        EXPECT_DOUBLE_EQ(downbeatBeatIndex(c.bar, MIXED, 4), c.downbeat);
        EXPECT_DOUBLE_EQ(beatsPerBar(timeSignatureAtBar(MIXED, c.bar), 4), c.bpb);
        const BarBeat bb = beatIndexToBarBeat(c.downbeat, MIXED, 4);
        EXPECT_EQ(bb.bar, c.bar);
        EXPECT_DOUBLE_EQ(bb.beat, 1);
    }
    const auto grid = enumerateBeats(6, MIXED, 4);
    std::vector<double> indices;
    for (const auto& b : grid) indices.push_back(b.beatIndex);
    // Beat 4 of a 7/8 bar is only half a beat long, hence the step from 11 to 11.5. The last bar
    // adds just its downbeat, 18.
    const std::vector<double> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11.5, 12.5, 13.5, 14.5, 15, 16, 17, 18};
    EXPECT_EQ(indices, expected);
    EXPECT_EQ(grid[11].bar, 3);
    EXPECT_EQ(grid[11].beat, 4);
    EXPECT_TRUE(grid[12].isDownbeat);
    EXPECT_EQ(grid.back().bar, 6);

    struct Pos {
        double index;
        int bar;
        double beat;
    };
    // Index -5 is one beat before bar 0 at -4, so it is beat 4 of bar -1.
    for (const Pos& p : {Pos{12, 4, 1.5}, Pos{15, 5, 1}, Pos{7.5, 2, 4.5}, Pos{-2, 0, 3}, Pos{-5, -1, 4}}) {
        SCOPED_TRACE(p.index);
        const BarBeat bb = beatIndexToBarBeat(p.index, MIXED, 4);
        EXPECT_EQ(bb.bar, p.bar);
        EXPECT_DOUBLE_EQ(bb.beat, p.beat);
    }
}

TEST(Bars, BeatUnitDecidesBeatsPerBar) {
    EXPECT_DOUBLE_EQ(beatsPerBar({1, 6, 8}, 8), 6);
    EXPECT_DOUBLE_EQ(beatsPerBar({1, 6, 8}, 4), 3);
    EXPECT_DOUBLE_EQ(downbeatBeatIndex(1, {{1, 5, 4}, {7, 3, 8}}, 4), 0);
    EXPECT_DOUBLE_EQ(downbeatBeatIndex(0, {{1, 5, 4}}, 4), -5);
    // Within one meter, downbeats come from the closed form, not a walk.
    EXPECT_DOUBLE_EQ(downbeatBeatIndex(1000001, {{1, 3, 4}}, 4), 3000000);
}

TEST(Bars, GridEdges) {
    EXPECT_TRUE(enumerateBeats(0, {}, 4).empty());
    const auto one = enumerateBeats(1, {}, 4);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].bar, 1);
    EXPECT_EQ(one[0].beat, 1);
    EXPECT_EQ(one[0].beatIndex, 0);
    EXPECT_TRUE(one[0].isDownbeat);
}

TEST(Bars, FormatBarBeat) {
    EXPECT_EQ(formatBarBeat({17, 1, 4}), "17:1");
    // Fractional beats print with two decimals, whole ones with none.
    EXPECT_EQ(formatBarBeat({4, 1.5, 4}), "4:1.50");
    EXPECT_EQ(formatBarBeat({4, 2.5, 4}), "4:2.50");
    EXPECT_EQ(formatBarBeat({4, 3, 4}), "4:3");
    EXPECT_EQ(formatBarBeat({-1, 2, 4}), "-1:2");
}

} // namespace
} // namespace velvane
