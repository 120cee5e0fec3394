/*
 * Checks the stage's decisions apart from its widgets: count-in, tap tempo, rehearsal loop, hit
 * navigation, what the picture area shows, its heights, the readouts and how a followed master
 * moves the local transport. The functions get plain values or a CueStore and return a result, and
 * only the tap run carries state from one call to the next. Tests with a store rely on its
 * starting tempo, meter and first timecode, from which the expected seconds are worked out.
 */
#include "model/cue_store.h"
#include "ui/stage/stage_rules.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// 4/4 at quarter = 120 from 01:00:00:00 at 24 fps: bar b starts at 2(b - 1) s.
Timecode tcAt(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest frame for times from zero up: 3.5 s is
    // frame 84, or 3 s and 12 frames. Nothing carries into minutes, so keep the argument under 60
    // s.
    const auto frames = static_cast<std::int64_t>(seconds * 24 + 0.5);
    return Timecode{1, 0, frames / 24, frames % 24};
}

TEST(CountIn, OneFeltBarAtTheTempoNowWithTheBeatClamped) {
    struct Case {
        const char* name;
        double tempo;
        int num, den, beatUnit;
        int beats;
        double beatSec;
    };
    // The tempo counts beatUnit notes, and the felt beat is derived from it. An eighth at 240
    // lasts 0.25 s, so a dotted quarter lasts 0.75 s and 6/8 holds two. In 7/8 with a quarter at
    // 120, the eighth is half of 0.5 s and seven are counted.
    const Case cases[] = {
        {"6/8 at eighth = 240 counts two dotted quarters", 240, 6, 8, 8, 2, 0.75},
        {"4/4 at quarter = 30", 30, 4, 4, 4, 4, 2.0},
        {"4/4 at quarter = 600 is clamped to 150 ms", 600, 4, 4, 4, 4, 0.15},
        {"3/4 at quarter = 5 is clamped to 2.5 s", 5, 3, 4, 4, 3, 2.5},
        {"2/2 in a half-note cue at half = 60", 60, 2, 2, 2, 2, 1.0},
        {"7/8 in a quarter cue at quarter = 120 counts eighths", 120, 7, 8, 4, 7, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CountInPlan plan = countInPlan(c.tempo, c.num, c.den, c.beatUnit);
        EXPECT_EQ(plan.beats, c.beats);
        EXPECT_DOUBLE_EQ(plan.beatSec, c.beatSec);
    }
}

TEST(TapTempo, TheUpperMedianOfTheGapsFromThreeTapsOn) {
    TapRun run;
    // The arguments are the time of the tap and the playhead at that moment; only the playhead of
    // a run's first tap is kept, as the anchor.
    addTap(run, 10.0, 4.0);
    addTap(run, 10.5, 4.5);
    EXPECT_FALSE(tappedTempo(run.taps)) << "two taps show no tempo";
    addTap(run, 11.0, 5.0);
    ASSERT_TRUE(tappedTempo(run.taps));
    EXPECT_DOUBLE_EQ(*tappedTempo(run.taps), 120);
    EXPECT_DOUBLE_EQ(run.anchorSec, 4.0) << "the playhead when the run began";

    // Gaps 0.5, 0.6, 0.4, 0.6: sorted 0.4 0.5 0.6 0.6, element 2 (the upper median) is 0.6.
    EXPECT_DOUBLE_EQ(*tappedTempo({0, 0.5, 1.1, 1.5, 2.1}), 100);
    // Gaps of 0.1 s mean 600 a minute and gaps of 4 s mean 15, so the limits are 400 and 20. The
    // restart rules for such gaps belong to addTap and do not apply to a list passed in directly.
    EXPECT_DOUBLE_EQ(*tappedTempo({0, 0.1, 0.2}), 400) << "clamped";
    EXPECT_DOUBLE_EQ(*tappedTempo({0, 4, 8}), 20) << "clamped";

    addTap(run, 14.0, 9.0);
    EXPECT_EQ(run.taps, std::vector<double>{14.0}) << "a tap 3 s after the last restarts the run";
    EXPECT_DOUBLE_EQ(run.anchorSec, 9.0);
    addTap(run, 14.1, 9.1);
    EXPECT_EQ(run.taps, std::vector<double>{14.1}) << "a bounce under 0.15 s restarts too";

    // Twelve taps join the one already in the run. The list stops growing at MAX_TAPS and must
    // still end with the newest, 14.1 + 6 = 20.1.
    for (int i = 1; i <= 12; ++i) addTap(run, 14.1 + 0.5 * i, 0);
    EXPECT_EQ(run.taps.size(), MAX_TAPS);
    EXPECT_DOUBLE_EQ(run.taps.back(), 20.1);
}

TEST(RehearseSpan, TwoBarsBeforeThroughTheHitsBarWrappingBeforeADownbeat) {
    CueStore store;
    EXPECT_FALSE(rehearseSpan(store)) << "nothing selected";
    const std::string onBar2 = store.addHit(tcAt(2.0), "door");
    // 3.5 s is only 0.1 s before the usual wrap at 3.6, too close to hear the hit land, so this
    // one moves the end to 0.4 s before bar 4.
    const std::string lateInBar2 = store.addHit(tcAt(3.5), "");
    const std::string inBar6 = store.addHit(tcAt(10.0), "crash");

    store.selectHit(onBar2);
    auto span = rehearseSpan(store);
    ASSERT_TRUE(span);
    EXPECT_DOUBLE_EQ(span->start, 0) << "bar 1 minus 0.4 s, clamped";
    EXPECT_DOUBLE_EQ(span->end, 4 - REHEARSE_PRE) << "0.4 s before bar 3";
    EXPECT_EQ(span->label, "door");

    store.selectHit(lateInBar2);
    span = rehearseSpan(store);
    ASSERT_TRUE(span);
    EXPECT_DOUBLE_EQ(span->end, 6 - REHEARSE_PRE) << "a hit within 0.25 s of the wrap gets one more bar";
    EXPECT_EQ(span->label, "sync point");

    // Bar 6 starts at 10 s, so the loop covers bars 4 to 6, from 5.6 to 11.6 s. This is the case
    // where the start is not clamped.
    store.selectHit(inBar6);
    span = rehearseSpan(store);
    ASSERT_TRUE(span);
    EXPECT_DOUBLE_EQ(span->start, 6 - REHEARSE_PRE) << "bar 4's downbeat minus 0.4 s";
    EXPECT_DOUBLE_EQ(span->end, 12 - REHEARSE_PRE);
}

TEST(NeighbourHit, NextAndPreviousWrapAround) {
    // Left out of time order, so the answer has to come from relSeconds and not from the position
    // in the list: by time they run a, b, c.
    std::vector<HitReport> reports(3);
    reports[0].relSeconds = 5;
    reports[0].label = "b";
    reports[1].relSeconds = 1;
    reports[1].label = "a";
    reports[2].relSeconds = 9;
    reports[2].label = "c";
    struct Case {
        double playhead;
        int dir;
        const char* label;
    };
    // A hit within a small margin of the playhead counts as the current one and is passed over: at
    // 5.0005, previous gives a at 1 s and not b at 5 s. Without this, stepping back would stick on
    // the same hit.
    const Case cases[] = {{0, 1, "a"},  {1, 1, "b"},  {1.0005, 1, "b"}, {9, 1, "a"},      {20, 1, "a"},
                          {9, -1, "b"}, {1, -1, "c"}, {0, -1, "c"},     {5.0005, -1, "a"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.playhead) + " dir " + std::to_string(c.dir));
        const auto r = neighbourHit(reports, c.playhead, c.dir);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->label, c.label);
    }
    EXPECT_FALSE(neighbourHit({}, 3, 1));
}

TEST(PictureFace, TheFirstThatApplies) {
    struct Case {
        const char* name;
        PictureFaceInputs in;
        PictureFace face;
    };
    const std::string moved = "/footage/reel1.mov";
    // Order matters, since several conditions can hold at once. The missing file row and the valid
    // file row differ only in the third flag, which alone brings up the prompt there.
    const Case cases[] = {
        {"a picture", {true, false, false, moved, moved, false}, PictureFace::Picture},
        {"codec notice over the relink prompt", {false, true, false, moved, moved, false}, PictureFace::CodecNotice},
        {"missing file", {false, false, true, moved, moved, false}, PictureFace::Relink},
        {"a path never loaded (a bare name)",
         {false, false, false, std::string("reel1.mov"), {}, false},
         PictureFace::Relink},
        {"loading a valid file hides the prompt", {false, false, false, moved, moved, false}, PictureFace::LoadButton},
        {"fresh session", {false, false, false, {}, {}, true}, PictureFace::Welcome},
        {"no picture, not fresh", {false, false, false, {}, {}, false}, PictureFace::LoadButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureFace(c.in), c.face);
    }
    // A path with a folder counts in either the slash or the drive letter form, whatever the
    // platform; a bare file name does not.
    EXPECT_TRUE(isRealFilePath("/a/b.mov"));
    EXPECT_TRUE(isRealFilePath("C:\\cuts\\b.mov"));
    EXPECT_FALSE(isRealFilePath("b.mov"));
}

TEST(StageLayout, PictureHeightGripAndPickupNote) {
    // Without a height set by the user the picture shrinks with the window; a height that was set
    // is returned unchanged, even in a small window.
    EXPECT_DOUBLE_EQ(viewerHeight(std::nullopt, 860, true), 309);
    EXPECT_DOUBLE_EQ(viewerHeight(std::nullopt, 500, true), 200);
    EXPECT_DOUBLE_EQ(viewerHeight(std::nullopt, 400, false), 150);
    EXPECT_DOUBLE_EQ(viewerHeight(420.0, 500, true), 420) << "the user's height, exactly";
    EXPECT_DOUBLE_EQ(gripHeight(50, 860), 120);
    // Dragging is held between 120 and 80 % of the window: 0.8 * 860 = 688.
    EXPECT_DOUBLE_EQ(gripHeight(900, 860), 688);
    EXPECT_DOUBLE_EQ(gripHeight(300, 860), 300);
    // With the picture on bar 3, that bar is called 1, so the two before it become -1 and 0.
    EXPECT_EQ(pickupNote(3), "bars -1…0 play first (video waits), then picture at bar 1");
    EXPECT_EQ(pickupNote(1), "no pickup: picture starts at bar 1");
}

TEST(StageReadout, TimecodeFeetBarTempoAndMeter) {
    CueStore store;
    store.setMeterAtBar(1, 6, 8);
    store.setBeatUnit(8);
    store.setTempoEventAtBar(1, 312, false);
    store.seek(2.5);
    const StageReadout r = stageReadout(store);
    EXPECT_EQ(r.timecode, "01:00:02:12");
    // A foot holds 16 frames: 2.5 s at 24 fps is 60 frames, or 3 * 16 + 12.
    EXPECT_EQ(r.feetFrames, "3+12") << "60 frames from the first frame of picture";
    EXPECT_EQ(r.meter, "6/8");
    EXPECT_EQ(r.tempo, "♩.=104") << "6/8 at eighth = 312 is felt as dotted quarter = 104";
}

TEST(PictureFrameIndex, ThePlayingFrameHoldsTheTimeTheStoppedOneIsNamedByTheReadout) {
    const double fps = 24000.0 / 1001.0;
    for (std::int64_t n : {0, 1, 23, 24, 1000, 28775}) {
        SCOPED_TRACE(n);
        // n / fps * fps can land a hair below n, and cutting that off would name the frame before.
        // Playing rounds down with room for this error, while stopped rounds to the nearest, so n
        // + 0.6 becomes n + 1.
        EXPECT_EQ(pictureFrameIndex(n / fps, fps, true), n);
        EXPECT_EQ(pictureFrameIndex(n / fps, fps, false), n);
        EXPECT_EQ(pictureFrameIndex((n + 0.6) / fps, fps, true), n);
        EXPECT_EQ(pictureFrameIndex((n + 0.6) / fps, fps, false), n + 1);
    }
    EXPECT_EQ(pictureFrameIndex(-1, fps, true), 0);
}

} // namespace
} // namespace velvane

namespace velvane {
namespace {

TEST(FollowMirror, EachNewReportMovesTheLocalTransportAsTheMasterMoved) {
    using Move = FollowMirror::Move;
    struct Case {
        const char* name;
        FollowTarget report;
        // masterWasPlaying is the state before this report. It tells a master that has just
        // stopped, which stops the local transport, from one that was idle all along, which leaves
        // it running.
        bool masterWasPlaying, localPlaying, rehearsing;
        double playhead;
        Move move;
        double seconds;
        bool rehearseOff;
    };
    const double now = 50'000;
    // A report's age is added to its position: 12.5 s sent 200 ms ago means 12.7 now. A stamp 500
    // ms ahead of now would give -0.5, which is raised to 0.
    const Case cases[] = {
        {"master starts: start where it is now, 200 ms after its report",
         {true, 12.5, 1, now - 200},
         false,
         false,
         false,
         0,
         Move::StartAt,
         12.7,
         false},
        {"master starts near the top: never before zero",
         {true, 0, 1, now + 500},
         false,
         false,
         false,
         3,
         Move::StartAt,
         0,
         false},
        {"master plays, rehearsing: the loop goes, playback runs on",
         {true, 8, 2, now},
         true,
         true,
         true,
         8,
         Move::None,
         0,
         true},
        {"master stops while local plays: stop on its position",
         {false, 30.25, 3, now},
         true,
         true,
         false,
         30.4,
         Move::StopAt,
         30.25,
         false},
        {"master merely idle never stops local playing",
         {false, 30.25, 4, now},
         false,
         true,
         false,
         31,
         Move::None,
         0,
         false},
        {"both stopped, master scrubbed", {false, 40, 5, now}, false, false, false, 12, Move::SeekTo, 40, false},
        {"both stopped within 50 ms: nothing", {false, 12.04, 6, now}, false, false, false, 12, Move::None, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FollowMirror m =
            mirrorFollowReport(c.report, c.masterWasPlaying, c.localPlaying, c.rehearsing, c.playhead, now);
        EXPECT_EQ(m.move, c.move);
        // Without a move the seconds have no meaning, so the 0 in those rows is only a filler and
        // is not compared.
        if (c.move != Move::None) {
            EXPECT_NEAR(m.seconds, c.seconds, 1e-9);
        }
        EXPECT_EQ(m.rehearseOff, c.rehearseOff);
    }
}

} // namespace
} // namespace velvane
