// Conform to a recut and kept versions, through the store.
#include "fakes.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::StoreFixture;

// Starts from defaultCue, so a field not set here keeps its default. Hit ids are the cue name plus
// a running number, such as "b1" and "b2", which stay distinct across a project as long as the
// names differ. All hits share the label "h".
Cue cueAt(const std::string& name, Timecode start, std::vector<Timecode> hits) {
    Cue c = defaultCue();
    c.name = name;
    c.startTC = start;
    int i = 0;
    for (const Timecode& tc : hits) c.hits.push_back(makeHit(name + std::to_string(++i), tc, "h"));
    return c;
}

// The same three hits meet two cuts. With the cue starting at 01:02:00:00 and the cut at
// 01:01:00:00, the start and all hits lie at or after the cut, so the cue slides as a unit. With
// the start at 01:00:00:00 and the cut at 01:01:30:00, the hit at 01:01:00:00 stays and the two
// later ones move, which is why that text counts sync points and asks for a check.
TEST(Recut, OpenCueTexts) {
    struct Case {
        const char* name;
        Timecode start;
        std::int64_t delta;
        const char* text;
    };
    const std::vector<Case> cases{
        {"whole", {1, 2, 0, 0}, 48, "Whole cue slid +48 frames. Timing intact, nothing to re-solve"},
        {"cut through", {1, 0, 0, 0}, -1, "2 sync points moved \u22121 frame. Check their landings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        f.store.loadCue(cueAt("a", c.start, {{1, 1, 0, 0}, {1, 2, 10, 0}, {1, 3, 0, 0}}), std::nullopt);
        const std::string before = serializeProject(f.store.cue());
        const std::int64_t from = tcToFrames(Timecode{1, 1, 30, 0}, RateKey::R24);
        const std::int64_t fromWhole = tcToFrames(Timecode{1, 1, 0, 0}, RateKey::R24);
        EXPECT_EQ(f.store.recutRipple(c.start.mm == 2 ? fromWhole : from, c.delta, false), c.text);
        EXPECT_TRUE(f.store.dirty());
        f.store.undo();
        // A recut of the open cue alone is an ordinary recorded edit: one undo must give back the
        // start and the hits together.
        EXPECT_EQ(serializeProject(f.store.cue()), before);
    }
}

// The cut at 01:01:00:00 falls after all of cue "a" and before the starts of "b" and "c". Their 2
// + 1 hits give the 3 sync points in the text, and both cues count as slid whole.
TEST(Recut, AllCuesClearsHistory) {
    StoreFixture f;
    f.store.loadProject({cueAt("a", {1, 0, 0, 0}, {{1, 0, 10, 0}}),
                         cueAt("b", {1, 2, 0, 0}, {{1, 2, 5, 0}, {1, 2, 9, 0}}),
                         cueAt("c", {1, 4, 0, 0}, {{1, 4, 5, 0}})},
                        0, std::nullopt);
    // Puts one step into the history first; without it, the canUndo check at the end would pass
    // even if the recut cleared nothing.
    f.store.setToleranceFrames(1);
    const std::string text = f.store.recutRipple(tcToFrames(Timecode{1, 1, 0, 0}, RateKey::R24), 1, true);
    EXPECT_EQ(text, "Recut applied: 3 sync points in 2 cues moved +1 frame (2 slid whole, timing intact)");
    EXPECT_FALSE(f.store.canUndo());
}

// The new list has "h" one second later than the cue does, which counts as a move, and "new",
// which counts as an addition. The cue therefore ends with two hits, not three, and both changes
// share one undo step.
TEST(Respot, AppliesInOneStep) {
    StoreFixture f;
    f.store.loadCue(cueAt("a", {1, 0, 0, 0}, {{1, 0, 10, 0}}), std::nullopt);
    const RespotDiff diff =
        respotDiff(f.store.cue(), {{Timecode{1, 0, 11, 0}, "h"}, {Timecode{1, 0, 20, 0}, "new"}}, RateKey::R24);
    const RespotCounts counts = f.store.applyRespotDiff(diff, RespotOptions{true, false});
    EXPECT_EQ(counts.moved, 1);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(f.store.cue().hits.size(), 2u);
    EXPECT_EQ(f.store.undoDepth(), 1u);
}

TEST(ChangeList, MovesEveryCueAndUndoGivesTheProjectBack) {
    StoreFixture f;
    f.store.loadProject({cueAt("a", {1, 0, 0, 0}, {{1, 0, 10, 0}}), cueAt("b", {1, 2, 0, 0}, {{1, 2, 5, 0}})}, 0,
                        std::nullopt);
    const std::string before = f.store.serialize();
    const double at = tcToSeconds(Timecode{1, 1, 0, 0}, RateKey::R24);
    // Shifts are given in seconds of picture, not frames. Cue "a" falls under the first entry,
    // whose shift is 0, and cue "b" under the second, so b's hit goes from 01:02:05:00 to
    // 01:02:07:00.
    const int moved = f.store.applyChangeList({ChangeShift{0, 0, "a"}, ChangeShift{at, 2.0, "b"}});
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(f.store.cues()[1].hits[0].tc, (Timecode{1, 2, 7, 0}));
    // The whole cue lies after the change: its start moves with its picture, or every beat would land late.
    EXPECT_EQ(f.store.cues()[1].startTC, (Timecode{1, 2, 2, 0}));
    EXPECT_EQ(f.store.cues()[0].startTC, (Timecode{1, 0, 0, 0}));
    // The change list touches cues that are not open, so its undo step has to restore the project
    // and not just the open cue.
    f.store.undo();
    EXPECT_EQ(f.store.serialize(), before);
}

TEST(Recut, AShiftAcrossCuesMovesTheSamePictureTimeAtEveryRate) {
    StoreFixture f;
    Cue a = cueAt("a", {1, 0, 0, 0}, {{1, 0, 10, 0}});
    a.rate = RateKey::R23_976;
    Cue b = cueAt("b", {1, 2, 0, 0}, {{1, 2, 5, 0}});
    b.rate = RateKey::R25;
    // Starts at frame 2 because drop-frame skips the labels 00 and 01 at the top of each minute
    // not divisible by ten; 01:04:00;00 does not exist.
    Cue c = cueAt("c", {1, 4, 0, 2}, {{1, 4, 5, 0}});
    c.rate = RateKey::R29_97df;
    f.store.loadProject({a, b, c}, 0, std::nullopt);
    // Reads the store afresh at each call, so the same lambda serves before and after the ripple.
    // Seconds are compared because equal frame counts last differently at the three rates.
    const auto seconds = [&](std::size_t cue) {
        const Cue& k = f.store.cues()[cue];
        return std::pair{tcToSeconds(k.startTC, k.rate), tcToSeconds(k.hits[0].tc, k.rate)};
    };
    const auto before = std::vector{seconds(0), seconds(1), seconds(2)};
    // 12 frames at 23.976 from the first cue's start: 0.5005 s of picture for every cue.
    (void)f.store.recutRipple(tcToFrames(Timecode{1, 0, 0, 0}, RateKey::R23_976), 12, true);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A cue can only move by whole frames of its own rate, so half a frame of error is
        // allowed. At 25 fps, 0.5005 s is 12.51 frames; 13 frames last 0.52 s, which is 0.0195 s
        // off and inside the 0.02 s limit.
        const double frame = 1.0 / rateInfo(f.store.cues()[i].rate).fps;
        EXPECT_NEAR(seconds(i).first - before[i].first, 0.5005, frame / 2 + 1e-9);
        EXPECT_NEAR(seconds(i).second - before[i].second, 0.5005, frame / 2 + 1e-9);
    }
}

TEST(Versions, NamedKeptAndRestoredOneUndoAway) {
    StoreFixture f;
    f.store.loadProject({cueAt("a", {1, 0, 0, 0}, {}), cueAt("b", {1, 2, 0, 0}, {})}, 0, std::nullopt);
    f.store.saveVersion("first");
    // An empty name is replaced by "version" and the version's place in the list, named ones
    // included, so the third one saved becomes "version 3".
    f.store.saveVersion("");
    f.store.saveVersion("");
    EXPECT_EQ(f.store.versions()[2].name, "version 3");
    EXPECT_EQ(f.store.notice(), "Kept \u201cversion 3\u201d. Restore it any time from the Recut panel");
    EXPECT_FALSE(f.store.canUndo());

    for (int i = 0; i < 3; ++i) f.store.addCue();
    f.store.switchCue(3);
    const std::string before = f.store.serialize();
    EXPECT_TRUE(f.store.restoreVersion(0));
    EXPECT_EQ(f.store.cues().size(), 2u);
    // Cue 3 was open, but the restored version holds two cues, so the open index comes down to the
    // last valid one.
    EXPECT_EQ(f.store.activeIndex(), 1);
    EXPECT_EQ(f.store.notice(), "Restored \u201cfirst\u201d");
    // Restoring is a recorded step over the whole project: undo brings back all five cues,
    // although the restore changed their number.
    f.store.undo();
    EXPECT_EQ(f.store.serialize(), before);
    EXPECT_FALSE(f.store.restoreVersion(7));
}

} // namespace
} // namespace velvane
