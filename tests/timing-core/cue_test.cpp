#include "timing-core/cue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velvane {
namespace {

TempoEvent ev(double bar, double tempo, bool ramp = false, std::optional<double> beat = std::nullopt,
              std::optional<double> bend = std::nullopt) {
    return TempoEvent{bar, beat, tempo, ramp, bend};
}

const std::vector<TimeSignature> FOUR_FOUR{DEFAULT_TIME_SIGNATURE};

TEST(Cue, TempoEventNormalization) {
    // Only bar 5: 120 from beat 0 to bar 5, then that tempo. The inserted tempo is always 120.
    EXPECT_FALSE(sortedTempoEvents(TempoMap{{ev(1, 100), ev(2, 90, false, 1.4)}})[1].beat);
    const auto onlyFive = sortedTempoEvents(TempoMap{{ev(5, 90)}});
    ASSERT_EQ(onlyFive.size(), 2u);
    EXPECT_EQ(onlyFive[0], ev(1, 120));
    const TempoSegments seg = compileTempo(TempoMap{{ev(5, 90)}}, FOUR_FOUR, 4);
    EXPECT_DOUBLE_EQ(timeAtBeat(seg, 16), 8.0);
    EXPECT_DOUBLE_EQ(tempoAtBeat(seg, 17), 90);

    // Beat 3 and beat 1 of bar 3 both stay, ordered by beat; two beat-1 events collapse to the later.
    const auto bar3 = sortedTempoEvents(TempoMap{{ev(1, 100), ev(3, 80, false, 3.0), ev(3, 70), ev(3, 75)}});
    ASSERT_EQ(bar3.size(), 3u);
    EXPECT_EQ(bar3[1], ev(3, 75));
    EXPECT_EQ(bar3[2], ev(3, 80, false, 3.0));

    // Beat 1.4 reads as the downbeat, 2.6 as beat 3; bad entries go.
    const double nan = std::nan("");
    const auto beats =
        sortedTempoEvents(TempoMap{{ev(1, 100), ev(2, 90, false, 1.4), ev(2.4, 80, false, 2.6), ev(0, 70), ev(4, 0),
                                    ev(4, nan), ev(4, INFINITY), ev(nan, 60), ev(5, 60, true, std::nullopt, nan)}});
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[1], ev(2, 90));
    EXPECT_EQ(beats[2], ev(2, 80, false, 3.0));
    EXPECT_EQ(beats[3], ev(5, 60, true));
}

TEST(Cue, BentRampsAreCutIntoPieces) {
    struct Case {
        const char* name;
        double bend;
        int endBar;           // ramp from bar 1 in 4/4 (or 2 beats in 2/4 for the shortest)
        std::size_t segments; // including the tail
    };
    const Case cases[] = {
        {"nearly straight stays one segment", 0.5005, 3, 2},
        {"a slight bend is cut", 0.502, 3, 96 + 1},
        {"100 beats: 800 pieces", 0.8, 26, 800 + 1},
        {"600 beats: capped at 4096", 0.2, 151, 4096 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempoSegments seg =
            compileTempo(TempoMap{{ev(1, 100, true, std::nullopt, c.bend), ev(c.endBar, 140)}}, FOUR_FOUR, 4);
        EXPECT_EQ(seg.size(), c.segments);
        EXPECT_NEAR(tempoAtBeat(seg, (c.endBar - 1) * 4 - 1e-9), 140, 1e-3);
    }
    const TempoSegments two = compileTempo(TempoMap{{ev(1, 100, true, std::nullopt, 0.9), ev(2, 140)}}, {{1, 2, 4}}, 4);
    EXPECT_EQ(two.size(), 96u + 1);
    // A straight ramp into an equal tempo is one constant segment.
    const TempoSegments flat = compileTempo(TempoMap{{ev(1, 100, true), ev(3, 100)}}, FOUR_FOUR, 4);
    EXPECT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].startTempo, flat[0].endTempo);
}

TEST(Cue, DamagedTempoNeverReachesTheEngineBroken) {
    // A strong bend between far-apart tempos would dip below zero: every piece stays positive.
    const TempoSegments dip = compileTempo(TempoMap{{ev(1, 300, true, std::nullopt, -1.0), ev(9, 20)}}, FOUR_FOUR, 4);
    for (const TempoSegment& s : dip.list()) {
        EXPECT_GT(s.startTempo, 0);
        EXPECT_GT(s.endTempo, 0);
    }
    EXPECT_TRUE(std::isfinite(timeAtBeat(dip, 40)));
    // An event whose beat reaches past its bar lands after the next event: no negative segment.
    const TempoSegments disordered =
        compileTempo(TempoMap{{ev(1, 100), ev(2, 80, true, 12.0), ev(3, 140)}}, FOUR_FOUR, 4);
    EXPECT_TRUE(disordered.searchable());
    for (const TempoSegment& s : disordered.list()) EXPECT_GT(s.endBeat, s.startBeat);
    EXPECT_EQ(disordered[0].startBeat, 0);
    EXPECT_TRUE(std::isfinite(timeAtBeat(disordered, 30)));
}

TEST(Cue, HoldsCompileAndMerge) {
    const std::vector<Hold> holds{{2, 1, 1.0, std::nullopt},      {2, 1, 1.0, HoldKind::Fermata},
                                  {2, 1, 0.5, HoldKind::Caesura}, {0, 0, 0.25, std::nullopt},
                                  {-3, 2, 0.25, std::nullopt},    {3, 1, 0, std::nullopt}};
    const auto compiled = compileHolds(holds, FOUR_FOUR, 4);
    ASSERT_EQ(compiled.size(), 4u);
    EXPECT_EQ(compiled[0].beat, 4);
    EXPECT_EQ(compiled[0].seconds, 2.0); // two fermatas on one beat act as one of their sum
    EXPECT_FALSE(compiled[0].atOnset);
    EXPECT_TRUE(compiled[1].atOnset); // a caesura on the same beat stays separate
    EXPECT_EQ(compiled[2].beat, 0);   // bar 0, beat 0 counts as bar 1, beat 1
    EXPECT_EQ(compiled[3].beat, 1);   // bar -3 counts as bar 1

    Cue cue = defaultCue();
    cue.holds = {{1, 4, 2.0, std::nullopt}};
    const TempoSegments seg = compileCueTempo(cue);
    EXPECT_NEAR(timeAtBeat(seg, 4), 4.0, 1e-9); // bar 2 after a 2 s fermata on bar 1 beat 4 at 120
}

TEST(Cue, ClickSwitchesAndWarningBars) {
    Cue cue = defaultCue();
    EXPECT_TRUE(clickOnAtBar(cue, 1));
    cue.clickSwitches = std::vector<ClickSwitch>{{5, false}, {9, true}};
    for (int bar = 1; bar <= 12; ++bar) {
        SCOPED_TRACE(bar);
        EXPECT_EQ(clickOnAtBar(cue, bar), bar < 5 || bar >= 9);
        EXPECT_EQ(isWarningBar(cue, bar), bar == 8);
    }
}

TEST(Cue, HitTimesBridgeThroughFrames) {
    Cue cue = defaultCue();
    cue.rate = RateKey::R23_976;
    const HitPoint before = makeHit("a", Timecode{0, 59, 59, 23});
    EXPECT_EQ(hitRelFrames(cue, before), -1);
    EXPECT_DOUBLE_EQ(hitRelSeconds(cue, before), -1001.0 / 24000.0);
    const HitPoint h = makeHit("b", Timecode{1, 0, 1, 0}, "x", true, HitLock{2, 1});
    EXPECT_DOUBLE_EQ(hitRelSeconds(cue, h), 24 * 1001.0 / 24000.0);
    EXPECT_TRUE(h.important);
    EXPECT_FALSE(h.note);
}

} // namespace
} // namespace velvane
