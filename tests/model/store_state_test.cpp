// Queries, navigation, selection, notices, observers and preferences.
#include "fakes.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::FakePreferences;
using testing::FakeTimer;
using testing::StoreFixture;

// Each of the four segments is a stretch that lands on a hit, so their number equals the number of
// hits. Loading the example counts as opening a project, not as an edit, which is why it is not
// dirty.
TEST(StoreQueries, ExampleCueHitsSitWhereTheChaseNeedsThem) {
    StoreFixture f;
    f.store.loadExample();
    EXPECT_EQ(f.store.notice(), "Loaded example cue");
    EXPECT_FALSE(f.store.dirty());
    const std::vector<std::string> want{"01:00:09:23", "01:00:16:09", "01:00:25:18", "01:00:32:00"};
    ASSERT_EQ(f.store.cue().hits.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(formatTC(f.store.cue().hits[i].tc, RateKey::R24), want[i]);
    EXPECT_EQ(f.store.cue().hits[0].id, "id-2"); // impact was made first
    EXPECT_EQ(f.store.segments().size(), 4u);
}

// The bar where the picture starts is shown as 1: display bar = bar - start bar + 1. With the
// start at 3, bar 1 reads 1 - 3 + 1 = -1 and bar 2 reads 0, so zero is a real number in this
// count. actualBar goes the other way, 1 + 3 - 1 = 3.
TEST(StoreQueries, DisplayBarsCountFromThePicture) {
    StoreFixture f;
    f.store.update([](Cue& c) { c.videoStartBar = 3; });
    EXPECT_EQ(f.store.displayBar(1), -1);
    EXPECT_EQ(f.store.displayBar(2), 0);
    EXPECT_EQ(f.store.displayBar(3), 1);
    EXPECT_EQ(f.store.actualBar(1), 3);
}

TEST(StoreQueries, TimeAndBarConvertBothWays) {
    StoreFixture f; // 4/4 at 120: a bar is 2 s
    for (int bar : {1, 2, 5, 17}) {
        SCOPED_TRACE(bar);
        // Bars count from 1, so bar 17 starts at 16 × 2 = 32 s.
        EXPECT_DOUBLE_EQ(f.store.timeAtBar(bar), (bar - 1) * 2.0);
        // Half a second past the downbeat is well inside the bar, so rounding at the bar line
        // cannot decide the answer.
        EXPECT_EQ(f.store.barAtTime(f.store.timeAtBar(bar) + 0.5).bar, bar);
    }
    // Bars before the first are held at 0 s instead of giving a negative time.
    EXPECT_DOUBLE_EQ(f.store.timeAtBar(-4), 0);
    EXPECT_EQ(formatTC(f.store.tcAtSec(1.5), RateKey::R24), "01:00:01:12");
}

// Beat and bar steps land 1 ms past the grid line. Exactly on it, rounding could place the
// playhead just before the beat and show the end of the previous one. Frame mode has no such
// margin: 1.02 s is 24.48 frames at 24 fps and snaps to frame 24, exactly 1.0 s.
TEST(StoreQueries, ScrubStepsOnTheGrid) {
    StoreFixture f; // beats every 0.5 s
    f.store.setScrubMode(ScrubMode::Beat);
    f.store.seek(0.001);
    f.store.stepScrub(+1);
    EXPECT_NEAR(f.store.playheadSec(), 0.501, 1e-9);
    EXPECT_EQ(f.store.playheadPos().bar, 1);
    EXPECT_NEAR(f.store.playheadPos().beat, 2, 0.01); // reads 1:2, not 1:1.99
    f.store.stepScrub(-1);
    EXPECT_EQ(f.store.playheadSec(), 0); // the first beat goes back to 0, not 0.001
    f.store.setScrubMode(ScrubMode::Bar);
    f.store.stepScrub(+1);
    EXPECT_NEAR(f.store.playheadSec(), 2.001, 1e-9);
    EXPECT_NEAR(f.store.snapTime(2.9), 2.001, 1e-9);
    f.store.setScrubMode(ScrubMode::Frame);
    EXPECT_NEAR(f.store.snapTime(1.02), 1.0, 1e-9);
    f.store.seek(-3);
    EXPECT_EQ(f.store.playheadSec(), 0);
}

TEST(StoreQueries, LoopRegionAndFollowReports) {
    StoreFixture f;
    // A loop of 0.2 s is too short and is dropped, leaving no region. In the next call a start
    // before 0 is moved to 0 and the end is kept.
    f.store.setLoopRegion(LoopRegion{1, 1.2});
    EXPECT_FALSE(f.store.loopRegion());
    f.store.setLoopRegion(LoopRegion{-1, 2});
    EXPECT_EQ(f.store.loopRegion(), (LoopRegion{0, 2}));

    f.store.setFollowReport(true, 3, 7, 1000);
    // Carries the same number 7 as the report before, so it is ignored even though its last
    // argument is later, and the target goes on playing. After resetFollowSeq that number counts
    // as new, and the third report gets through.
    f.store.setFollowReport(false, 4, 7, 1100);
    EXPECT_TRUE(f.store.followTarget()->playing);
    f.store.resetFollowSeq();
    f.store.setFollowReport(false, 4, 7, 1200);
    EXPECT_FALSE(f.store.followTarget()->playing);
}

// Two hits are needed to bound a region. Removing one of them takes the target away at once, so
// callers must ask again after an edit instead of holding on to the result.
TEST(StoreQueries, RegionTargetNeedsTwoLiveHits) {
    StoreFixture f;
    f.store.loadExample();
    const std::string a = f.store.cue().hits[1].id, b = f.store.cue().hits[2].id;
    f.store.toggleHitSelection(a);
    EXPECT_FALSE(f.store.regionTarget());
    f.store.toggleHitSelection(b);
    ASSERT_TRUE(f.store.regionTarget());
    EXPECT_EQ(f.store.regionTarget()->hitSecs.size(), 2u);
    f.store.removeHit(b);
    EXPECT_FALSE(f.store.regionTarget());
}

// Stretch and hit line up in time order: counting from zero, stretch 2 ends on the third hit.
TEST(StoreQueries, SelectingAHitSelectsTheStretchLandingOnIt) {
    StoreFixture f;
    f.store.loadExample();
    f.store.selectHit(f.store.cue().hits[2].id); // glass: the third stretch in time order
    EXPECT_EQ(f.store.selectedSegmentIndex(), 2);
    EXPECT_EQ(f.store.selectedSegment()->toLabel, "glass");
}

TEST(StoreQueries, ScoreNotesStretchTheGridPastTheLastHit) {
    StoreFixture f;
    f.store.addHit(Timecode{1, 0, 5, 0}, "early");
    EXPECT_LT(f.store.report().grid.maxBar, 20);
    // The last note ends inside bar 120 (4/4): the grid reaches bar 122.
    ScoreNote first, last;
    first.durBeats = 1;
    last.bar = 120;
    last.offBeats = 1;
    // The note starts one beat into bar 120 and lasts one beat, so it ends two beats in. At 120
    // that is 1.0 s after the downbeat, which is the score end checked below.
    last.durBeats = 1;
    f.store.setScoreNotes(std::vector<ScoreNote>{first, last});
    EXPECT_DOUBLE_EQ(f.store.scoreEndSec(), f.store.timeAtBar(120) + 1.0);
    EXPECT_EQ(f.store.report().grid.maxBar, 122);
    // The longer grid adds bars but no hit reports; there is still one for the one hit.
    EXPECT_EQ(f.store.report().reports.size(), 1u);
}

// A score must follow its cue, not its index. Three cues exist after the duplicate, and just the
// first has a score. Removing index 1 moves the last cue down into that place, where it must still
// have none. Notes and XML are held and cleared together.
TEST(StoreQueries, AScoreBelongsToTheCueItWasReadInto) {
    StoreFixture f;
    ScoreNote note;
    note.bar = 3;
    note.durBeats = 1;
    f.store.setScoreNotes(std::vector<ScoreNote>{note});
    f.store.setScoreXml(std::string("<score-partwise/>"));
    f.store.addCue();
    EXPECT_FALSE(f.store.scoreNotes()) << "the new cue has no score";
    EXPECT_FALSE(f.store.scoreXml());
    f.store.duplicateCue();
    f.store.switchCue(0);
    ASSERT_TRUE(f.store.scoreNotes());
    EXPECT_EQ(f.store.scoreNotes()->front().bar, 3);
    EXPECT_TRUE(f.store.scoreXml());
    f.store.removeCue(1);
    f.store.switchCue(1);
    EXPECT_FALSE(f.store.scoreNotes()) << "removing a cue shifts no score onto its neighbour";
    f.store.switchCue(0);
    EXPECT_TRUE(f.store.scoreNotes());
    f.store.newProject();
    EXPECT_FALSE(f.store.scoreNotes()) << "nothing of the last project stays on screen";
    EXPECT_FALSE(f.store.scoreXml());
}

TEST(StoreQueries, DurationFromEndTimecodeOrLastDownbeat) {
    StoreFixture f;
    f.store.setEndTC(Timecode{1, 0, 30, 12});
    // The cue starts at 01:00:00:00, so this end gives 30 s plus 12 frames at 24 fps, or 30.5 s.
    // With no end timecode the last downbeat of the grid takes over.
    EXPECT_DOUBLE_EQ(f.store.cueDurationSec(), 30.5);
    f.store.setEndTC(std::nullopt);
    EXPECT_DOUBLE_EQ(f.store.cueDurationSec(), f.store.report().grid.downbeatTimes.back());
}

TEST(StoreNotices, ANewerNoticeReplacesAndRestartsTheTimer) {
    StoreFixture f;
    f.store.flash("one");
    EXPECT_EQ(f.timer.delayMs, DEFAULT_NOTICE_MS);
    f.store.flash("two", 8000);
    EXPECT_EQ(f.store.notice(), "two");
    EXPECT_EQ(f.timer.delayMs, 8000);
    // One firing clears the notice now on screen, which is the second; the first must not leave a
    // timer running that would cut it short.
    f.timer.fire();
    EXPECT_FALSE(f.store.notice());
}

TEST(StoreObservers, OneNotificationPerOperationNamingWhatChanged) {
    StoreFixture f;
    std::vector<ChangeSet> heard;
    const int token = f.store.subscribe([&](ChangeSet c) { heard.push_back(c); });
    // The changes inside one operation are gathered into a single change set, so an observer does
    // not see the new hit before it is selected.
    f.store.markAtPlayhead("door"); // adds a hit, selects it: one operation
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].has(ChangeGroup::Project));
    EXPECT_TRUE(heard[0].has(ChangeGroup::Selection));
    EXPECT_FALSE(heard[0].has(ChangeGroup::Preferences));
    f.store.seek(3);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].has(ChangeGroup::Playhead));
    EXPECT_FALSE(heard[1].has(ChangeGroup::Project));
    f.store.unsubscribe(token);
    f.store.seek(4);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(f.store.selectedHitId(), f.store.cue().hits[0].id);
}

TEST(StorePreferences, ReadOnceWithDefaultsAndStoredBySetters) {
    FakePreferences prefs;
    // The values have to be in place before the store is built, as it reads them in its
    // constructor. It is given a pointer to prefs, so prefs is declared first and outlives it.
    prefs.values = {{"vl:filmH", "300"},     {"vl:uiScale", "auto"},  {"vl:viewerH", "null"}, {"vl:showWave", "0"},
                    {"vl:curveSnap", "dec"}, {"vl:workSplit", "nan"}, {"vl:rollH", "100"}};
    CueStore store(StorePlatform{&prefs, nullptr, {}});
    // Values are checked on reading: 300 comes down to the limit of 120, and "nan" for the split
    // gives way to the default 0.5. A key that is absent, such as the one for showNotes, also
    // leaves the default.
    EXPECT_EQ(store.prefs().filmH, 120);
    EXPECT_TRUE(store.prefs().uiScale.automatic);
    EXPECT_FALSE(store.prefs().viewerH);
    EXPECT_FALSE(store.prefs().showWave);
    EXPECT_TRUE(store.prefs().showNotes);
    EXPECT_EQ(store.prefs().curveSnap, CurveSnap::Dec);
    EXPECT_EQ(store.prefs().workSplit, 0.5);
    EXPECT_EQ(store.prefs().rollH, 100);
    EXPECT_DOUBLE_EQ(store.snapCurveTempo(97.46), 97.5);

    store.setFilmH(40.6);
    store.setWorkSplit(0.9);
    store.setViewerH(412.4);
    store.setShowFilm(true);
    store.setClickSinkId(std::string("dev-2"));
    store.setClickSinkId(std::nullopt);
    // Setters store the adjusted value and not the argument: 40.6 is rounded to 41, and a split of
    // 0.9 is held at 0.75.
    EXPECT_EQ(prefs.values["vl:filmH"], "41");
    EXPECT_EQ(prefs.values["vl:workSplit"], "0.75");
    EXPECT_EQ(prefs.values["vl:viewerH"], "412");
    EXPECT_EQ(prefs.values["vl:showFilm"], "1");
    // An empty sink removes the key altogether, unlike viewerH, whose empty value is written as
    // "null".
    EXPECT_EQ(prefs.values.count("vl:clickSink"), 0u);
    store.resetLayout();
    EXPECT_EQ(prefs.values["vl:uiScale"], "1");
    EXPECT_EQ(prefs.values["vl:viewerH"], "null");
    EXPECT_EQ(prefs.values["vl:rollH"], "88");
    // resetLayout leaves the film height alone, so 41 survives while scale, viewer and roll
    // heights go back.
    EXPECT_EQ(store.prefs().filmH, 41);
    EXPECT_FALSE(store.dirty());
    EXPECT_FALSE(store.canUndo());
}

// With broken storage the stored 80 is not used, but setting 90 still works for the running store.
// A store built with no platform at all also starts from the defaults.
TEST(StorePreferences, BrokenStorageLeavesDefaultsSilently) {
    FakePreferences prefs;
    prefs.values = {{"vl:filmH", "80"}};
    prefs.broken = true;
    CueStore store(StorePlatform{&prefs, nullptr, {}});
    EXPECT_EQ(store.prefs(), DisplayPrefs{});
    store.setFilmH(90);
    EXPECT_EQ(store.prefs().filmH, 90);
    CueStore none;
    EXPECT_EQ(none.prefs(), DisplayPrefs{});
}

} // namespace
} // namespace velvane
