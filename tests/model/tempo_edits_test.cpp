// Tempo, meter, holds, click switches, applying suggestions and taking a score's structure over.
#include "fakes.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::StoreFixture;
using testing::tcAt;

// Bars are cut to whole numbers and beats are left out, so two events inside bar 5 would show up
// as 5 twice.
std::vector<int> eventBars(const Cue& c) {
    std::vector<int> bars;
    for (const TempoEvent& e : c.tempo.events) bars.push_back(static_cast<int>(e.startBar));
    return bars;
}

std::vector<int> meterBars(const Cue& c) {
    std::vector<int> bars;
    for (const TimeSignature& s : c.timeSignatures) bars.push_back(static_cast<int>(s.startBar));
    return bars;
}

TEST(ApplySegment, TheSolvedTempoOwnsItsSpan) {
    StoreFixture f;
    f.store.update([](Cue& c) {
        // The cue already has an event at bar 1, so these four are added behind it, and the lists
        // below begin with 1.
        for (int bar : {5, 7, 9, 12}) c.tempo.events.push_back(TempoEvent{double(bar), std::nullopt, 90, false, {}});
        c.timeSignatures = {{1, 4, 4}, {7, 3, 4}, {9, 5, 4}};
    });
    f.store.applySegment(ApplySegmentOpts{5, 9, 100, std::nullopt, 4, 4});
    // The events at 5, 7 and 9 give way to a single one at 5, so the end bar counts as part of the
    // span for tempos. Bar 12 lies beyond it and stays.
    EXPECT_EQ(eventBars(f.store.cue()), (std::vector<int>{1, 5, 12}));
    EXPECT_EQ(f.store.cue().tempo.events[1].tempo, 100);
    // Meters treat the end bar the other way round: the 3/4 at 7 is gone, but a change still
    // stands at 9.
    EXPECT_EQ(meterBars(f.store.cue()), (std::vector<int>{1, 5, 9}));
}

TEST(ApplySegment, SixEightFromBarOneKeepsThePhysicalSpeed) {
    StoreFixture f;
    const std::string id = f.store.addHit(tcAt(f.store.cue(), 8.0), "door");
    f.store.update([](Cue& c) { c.tempo.events.push_back(TempoEvent{9, std::nullopt, 100, false, {}}); });
    f.store.selectHit(id);
    const double before = f.store.timeAtBar(12);
    f.store.applySegment(ApplySegmentOpts{1, 5, 120, std::nullopt, 6, 8});
    EXPECT_EQ(f.store.cue().beatUnit, 8);
    // The cue now counts eighths, so the 120 passed in as quarters is stored as 240. Leaving the
    // number at 120 would halve the speed.
    EXPECT_EQ(f.store.cue().tempo.events[0].tempo, 240);
    // Applying a segment pins the selected hit to the downbeat of the segment's end bar, here bar
    // 5.
    EXPECT_EQ(f.store.cue().hits[0].lock, (HitLock{5, 1}));
    // The event after the stretch is re-expressed in eighths as well: it keeps its speed.
    EXPECT_EQ(f.store.cue().tempo.events[1].tempo, 200);
    EXPECT_NEAR(f.store.timeAtBar(2), 1.5, 1e-9); // a 6/8 bar of eighths at 240 lasts 1.5 s
    EXPECT_NE(before, f.store.timeAtBar(12));
}

TEST(ApplySegment, PreviewIsExactlyWhatIsApplied) {
    StoreFixture f;
    f.store.loadExample();
    f.store.selectHit(f.store.cue().hits[1].id);
    const ApplySegmentOpts opts{5, 8, 101, 130.0, std::nullopt, std::nullopt};
    // The preview has to be computed before applySegment, because both must start from the same
    // unedited cue.
    const Cue preview = f.store.previewOf(opts);
    f.store.setPreviewCue(preview);
    f.store.applySegment(opts);
    Cue applied = f.store.cue();
    // Locks are cleared on both sides because applying may pin the selected hit. Everything else
    // in the two cues must then match exactly.
    for (HitPoint& h : applied.hits) h.lock.reset();
    Cue expected = preview;
    for (HitPoint& h : expected.hits) h.lock.reset();
    EXPECT_EQ(applied, expected);
    // The preview set above is dropped by applying, so it can't linger over the edited cue.
    EXPECT_FALSE(f.store.previewCue());
}

TEST(ApplySegment, AManualSettingLeavesThePinAlone) {
    StoreFixture f;
    f.store.loadExample();
    f.store.selectHit(f.store.cue().hits[1].id);
    ApplySegmentOpts opts{5, 5, 97, std::nullopt, std::nullopt, std::nullopt};
    // The same kind of call pins the selected hit when this flag is left unset, as the 6/8 test
    // shows.
    opts.manual = true;
    f.store.applySegment(opts);
    EXPECT_FALSE(f.store.cue().hits[1].lock);
}

TEST(ApplyRegion, RemovesTheMeterAtItsLastBarAndSolidifiesOutside) {
    StoreFixture f;
    f.store.loadExample();
    f.store.update([](Cue& c) { c.timeSignatures = {{1, 4, 4}, {7, 3, 4}, {20, 2, 4}}; });
    // Taken before the edit, since the report afterwards is worked out on the new map.
    const double impactBefore = f.store.report().reports.back().relSeconds;
    f.store.toggleHitSelection(f.store.cue().hits[0].id);
    f.store.toggleHitSelection(f.store.cue().hits[1].id);
    f.store.applyRegion(RegionFit{3, 7, 110, 4, 4, std::nullopt});
    // Here the 3/4 at the end bar 7 goes too, where applySegment keeps a meter change on its end
    // bar. The 2/4 at 20 is outside and stays.
    EXPECT_EQ(meterBars(f.store.cue()), (std::vector<int>{1, 3, 20}));
    EXPECT_TRUE(f.store.selectedHitIds().empty());
    // Outside the region the map is the solidified one: constant from each sync point's downbeat.
    const std::vector<int> bars = eventBars(f.store.cue());
    ASSERT_EQ(bars.size(), 5u); // bar 1, the region, and the three sync points after it
    EXPECT_EQ(bars[1], 3);
    EXPECT_GT(bars[2], 7);
    EXPECT_EQ(f.store.cue().tempo.events[1].tempo, 110);
    for (const TempoEvent& e : f.store.cue().tempo.events) EXPECT_FALSE(e.ramp);
    EXPECT_NEAR(f.store.report().reports.back().relSeconds, impactBefore, 1e-9); // hits never move
}

TEST(Solidify, KeepsEverySyncPointsDownbeat) {
    StoreFixture f;
    f.store.loadExample();
    std::vector<double> before;
    // The downbeat times are copied out first, because solidifying replaces the map they are read
    // from.
    for (const HitReport& r : f.store.report().reports) before.push_back(r.nearestDownbeat.timeSec);
    f.store.beginHistory();
    f.store.solidifyTempo();
    for (const TempoEvent& e : f.store.cue().tempo.events) EXPECT_FALSE(e.ramp);
    // Reports are matched by index, so this also relies on solidifying leaving the hits and their
    // order alone.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(f.store.report().reports[i].nearestDownbeat.timeSec, before[i], 1e-6);
}

TEST(TempoEvents, UpsertRemoveRampBendAndTune) {
    StoreFixture f;
    f.store.setTempoEventAtBar(5, 90, false);
    f.store.setTempoEventAtBar(5, 95, true, 3);
    f.store.setTempoEventAtBar(5, 100, false);
    // An event is identified by bar and beat together. The third call overwrites the 90 on bar 5's
    // downbeat, while the 95 on beat 3 stays separate, which with bar 1 makes three.
    ASSERT_EQ(f.store.cue().tempo.events.size(), 3u);
    EXPECT_EQ(f.store.cue().tempo.events[1].tempo, 100);
    EXPECT_EQ(f.store.cue().tempo.events[2].beat, 3);
    const std::size_t steps = f.store.undoDepth();
    f.store.removeTempoEventAtBar(1);
    // Bar 1's event can't be removed, and the refused call must not leave an empty undo step
    // either.
    EXPECT_EQ(f.store.undoDepth(), steps);
    f.store.removeTempoEventAtBar(5);
    // Removal works on the whole bar: the downbeat event and the one on beat 3 both go, taking the
    // count from three to one.
    EXPECT_EQ(f.store.cue().tempo.events.size(), 1u);

    f.store.setTempoRamp(3, 100, 3, 140); // at least one bar long
    // Start and end were both given as bar 3, so the end is moved to bar 4.
    EXPECT_EQ(eventBars(f.store.cue()), (std::vector<int>{1, 3, 4}));
    f.store.liveBendTempoEventAtBar(3, 2.7);
    // A bend of 2.7 is limited to 2.
    EXPECT_EQ(f.store.cue().tempo.events[1].bend, 2);
    f.store.liveBendTempoEventAtBar(3, 0.505);
    // 0.5 is the straight line, and 0.505 is close enough to it that the bend is removed instead
    // of stored.
    EXPECT_FALSE(f.store.cue().tempo.events[1].bend);
    f.store.liveTuneTempoEventAtBar(3, 900);
    // 900 is held to the upper limit of 400, and tuning the tempo leaves the ramp flag as it was.
    EXPECT_EQ(f.store.cue().tempo.events[1].tempo, 400);
    EXPECT_TRUE(f.store.cue().tempo.events[1].ramp);
}

TEST(TempoEvents, StairStepCoalescesIntoOneRamp) {
    StoreFixture f;
    f.store.update([](Cue& c) {
        for (int i = 0; i < 4; ++i)
            c.tempo.events.push_back(TempoEvent{double(5 + i), std::nullopt, 100.0 + 5 * i, false, {}});
    });
    const std::size_t steps = f.store.undoDepth();
    f.store.applyRampOver(5, 30);
    // Bar 30 has no event, and the call changes nothing, so no undo step is recorded.
    EXPECT_EQ(f.store.undoDepth(), steps);
    f.store.applyRampOver(5, 8);
    // The steps are 100, 105, 110 and 115 at bars 5 to 8. The inner two disappear, the first
    // becomes the ramp's start and the last stays as its target of 100 + 5 * 3 = 115.
    EXPECT_EQ(eventBars(f.store.cue()), (std::vector<int>{1, 5, 8}));
    EXPECT_TRUE(f.store.cue().tempo.events[1].ramp);
    EXPECT_EQ(f.store.cue().tempo.events[2].tempo, 115);
}

TEST(Meters, EditingAPickupBarKeepsBarTwosTimecode) {
    StoreFixture f;
    // With the picture starting at bar 2, bar 1 lies before it and can change length without
    // moving the picture.
    f.store.update([](Cue& c) { c.videoStartBar = 2; });
    // Bar 2's absolute frame is the cue's start plus its offset at 24 frames a second, here 2 s or
    // 48 frames.
    const std::int64_t bar2Frame = cueStartFrames(f.store.cue()) + std::llround(f.store.timeAtBar(2) * 24);
    f.store.editMeasure(1, 60, 4, 4);
    EXPECT_NEAR(f.store.timeAtBar(2), 4.0, 1e-9); // bar 1 is 2 s longer
    EXPECT_EQ(formatTC(f.store.cue().startTC, RateKey::R24), "00:59:58:00");
    // Bar 1 now lasts 4 s, so the start moves back 48 frames while the offset grows from 48 to 96.
    // The sum is unchanged.
    EXPECT_EQ(cueStartFrames(f.store.cue()) + std::llround(f.store.timeAtBar(2) * 24), bar2Frame);
    EXPECT_EQ(f.store.cue().tempo.events.size(), 2u); // bar 2 keeps the old 120
    EXPECT_EQ(f.store.cue().tempo.events[1].tempo, 120);
}

TEST(Meters, SetAtBarAndReplaceByIndex) {
    StoreFixture f;
    f.store.setMeterAtBar(5, 3, 4);
    f.store.setMeterAtBar(1, 6, 8);
    EXPECT_EQ(f.store.cue().beatUnit, 8);
    // Unlike applySegment, this does not convert the tempo: 120 now counts eighths, which is the
    // speed of 60 quarters.
    EXPECT_EQ(f.store.cue().tempo.events[0].tempo, 120); // numbers unchanged
    // The first argument is a position in the list, not a bar: entry 1 is the change at bar 5.
    f.store.setTimeSignature(1, TimeSignature{5, 7, 8});
    EXPECT_EQ(f.store.cue().timeSignatures[1].numerator, 7);
    f.store.removeTimeSignature(1);
    EXPECT_EQ(f.store.cue().timeSignatures.size(), 1u);
}

TEST(Holds, ReplacedAtTheSamePlaceAndNeverTooShort) {
    StoreFixture f;
    f.store.addHold(3, 2, 1.0);
    // The second hold has another kind, yet it replaces the first because only bar and beat
    // decide. Its 0.05 s is raised to the minimum of 0.1 s.
    f.store.addHold(3, 2, 0.05, HoldKind::Caesura);
    ASSERT_EQ(f.store.cue().holds.size(), 1u);
    EXPECT_EQ(f.store.cue().holds[0].seconds, 0.1);
    EXPECT_EQ(f.store.cue().holds[0].kind, HoldKind::Caesura);
    EXPECT_EQ(f.store.holdsAtBar(3).size(), 1u);
    EXPECT_NEAR(f.store.holdSecondsBetween(0, 100), 0.1, 1e-12);
    f.store.removeHold(3, 2);
    EXPECT_TRUE(f.store.cue().holds.empty());
}

TEST(Click, SwitchesThatNoLongerChangeTheStateDisappear) {
    StoreFixture f;
    f.store.setClickFromBar(9, false);
    EXPECT_EQ(f.store.notice(), "Free (conducted) from bar 9. Click off");
    f.store.setClickFromBar(13, true);
    EXPECT_EQ(f.store.notice(), "Click returns at bar 13. Warning clicks the bar before");
    EXPECT_EQ(f.store.cue().clickSwitches->size(), 2u);
    // The click is already on before bar 9, so a switch to on there is redundant, and so is the
    // one at 13 after it. The optional is then reset, not left holding an empty list.
    f.store.setClickFromBar(9, true);
    EXPECT_FALSE(f.store.cue().clickSwitches);
}

TEST(ImportStructure, TheScoreKeepsASolvedRampAndItsBend) {
    StoreFixture f;
    f.store.update([](Cue& c) {
        c.tempo.events = {TempoEvent{1, std::nullopt, 88.2, true, 0.3},
                          TempoEvent{17, std::nullopt, 158.95, false, {}}};
    });
    ScoreStructure score;
    // The score's tempos differ from the cue's by 0.2 and 0.05 and carry no ramp. Differences this
    // small count as the same tempo, so the cue's finer values win.
    score.tempoEvents = {TempoEvent{1, std::nullopt, 88, false, {}}, TempoEvent{17, std::nullopt, 159, false, {}}};
    score.timeSignatures = {{1, 4, 4}};
    (void)f.store.importStructure(score);
    const auto& ev = f.store.cue().tempo.events;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_TRUE(ev[0].ramp);
    EXPECT_EQ(ev[0].tempo, 88.2);
    EXPECT_EQ(ev[0].bend, 0.3);
    EXPECT_EQ(ev[1].tempo, 158.95);
    EXPECT_EQ(f.store.cue().lastSynced->tempoEvents, score.tempoEvents); // as read, before the merge

    // The outer tempos still match the cue's ramp, which shows that agreeing endpoints alone don't
    // preserve it. Inserting at index 1 keeps the events in bar order.
    score.tempoEvents.insert(score.tempoEvents.begin() + 1, TempoEvent{9, std::nullopt, 120, false, {}});
    (void)f.store.importStructure(score);
    EXPECT_EQ(f.store.cue().tempo.events, score.tempoEvents); // a step between flattens it
}

TEST(ImportStructure, TheCueIsRestatedInTheScoresBeatUnit) {
    // A 6/8 cue counted in eighths, with a solved rit. and a hold; the score is read in quarters.
    StoreFixture f;
    f.store.update([](Cue& c) {
        c.beatUnit = 8;
        c.timeSignatures = {{1, 6, 8}};
        c.tempo.events = {TempoEvent{1, std::nullopt, 240.4, true, {}}, TempoEvent{9, std::nullopt, 180, false, {}}};
        c.holds = {Hold{5, 4, 1.5, std::nullopt}};
    });
    ScoreStructure score;
    score.beatUnit = 4;
    score.timeSignatures = {{1, 6, 8}};
    score.tempoEvents = {TempoEvent{1, std::nullopt, 120, false, {}}, TempoEvent{9, std::nullopt, 90, false, {}}};
    (void)f.store.importStructure(score);
    const auto& ev = f.store.cue().tempo.events;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_TRUE(ev[0].ramp); // the solved ramp matches the score once both count quarters
    // 240.4 eighths are 120.2 quarters. The solved fraction survives, where taking the score's
    // number would give 120.
    EXPECT_DOUBLE_EQ(ev[0].tempo, 120.2);
    EXPECT_DOUBLE_EQ(ev[1].tempo, 90);
    EXPECT_EQ(f.store.cue().beatUnit, 4);
    // Beat 4 is three eighths after the downbeat, or 1.5 quarters, which makes it beat 2.5.
    EXPECT_DOUBLE_EQ(f.store.cue().holds[0].beat, 2.5); // the fourth eighth is halfway through beat 2

    // A score without tempos keeps the cue's, at the same speed.
    StoreFixture g;
    g.store.update([](Cue& c) {
        c.beatUnit = 8;
        c.tempo.events = {TempoEvent{1, std::nullopt, 240, false, {}}};
    });
    ScoreStructure meterOnly;
    meterOnly.beatUnit = 4;
    meterOnly.timeSignatures = {{1, 6, 8}};
    (void)g.store.importStructure(meterOnly);
    EXPECT_DOUBLE_EQ(g.store.cue().tempo.events.front().tempo, 120);
}

TEST(ImportStructure, RehearsalMarksPinTheOnlyHitOfThatName) {
    StoreFixture f;
    f.store.addHit(Timecode{1, 0, 8, 0}, " Door ");
    f.store.addHit(Timecode{1, 0, 12, 0}, "glass");
    f.store.addHit(Timecode{1, 0, 14, 0}, "Glass");
    ScoreStructure score;
    // "door" lands on bar 5 (8 s at ♩=120); the score puts it at bar 6.
    score.marks = {{6, "door"}, {7, "GLASS"}, {9, "  "}};
    const std::vector<std::string> pins = f.store.importStructure(score);
    ASSERT_EQ(pins.size(), 1u);
    // The message shows the hit's own capitals without the surrounding blanks, although the mark
    // was written "door".
    EXPECT_EQ(pins[0], "\u201cDoor\u201d \u2192 bar 6");
    EXPECT_EQ(f.store.cue().hits[0].lock, (HitLock{6, 1}));
    // Two hits share the name once case is ignored, so the mark at bar 7 is ambiguous and neither
    // is pinned.
    EXPECT_FALSE(f.store.cue().hits[1].lock);
    EXPECT_TRUE(f.store.importStructure(score).empty()); // already pinned there
}

TEST(ImportStructure, AMarkOnTheBarAHitAlreadyLandsOnPinsNothing) {
    StoreFixture f;
    f.store.addHit(Timecode{1, 0, 8, 0}, "door"); // bar 5's downbeat at ♩=120
    ScoreStructure score;
    score.marks = {{5, "door"}};
    // 8 s is 16 beats of half a second, or four 4/4 bars. The mark agrees with where the hit
    // falls, so a pin would add nothing.
    EXPECT_TRUE(f.store.importStructure(score).empty());
    EXPECT_FALSE(f.store.cue().hits[0].lock);
}

} // namespace
} // namespace velvane
