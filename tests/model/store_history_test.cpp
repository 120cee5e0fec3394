/*
 * Drives a store through edits, undo and redo, and compares the open cue's serialized document
 * before and after, so a difference in any saved field shows. Recorded edits put down a step
 * themselves, while live calls change the cue without one and need beginHistory first if the
 * change is to be undoable. Steps belong to the open cue: switching cues drops them but leaves the
 * edits in place. The dirty flag is separate from history, since a project can be dirty with
 * nothing to undo.
 */
#include "fakes.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::StoreFixture;

// Covers the open cue alone; project details, versions and the other cues are outside this text.
std::string cueDoc(const CueStore& s) { return serializeProject(s.cue()); }

// Every recorded edit, undone, gives back the cue exactly as it was saved before; redone, as after.
TEST(StoreHistory, EveryKindOfEditRoundTripsThroughUndoAndRedo) {
    struct Case {
        const char* name;
        std::function<void(CueStore&)> edit;
    };
    // The lambdas look up hit ids when they run, because each case loads the example into a store
    // of its own. An id taken beforehand would tie the table to another store.
    const std::vector<Case> cases{
        {"rate", [](CueStore& s) { s.setRate(RateKey::R25); }},
        {"start",
         [](CueStore& s) {
             s.setStartTC(Timecode{1, 2, 3, 4});
         }},
        {"tolerance", [](CueStore& s) { s.setToleranceFrames(5); }},
        {"tempo event", [](CueStore& s) { s.setTempoEventAtBar(9, 96, true); }},
        {"ramp", [](CueStore& s) { s.setTempoRamp(3, 100, 11, 140); }},
        {"meter", [](CueStore& s) { s.setMeterAtBar(5, 3, 4); }},
        {"hold", [](CueStore& s) { s.addHold(4, 3, 1.5, HoldKind::Caesura); }},
        {"click", [](CueStore& s) { s.setClickFromBar(9, false); }},
        {"pin", [](CueStore& s) { s.togglePin(s.cue().hits[1].id); }},
        {"streamer",
         [](CueStore& s) { s.setHitStreamer(s.cue().hits[0].id, std::optional<int>(5), StreamerColor::Red); }},
        {"remove hit", [](CueStore& s) { s.removeHit(s.cue().hits[2].id); }},
        {"video start", [](CueStore& s) { s.setVideoStartBar(3); }},
        {"music lock", [](CueStore& s) { s.toggleMusicLock(); }},
        {"measure", [](CueStore& s) { s.editMeasure(6, 72, 5, 4); }},
        {"segment",
         [](CueStore& s) {
             s.applySegment(ApplySegmentOpts{5, 9, 100, std::nullopt, 3, 4});
         }},
        {"region",
         [](CueStore& s) {
             s.applyRegion(RegionFit{3, 7, 110, 4, 4, 130.0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        f.store.loadExample();
        const std::string before = cueDoc(f.store);
        c.edit(f.store);
        const std::string after = cueDoc(f.store);
        // Guards the round trip: an edit that changed nothing would pass the undo and redo checks
        // below without testing them.
        EXPECT_NE(before, after);
        EXPECT_TRUE(f.store.dirty());
        f.store.undo();
        EXPECT_EQ(cueDoc(f.store), before);
        f.store.redo();
        EXPECT_EQ(cueDoc(f.store), after);
    }
}

// The update leaves meters in the order 1, 9, 5. The tolerance edit then records the cue, and
// undoing it brings back all three meters sorted by start bar, so index 1 is bar 5. Code holding
// an index into the list from before an undo may therefore find another entry there.
TEST(StoreHistory, UndoGivesTheCueBackNormalisedAsItsDocumentReads) {
    StoreFixture f;
    f.store.update([](Cue& c) { c.timeSignatures = {{1, 4, 4}, {9, 3, 4}, {5, 2, 4}}; });
    f.store.setToleranceFrames(1);
    f.store.undo();
    ASSERT_EQ(f.store.cue().timeSignatures.size(), 3u);
    EXPECT_EQ(f.store.cue().timeSignatures[1].startBar, 5);
    EXPECT_EQ(f.store.cue().toleranceFrames, DEFAULT_TOLERANCE_FRAMES);
}

// History is capped at 60 steps and gives up its oldest when full. The edits set tolerances 1 to
// 61; sixty undos walk back from 61 to 1, and the step leading to the state before the first edit
// is gone.
TEST(StoreHistory, SixtyOneEditsKeepSixtySteps) {
    StoreFixture f;
    const std::string first = cueDoc(f.store);
    for (int i = 0; i < 61; ++i) f.store.setToleranceFrames(i + 1);
    EXPECT_EQ(f.store.undoDepth(), 60u);
    for (int i = 0; i < 60; ++i) f.store.undo();
    EXPECT_FALSE(f.store.canUndo());
    EXPECT_EQ(f.store.cue().toleranceFrames, 1); // the first edit can no longer be undone
    EXPECT_NE(cueDoc(f.store), first);
}

// Undo leaves tolerance 3 waiting for redo. A new edit starts from the restored state, and redoing
// the old one on top would bring back a cue that no longer follows from it.
TEST(StoreHistory, AnEditAfterUndoEmptiesRedo) {
    StoreFixture f;
    f.store.setToleranceFrames(3);
    f.store.undo();
    EXPECT_TRUE(f.store.canRedo());
    f.store.setToleranceFrames(4);
    EXPECT_FALSE(f.store.canRedo());
}

// The meter at bar 1 has to stay, as the bars after it need one to count by. The refused call
// still adds a step and marks the project dirty, so neither is proof that the cue changed.
TEST(StoreHistory, RefusedBarOneMeterRemovalStillRecordsAStep) {
    StoreFixture f;
    f.store.removeTimeSignature(0);
    EXPECT_TRUE(f.store.canUndo());
    EXPECT_TRUE(f.store.dirty());
    EXPECT_EQ(f.store.cue().timeSignatures.size(), 1u);
}

TEST(StoreHistory, SwitchingCuesLeavesNothingToUndo) {
    StoreFixture f;
    f.store.addCue();
    f.store.setToleranceFrames(3);
    f.store.switchCue(0);
    f.store.switchCue(1);
    EXPECT_FALSE(f.store.canUndo());
    // Only the steps are lost on the way to cue 0 and back; the edited value stays with its cue.
    EXPECT_EQ(f.store.cue().toleranceFrames, 3);
}

TEST(StoreHistory, ADragIsOneStepAndUndoRestoresItExactly) {
    StoreFixture f;
    f.store.loadExample();
    const std::string before = cueDoc(f.store);
    const std::string id = f.store.cue().hits[0].id;
    // Saves the cue once before the drag. The 180 live calls below add no steps, so this is the
    // single one, and undo goes straight back to the state before the first movement.
    f.store.beginHistory();
    for (int i = 0; i < 60; ++i) {
        // The remainder keeps the frame between 0 and 23, a valid range at 24 fps.
        f.store.liveSetHitTC(id, Timecode{1, 0, 10, i % 24});
        f.store.liveTuneTempoEventAtBar(1, 80 + i);
        f.store.liveBendTempoEventAtBar(1, 0.2 + i * 0.01);
    }
    EXPECT_EQ(f.store.undoDepth(), 1u);
    f.store.undo();
    EXPECT_EQ(cueDoc(f.store), before);
}

TEST(StoreHistory, TypingIsLiveAndDoesNotRecord) {
    StoreFixture f;
    f.store.setName("Chase");
    // An unknown id is ignored without adding a step, just like a live edit that finds its hit.
    f.store.setHitLabel("no such hit", "x");
    EXPECT_FALSE(f.store.canUndo());
    EXPECT_TRUE(f.store.dirty());
    EXPECT_EQ(f.store.cue().name, "Chase");
}

TEST(StoreHistory, LifecycleSetsAndClearsDirty) {
    StoreFixture f;
    EXPECT_FALSE(f.store.dirty());
    f.store.setProjectMeta(std::string("Film"), std::nullopt);
    EXPECT_TRUE(f.store.dirty());
    EXPECT_FALSE(f.store.canUndo());
    f.store.markSaved("film.velvane");
    EXPECT_FALSE(f.store.dirty());
    EXPECT_EQ(f.store.fileName(), "film.velvane");
    f.store.switchCue(0); // already open: ignored
    f.store.addCue();
    // Saves again after adding a cue, so that the switch is the one thing left that could set the
    // flag.
    f.store.markSaved("film.velvane");
    f.store.switchCue(0);
    EXPECT_FALSE(f.store.dirty()); // switching does not make the project dirty
    f.store.newProject();
    EXPECT_FALSE(f.store.dirty());
    EXPECT_EQ(f.store.fileName(), std::nullopt);
    EXPECT_EQ(f.store.cues().size(), 1u);
}

// The example, its copy, the project details and a kept version put something into each part of
// the file. The second store has to be given all of these; leaving out the details or versions
// would make its text shorter than the first.
TEST(StoreHistory, SerializeLoadsBackTheSameProject) {
    StoreFixture f;
    f.store.loadExample();
    f.store.duplicateCue();
    f.store.setProjectMeta(std::string("Film"), std::string("Composer"));
    f.store.saveVersion("");
    const std::string text = f.store.serialize();
    ProjectRead read = deserializeProjectFile(text);
    ASSERT_TRUE(read.project);
    StoreFixture g;
    g.store.loadProject(read.project->cues, read.project->activeCue, std::string("x.velvane"), read.project->meta,
                        read.project->versions);
    EXPECT_EQ(g.store.serialize(), text);
}

} // namespace
} // namespace velvane
