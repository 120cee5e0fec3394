/*
 * Plays whole pointer gestures against a store: a press through beginGesture, some moves, then
 * finish or cancel. What the press lands on decides the gesture, so the same calls drag a barline,
 * slide a hit, select or scrub. The tests share a cue whose bars last 2 s, which lets expected
 * times be read off the bar numbers. Undo depth and the serialized cue show that each gesture is
 * one step and can be taken back whole.
 */
#include "model/cue_store.h"
#include "timing-core/project_file.h"
#include "ui/timeline/timeline_gestures.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// 4/4 at quarter = 120 from 01:00:00:00 at 24 fps: bar b starts at 2(b - 1) s.
Timecode tcAt(double seconds) {
    // Adding half a frame before the cut rounds to the nearest frame: 17.25 s is frame 414, or 17
    // s and 6 frames. The seconds field takes the whole count, so the argument must stay from 0 to
    // under 60 s.
    const auto frames = static_cast<std::int64_t>(seconds * 24 + 0.5);
    return Timecode{1, 0, frames / 24, frames % 24};
}

TimelineFrame frameOf(double maxTime, double zoom = 1, double start = 0) {
    TimelineFrame f;
    f.width = 1044; // an inner width of 1000 px
    f.maxTime = maxTime;
    f.contentEnd = maxTime;
    f.view.zoom = zoom;
    f.view.viewStart = start;
    return f;
}

std::string cueText(const CueStore& s) { return serializeProject(s.cue()); }

TEST(TimelineGestures, ABarlinePulledOntoAHitPivotsOnThePreviousSyncBar) {
    CueStore store;
    store.addHit(tcAt(4.0), "door");    // on bar 3's downbeat: a sync bar
    store.addHit(tcAt(17.25), "crash"); // nearest downbeat bar 10
    const TimelineFrame f = frameOf(40);
    // Bar 9 starts at 16 s, and the frame shows 25 px per second.
    const double barNine = f.xAt(store.timeAtBar(9));
    ASSERT_EQ(zoneAt(store, f, barNine, tl::STAFF_Y).kind, ZoneKind::Barline);
    const std::string before = cueText(store);
    const std::size_t depth = store.undoDepth();

    auto drag = beginGesture(store, f, barNine, tl::STAFF_Y, false);
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->kind(), GestureKind::BarlineDrag);
    drag->move(f, barNine + 3, tl::STAFF_Y);
    EXPECT_EQ(cueText(store), before) << "within the slop: nothing changes";
    // The pointer is 8 px, or 0.32 s, past the hit, yet the bar must land on the hit itself. The
    // six bars from bar 3 then take 13.25 s instead of 12.
    drag->move(f, f.xAt(17.25) + 8, tl::STAFF_Y); // inside the 11 px magnet
    drag->finish(f, f.xAt(17.25) + 8);
    EXPECT_NEAR(store.timeAtBar(9), 17.25, 1e-9) << "bar 9 lands exactly on the hit";
    EXPECT_NEAR(store.timeAtBar(3), 4.0, 1e-9) << "the stretch pivots on bar 3, the previous sync bar";
    EXPECT_NEAR(store.timeAtBar(2), 2.0, 1e-9) << "nothing before the pivot moves";
    EXPECT_EQ(store.undoDepth(), depth + 1) << "one undo step for the whole drag";
    store.undo();
    EXPECT_EQ(cueText(store), before);
}

TEST(TimelineGestures, ABareClickOnABarlineLeavesTheTempoMapAlone) {
    CueStore store;
    // Bar 4 lies inside a ramp, where writing even an unchanged bar position back could reshape
    // the tempo map. A press and release without a move must therefore write nothing.
    store.setTempoRamp(2, 100, 6, 140);
    const std::string before = cueText(store);
    const TimelineFrame f = frameOf(30);
    const double x = f.xAt(store.timeAtBar(4));
    auto drag = beginGesture(store, f, x, tl::STAFF_Y, false);
    ASSERT_TRUE(drag);
    drag->finish(f, x);
    EXPECT_EQ(cueText(store), before);
}

TEST(TimelineGestures, AHitSlidesFrameByFrameAsOneUndoStep) {
    CueStore store;
    const std::string id = store.addHit(tcAt(10.0), "door");
    const std::string before = cueText(store);
    const std::size_t depth = store.undoDepth();

    // At zoom 64 on a 100 s cue a pixel is 1.6 ms: 5 px is a real drag but less than a frame.
    const TimelineFrame fine = frameOf(100, 64, 9.5);
    const double x = fine.xAt(10.0);
    ASSERT_EQ(zoneAt(store, fine, x, tl::STAFF_Y).kind, ZoneKind::HitGrab);
    auto nudge = beginGesture(store, fine, x, tl::STAFF_Y, false);
    nudge->move(fine, x + 5, tl::STAFF_Y);
    nudge->finish(fine, x + 5);
    EXPECT_EQ(store.cue().hits[0].tc, tcAt(10.0)) << "a move under one frame leaves the timecode";

    const TimelineFrame f = frameOf(100);
    auto slide = beginGesture(store, f, f.xAt(10.0), tl::STAFF_Y - 40, false);
    // At 10 px per second this move already reaches 12 s, and the next one repeats the position.
    // Travel is counted from the press, so the hit must not slide another 2 s.
    slide->move(f, f.xAt(10.0) + 20, tl::STAFF_Y - 40);
    slide->move(f, f.xAt(12.0), tl::STAFF_Y - 40);
    slide->finish(f, f.xAt(12.0));
    EXPECT_EQ(store.cue().hits[0].tc, tcAt(12.0));
    // The nudge takes a step as well, although it left the timecode alone, so two undos lead back
    // to the start.
    EXPECT_EQ(store.undoDepth(), depth + 2) << "one step per gesture";
    store.undo();
    store.undo();
    EXPECT_EQ(cueText(store), before);
    (void)id;
}

TEST(TimelineGestures, ClicksSelectAndEscapeRestoresTheCueExactly) {
    CueStore store;
    const std::string a = store.addHit(tcAt(6.0), "a");
    const std::string b = store.addHit(tcAt(14.0), "b");
    const TimelineFrame f = frameOf(20);

    auto click = beginGesture(store, f, f.xAt(14.0), tl::STAFF_Y, false);
    click->finish(f, f.xAt(14.0));
    EXPECT_EQ(store.selectedHitId(), b);
    auto metaClick = beginGesture(store, f, f.xAt(6.0), tl::STAFF_Y, true);
    metaClick->finish(f, f.xAt(6.0));
    // The list holds a alone: the earlier plain click on b set the single selection, which does
    // not join the Ctrl-click selection.
    EXPECT_EQ(store.selectedHitIds(), std::vector<std::string>{a}) << "Ctrl-click builds the multi-selection";

    // A click on the background seeks (snapped by the scrub mode) and selects the stretch under it.
    store.setScrubMode(ScrubMode::Bar);
    auto scrub = beginGesture(store, f, f.xAt(9.2), tl::STAFF_Y + 30, false);
    ASSERT_EQ(scrub->kind(), GestureKind::Scrub);
    // The playhead moves on the press, before any move or release. Bars start at 8 s and 10 s
    // around 9.2 s, so the nearer one is 10, and the seek lands 1 ms past it.
    EXPECT_NEAR(store.playheadSec(), 10.001, 1e-9) << "snapped to bar 6's downbeat";
    scrub->finish(f, f.xAt(9.2));
    ASSERT_TRUE(store.selectedSegmentIndex());
    // 9.2 s falls between the hits at 6 s and 14 s, so the selected stretch is the one that ends
    // at b.
    EXPECT_EQ(store.segments()[static_cast<std::size_t>(*store.selectedSegmentIndex())].toHitId, b);

    const std::string before = cueText(store);
    auto slide = beginGesture(store, f, f.xAt(6.0), tl::STAFF_Y, false);
    // The move has already changed the cue by the time cancel is called, so cancel has to put the
    // old state back rather than just drop a pending edit.
    slide->move(f, f.xAt(8.0), tl::STAFF_Y - 40);
    EXPECT_NE(cueText(store), before);
    slide->cancel();
    EXPECT_EQ(cueText(store), before);
}

} // namespace
} // namespace velvane
