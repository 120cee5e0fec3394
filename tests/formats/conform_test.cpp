/*
 * Checks how a cue follows a picture change: shifting from an edit point by a number of frames,
 * comparing its hits with a freshly spotted list, and turning two event lists into time shifts.
 * cueAt builds the cues at 24 fps and frames turns timecodes into frame counts, so expected values
 * can be worked out by hand. rippleCue and applyRespot change the cue they are given, so values
 * from before must be read, or a copy made, first.
 */
#include "formats/conform.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// Ids run h1, h2 and so on in the order listed; the respot test relies on this when it expects h3
// for "gone".
Cue cueAt(const Timecode& start, std::vector<std::pair<Timecode, std::string>> hits) {
    Cue cue = defaultCue();
    cue.rate = RateKey::R24;
    cue.startTC = start;
    int n = 0;
    for (auto& [tc, label] : hits) cue.hits.push_back(makeHit("h" + std::to_string(++n), tc, label));
    return cue;
}

std::int64_t frames(const Timecode& tc) { return tcToFrames(tc, RateKey::R24); }

TEST(Conform, WholeCueSlidesAndKeepsItsTiming) {
    Cue cue = cueAt({1, 2, 0, 0}, {{{1, 2, 4, 12}, "door"}, {{1, 2, 9, 0}, "gun"}});
    const RipplePreview preview = ripplePreview(cue, frames({1, 1, 0, 0}));
    EXPECT_EQ(preview.affected, 2);
    EXPECT_TRUE(preview.wholeCue);
    // Read before the shift, because rippleCue rewrites the start and the hits; both move by 48
    // frames (2 s), so their difference stays.
    const double before = hitRelSeconds(cue, cue.hits[0]);
    const RippleResult r = rippleCue(cue, frames({1, 1, 0, 0}), 48);
    EXPECT_TRUE(r.wholeCue);
    EXPECT_EQ(r.shifted, 2);
    EXPECT_EQ(cue.startTC, (Timecode{1, 2, 2, 0}));
    EXPECT_EQ(cue.hits[1].tc, (Timecode{1, 2, 11, 0}));
    EXPECT_DOUBLE_EQ(hitRelSeconds(cue, cue.hits[0]), before); // the bar:beat landing is unchanged
}

TEST(Conform, EditPointInsideTheCueMovesOnlyLaterHits) {
    Cue cue = cueAt({1, 0, 0, 0}, {{{1, 0, 2, 0}, "a"}, {{1, 0, 6, 0}, "b"}, {{1, 0, 8, 0}, "c"}});
    // The edit at 5 s lies after the cue's start, so the start stays and the hits at 6 and 8 s
    // move 24 frames (1 s) earlier.
    const RippleResult r = rippleCue(cue, frames({1, 0, 5, 0}), -24);
    EXPECT_FALSE(r.wholeCue);
    EXPECT_EQ(r.shifted, 2);
    EXPECT_EQ(cue.startTC, (Timecode{1, 0, 0, 0}));
    EXPECT_EQ(cue.hits[0].tc, (Timecode{1, 0, 2, 0}));
    EXPECT_EQ(cue.hits[1].tc, (Timecode{1, 0, 5, 0}));
    // Never below frame 0.
    Cue early = cueAt({0, 0, 0, 10}, {{{0, 0, 0, 12}, "x"}});
    (void)rippleCue(early, 0, -100);
    // From frames 10 and 12, a shift of -100 would give -90 and -88; each stops at 0, so the
    // two-frame gap is not kept.
    EXPECT_EQ(early.startTC, (Timecode{0, 0, 0, 0}));
    EXPECT_EQ(early.hits[0].tc, (Timecode{0, 0, 0, 0}));
}

TEST(Conform, RespotDiffMatchesByName) {
    const Cue cue = cueAt({1, 0, 0, 0}, {{{1, 0, 2, 0}, " Door "},
                                         {{1, 0, 3, 0}, "kiss"},
                                         {{1, 0, 4, 0}, "gone"},
                                         {{1, 0, 5, 0}, ""},
                                         {{1, 0, 6, 0}, "crash"}});
    const std::vector<SpottedHit> fresh{{{1, 0, 2, 6}, "door"},  {{1, 0, 3, 0}, "KISS"},  {{1, 0, 7, 0}, ""},
                                        {{1, 0, 8, 0}, "crash"}, {{1, 0, 9, 0}, "crash"}, {{1, 0, 10, 0}, "new"}};
    const RespotDiff d = respotDiff(cue, fresh, RateKey::R24);
    ASSERT_EQ(d.moved.size(), 1u);
    EXPECT_EQ(d.moved[0].id, "h1");
    EXPECT_EQ(d.moved[0].deltaFrames, 6);
    EXPECT_EQ(d.unchanged, 1);
    ASSERT_EQ(d.added.size(), 2u);
    EXPECT_EQ(d.added[0].label, ""); // unnamed entries are always offered as new
    EXPECT_EQ(d.added[1].label, "new");
    ASSERT_EQ(d.missing.size(), 1u); // the unnamed hit is never missing; the ambiguous one is set aside
    EXPECT_EQ(d.missing[0].id, "h3");
    // One "crash" in the cue faces two in the fresh list, so no pair can be chosen and it counts
    // as neither moved, added nor missing.
    EXPECT_EQ(d.ambiguous, std::vector<std::string>{"crash"});

    Cue applied = cue;
    int next = 0;
    const RespotCounts c =
        applyRespot(applied, d, RespotOptions{true, true}, [&] { return "n" + std::to_string(++next); });
    EXPECT_EQ(c.moved, 1);
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.removed, 1);
    // Five hits, plus two added, minus one removed.
    EXPECT_EQ(applied.hits.size(), 6u);
    EXPECT_EQ(applied.hits[0].tc, (Timecode{1, 0, 2, 6}));
    EXPECT_EQ(applied.hits.back().id, "n2");
}

TEST(Conform, ChangeListPairsByNameThenPosition) {
    const std::vector<ChangeEvent> oldEvents{{10, "A"}, {20, "B"}, {30, "C"}};
    const std::vector<ChangeEvent> newEvents{{11, "A"}, {25, "C"}, {40, "D"}};
    const auto shifts = changeListShifts(oldEvents, newEvents);
    ASSERT_EQ(shifts.size(), 3u);
    EXPECT_EQ(shifts[0].label, "A");
    EXPECT_DOUBLE_EQ(shifts[0].deltaSec, 1);
    EXPECT_DOUBLE_EQ(shifts[1].deltaSec, 5);  // B pairs with the second new event, C
    EXPECT_DOUBLE_EQ(shifts[2].deltaSec, 10); // C's namesake is taken: D, same position
    const auto unnamed = changeListShifts({{5, ""}, {1, " "}}, {{6, "x"}});
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0].label, "event 1");

    struct Case {
        double t;
        double shift;
    };
    // The shifts start at old times 10, 20 and 30 and each holds until the next: 19.9 still gets
    // 1, 20 already gets 5. A time before the first event takes the first shift.
    for (const Case& c : {Case{0, 1}, Case{10, 1}, Case{19.9, 1}, Case{20, 5}, Case{35, 10}}) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(shiftForTime(shifts, c.t), c.shift);
    }
    EXPECT_EQ(shiftForTime({}, 12), 0);
}

} // namespace
} // namespace velvane
