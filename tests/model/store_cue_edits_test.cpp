// The cue's setup, its sync points, picture and music placement, and the cue list.
#include "fakes.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::StoreFixture;
using testing::tcAt;

// A new cue takes rate and tolerance from the open cue and its number from the size of the list.
// Three cues exist when the last one is added, so it is "Cue 4" even though it sits at index 2,
// right after the open cue at index 1.
TEST(StoreCueList, AddingACueOpensItRightAfterTheOpenOne) {
    StoreFixture f;
    f.store.setRate(RateKey::R25);
    f.store.addCue();
    f.store.addCue();
    f.store.switchCue(1);
    f.store.setToleranceFrames(1);
    f.store.addCue();
    EXPECT_EQ(f.store.activeIndex(), 2);
    EXPECT_EQ(f.store.cue().name, "Cue 4");
    EXPECT_EQ(f.store.cue().rate, RateKey::R25);
    EXPECT_EQ(f.store.cue().toleranceFrames, 1);
    // The tolerance edit did record a step, but it belonged to the cue that was open then; opening
    // the new cue drops it.
    EXPECT_FALSE(f.store.canUndo());
}

TEST(StoreCueList, RemovingCuesKeepsTheOpenOneAndItsHistory) {
    StoreFixture f;
    f.store.setName("A");
    f.store.addCue();
    f.store.setName("B");
    f.store.addCue();
    f.store.setName("C");
    // Gives C a step to keep. setName would not do, as typing a name records nothing.
    f.store.setToleranceFrames(4);
    f.store.removeCue(0);
    EXPECT_EQ(f.store.cue().name, "C");
    // C stays open, but its index falls from 2 to 1 because a cue before it went. Removing an
    // earlier cue must adjust the index without reopening the cue, or the history would be lost.
    EXPECT_EQ(f.store.activeIndex(), 1);
    EXPECT_TRUE(f.store.canUndo());
    f.store.removeCue(1); // the open last cue
    EXPECT_EQ(f.store.cue().name, "B");
    EXPECT_FALSE(f.store.canUndo());
    // B is the last cue by now, so this call is refused as well as the next one. The list never
    // becomes empty here, which keeps an open cue for the store to work on.
    f.store.removeCue(0);
    f.store.removeCue(0); // the only cue stays
    EXPECT_EQ(f.store.cues().size(), 1u);
}

// The copied hits compare equal, ids included, so an id identifies a hit only within its cue. A
// lookup across the whole project would find two matches.
TEST(StoreCueList, ADuplicateKeepsHitIds) {
    StoreFixture f;
    f.store.loadExample();
    f.store.duplicateCue();
    EXPECT_EQ(f.store.cue().name, "Reel 1 / Chase copy");
    EXPECT_EQ(f.store.cues()[0].hits, f.store.cues()[1].hits);
    EXPECT_TRUE(f.store.dirty());
}

TEST(StoreCueSetup, ToleranceNeverNegative) {
    StoreFixture f;
    f.store.setToleranceFrames(-3);
    EXPECT_EQ(f.store.cue().toleranceFrames, 0);
}

// A bar lasts 2 s, so moving the picture from bar 1 to bar 3 adds 4 s to each hit: 1 becomes 5 and
// 10 becomes 14.
TEST(StoreHits, VideoStartBarSlidesHitsWithThePicture) {
    StoreFixture f; // 4/4 at 120
    f.store.addHit(tcAt(f.store.cue(), 1.0), "early");
    f.store.addHit(tcAt(f.store.cue(), 10.0), "late");
    f.store.setVideoStartBar(3);
    EXPECT_EQ(f.store.cue().hits[0].tc, tcAt(f.store.cue(), 5.0));
    EXPECT_EQ(f.store.cue().hits[1].tc, tcAt(f.store.cue(), 14.0));
    // Puts the early hit closer to the start than the 4 s about to be taken off. 1 - 4 would be -3
    // s, so it is held at 0, while the late hit makes the full move from 14 to 10.
    f.store.update([](Cue& c) { c.hits[0].tc = tcAt(c, 1.0); });
    f.store.setVideoStartBar(1);
    EXPECT_EQ(f.store.cue().hits[0].tc, tcAt(f.store.cue(), 0.0)); // stops at bar 1
    EXPECT_EQ(f.store.cue().hits[1].tc, tcAt(f.store.cue(), 10.0));
}

// Locking rewrites the same start as a bar plus a remainder. At 2 s a bar, 9.5 s holds four full
// bars (8 s) and 1.5 s more, hence bar 5 with offset 1.5. Unlocking folds it back into bar 1 with
// offset 9.5, so the music does not shift either way.
TEST(StoreHits, MusicLockKeepsTheStart) {
    StoreFixture f;
    f.store.update([](Cue& c) {
        c.musicLocked = false;
        c.musicStartBar = 1;
        c.musicOffsetSec = 9.5;
    });
    f.store.toggleMusicLock();
    EXPECT_TRUE(f.store.cue().musicLocked);
    EXPECT_EQ(f.store.cue().musicStartBar, 5);
    EXPECT_DOUBLE_EQ(f.store.cue().musicOffsetSec, 1.5);
    f.store.toggleMusicLock();
    EXPECT_EQ(f.store.cue().musicStartBar, 1);
    EXPECT_DOUBLE_EQ(f.store.cue().musicOffsetSec, 9.5);
    // Choosing a start bar gives a whole bar and clears the offset, so the 9.5 s left from before
    // does not carry over.
    f.store.setMusicStartBar(3.4);
    EXPECT_EQ(f.store.cue().musicStartBar, 3);
    EXPECT_EQ(f.store.cue().musicOffsetSec, 0);
}

TEST(StoreHits, StreamerColourWhiteIsNotStored) {
    StoreFixture f;
    const std::string id = f.store.addHit(Timecode{1, 0, 4, 0});
    f.store.setHitStreamer(id, std::nullopt, StreamerColor::Red);
    EXPECT_EQ(f.store.cue().hits[0].streamerColor, StreamerColor::Red);
    f.store.setHitStreamer(id, std::optional<int>(4), StreamerColor::White);
    // White is represented by an empty colour field, so choosing it erases the stored red; code
    // reading the field has to take empty as white.
    EXPECT_FALSE(f.store.cue().hits[0].streamerColor);
    EXPECT_EQ(f.store.cue().hits[0].streamerFeet, 4);
    // An empty optional<int> is a value in its own right here: it clears the 4 feet set by the
    // call before.
    f.store.setHitStreamer(id, std::optional<int>(), std::nullopt);
    EXPECT_FALSE(f.store.cue().hits[0].streamerFeet);
}

TEST(StoreHits, SpottingTextAddsOneStepOrNothing) {
    StoreFixture f;
    // Text without a timecode adds nothing and must not leave an empty step behind.
    EXPECT_EQ(f.store.addHitsFromText("nothing here\nat all"), 0);
    EXPECT_FALSE(f.store.canUndo());
    EXPECT_EQ(f.store.addHitsFromText("01:00:05:00 door\n01:00:07:12 glass\n"), 2);
    EXPECT_EQ(f.store.undoDepth(), 1u);
    EXPECT_EQ(f.store.cue().hits[1].label, "glass");
    // An editor's marker file pasted or dropped the same way gives its markers.
    const std::string xmeml = "<xmeml version=\"4\"><sequence><rate><timebase>24</timebase></rate><marker><name>slam"
                              "</name><in>48</in></marker></sequence></xmeml>";
    EXPECT_EQ(f.store.addHitsFromText(xmeml), 1);
    EXPECT_EQ(f.store.undoDepth(), 2u);
    // The marker lies earlier in time than the two hits before it, yet takes index 2. Hits added
    // from text go to the end, so their index says nothing about time order.
    EXPECT_EQ(f.store.cue().hits[2].label, "slam");
    EXPECT_EQ(f.store.cue().hits[2].tc, (Timecode{0, 0, 2, 0})); // two seconds at the cue's 25 fps
    EXPECT_EQ(f.store.addHitsFromText("<fcpxml version=\"1.9\"><library/></fcpxml>"), 0);
}

// The three kinds of call differ on an id that matches no hit: updateHit still records a step, the
// toggles record nothing, and the live call does not even mark the project dirty.
TEST(StoreHits, UnknownIdsFollowTheirRecordingRules) {
    StoreFixture f;
    f.store.updateHit("nope", HitFields{});
    EXPECT_EQ(f.store.undoDepth(), 1u);
    f.store.toggleImportant("nope");
    f.store.togglePin("nope");
    EXPECT_EQ(f.store.undoDepth(), 1u);
    // Clears the dirty flag raised by the earlier updateHit, so that the last check sees the live
    // call alone.
    f.store.markSaved("a.velvane");
    f.store.liveSetHitTC("nope", Timecode{});
    EXPECT_FALSE(f.store.dirty());
}

// At 2 s a bar, 8.3 s lies between the downbeats of bar 5 (8 s) and bar 6 (10 s). Bar 5 is nearer,
// so the lock is bar 5, beat 1; a second toggle removes it.
TEST(StoreHits, PinToggleUsesTheNearestDownbeat) {
    StoreFixture f;
    const std::string id = f.store.addHit(tcAt(f.store.cue(), 8.3));
    f.store.togglePin(id);
    EXPECT_EQ(f.store.cue().hits[0].lock, (HitLock{5, 1}));
    f.store.togglePin(id);
    EXPECT_FALSE(f.store.cue().hits[0].lock);
}

} // namespace
} // namespace velvane
