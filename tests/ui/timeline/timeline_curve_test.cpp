/*
 * Drives the tempo curve and the timeline lanes through the same path as a pointer: a store is set
 * up, a frame maps seconds to pixels, zoneAt names what lies under a point, and beginGesture turns
 * that zone into a drag. The drag edits the store on each move and ends with finish or cancel.
 * Tests compare the serialized cue before and after to show that undo and cancel bring it back.
 * The pure maths of ramp duration, curve scale and lane layout is checked directly.
 */
#include "model/cue_store.h"
#include "timing-core/project_file.h"
#include "timing-core/tempo.h"
#include "ui/stage/stage_rules.h"
#include "ui/timeline/timeline_curve.h"
#include "ui/timeline/timeline_gestures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velvane {
namespace {

TimelineFrame frameOf(double maxTime) {
    TimelineFrame f;
    f.width = 1044; // an inner width of 1000 px
    f.maxTime = maxTime;
    f.contentEnd = maxTime;
    return f;
}

// Comparing the serialized text covers everything a project file saves, so a leftover bend or
// event shows up as a difference.
std::string cueText(const CueStore& s) { return serializeProject(s.cue()); }

// Compiles the tempo map afresh and reads it at the bar's first beat, counting four beats to a
// bar: bar 5 is beat 16. The helper therefore fits cues that stay in 4/4.
double rampTempoAtBar(const CueStore& store, int bar) {
    const Cue& cue = store.cue();
    return tempoAtBeat(compileTempo(cue.tempo, cue.timeSignatures, cue.beatUnit), 4.0 * (bar - 1));
}

// Start bars are stored as fractional numbers, so they are rounded before comparing. The pointer
// leads into the store's own event list and can dangle after an edit, which is why the tests look
// the event up again each time.
const TempoEvent* eventAt(const CueStore& store, int bar) {
    for (const TempoEvent& e : store.cue().tempo.events)
        if (std::lround(e.startBar) == bar) return &e;
    return nullptr;
}

TEST(TempoCurve, ARampsDurationByTheSearchesRuleMatchesTheClosedForm) {
    // Tempo linear in beats from t0 to t1 over B beats lasts 60 B ln(t1 / t0) / (t1 - t0) seconds.
    for (const auto& [t0, t1, beats] : {std::tuple{120.0, 80.0, 32.0}, {60.0, 180.0, 12.0}, {96.0, 132.0, 16.0}}) {
        SCOPED_TRACE(t0);
        // A bend of 0.5 is the straight ramp, the one case the closed form describes. For 120 to
        // 80 over 32 beats it gives 60 * 32 * ln(2/3) / -40, about 19.46 s.
        EXPECT_NEAR(bentDuration(t0, t1, 0.5, beats), 60 * beats * std::log(t1 / t0) / (t1 - t0), 1e-6);
    }
    // The scale pads the tempi by a quarter of their range, at least 10 BPM, never below 10.
    TempoEvent slow, fast;
    slow.tempo = 80;
    fast.startBar = 9;
    fast.tempo = 120;
    // The range is 80 to 120, and a quarter of 40 is 10, so the scale runs from 70 to 130. The
    // highest tempo sits at the lane's top because y grows downwards.
    const CurveScale scale = curveScale({slow, fast});
    EXPECT_DOUBLE_EQ(scale.lo, 70);
    EXPECT_DOUBLE_EQ(scale.hi, 130);
    EXPECT_DOUBLE_EQ(scale.yAt(130), LANE_TOP);
    EXPECT_DOUBLE_EQ(scale.tempoAt(LANE_BOT), 70);
    EXPECT_DOUBLE_EQ(curveScale({}).lo, 30) << "60-180 with no events, padded by 30";
    EXPECT_DOUBLE_EQ(curveScale({}).hi, 210);
}

// A rit. from 120 to 80 over bars 1-9, grabbed at bar 5 and pulled 15 px up.
struct BendCase {
    CurveBendMode mode;
    bool arrivalStays;
};

TEST(TempoCurve, BendingARampKeepsItsLandingWhenPinnedAndLetsItDriftWhenFree) {
    for (const BendCase c : {BendCase{CurveBendMode::Pinned, true}, BendCase{CurveBendMode::Free, false}}) {
        SCOPED_TRACE(c.arrivalStays ? "keep the landing" : "let it drift");
        CueStore store;
        store.setTempoRamp(1, 120, 9, 80);
        store.setTempoLane(true);
        store.setCurveBendMode(c.mode);
        // The ramp's 32 beats last about 19.5 s, so bar 9 lies inside the 30 s frame.
        const TimelineFrame f = frameOf(30);
        const ZoneContext ctx = zoneContext(store);
        const double arrival = store.timeAtBar(9);
        const double x = f.xAt(store.timeAtBar(5));
        // Bar 5 is half way along the ramp, at 100 BPM. The context is taken before the drag, so
        // its scale is also the one the result is measured with below.
        const double y = ctx.scale.yAt(rampTempoAtBar(store, 5));
        const TimelineZone zone = zoneAt(store, f, ctx, x, y);
        ASSERT_EQ(zone.kind, ZoneKind::CurveStroke);
        const std::string before = cueText(store);
        const std::size_t depth = store.undoDepth();

        auto bend = beginGesture(store, f, ctx, zone, x, y, false);
        ASSERT_TRUE(bend);
        EXPECT_EQ(bend->kind(), GestureKind::CurveDrag);
        // Fifteen pixels up asks for a higher tempo at bar 5, while the x position stays on the
        // bar.
        bend->move(f, x, y - 15);
        bend->finish(f, x);
        // The bend is kept on the event that starts the ramp, not on the one it arrives at.
        ASSERT_TRUE(eventAt(store, 1) && eventAt(store, 1)->bend);
        EXPECT_NEAR(rampTempoAtBar(store, 5), ctx.scale.tempoAt(y - 15), 0.5) << "the curve passes the pointer";
        // Raising the middle shortens the ramp. Pinned mode makes up for that by changing the
        // tempo at bar 9, while free mode leaves the 80 alone and lets bar 9 come sooner.
        if (c.arrivalStays) {
            EXPECT_NEAR(store.timeAtBar(9), arrival, 0.002) << "the arrival stays (the tempo is kept to tenths)";
            EXPECT_NE(eventAt(store, 9)->tempo, 80) << "the arrival tempo is re-solved";
        } else {
            EXPECT_LT(store.timeAtBar(9), arrival - 0.1) << "a faster middle arrives earlier";
            EXPECT_EQ(eventAt(store, 9)->tempo, 80);
        }
        // The bend and any re-solved arrival tempo must go back together, so the whole drag counts
        // as one undo step.
        EXPECT_EQ(store.undoDepth(), depth + 1);
        store.undo();
        EXPECT_EQ(cueText(store), before);
    }
}

TEST(TempoCurve, ANodeMovesToWholeBpmThroughAFrozenScaleAndEscapeRestoresIt) {
    CueStore store;
    store.setTempoEventAtBar(5, 100, false);
    store.setTempoLane(true);
    const TimelineFrame f = frameOf(30);
    const ZoneContext ctx = zoneContext(store);
    const double x = f.xAt(store.timeAtBar(5));
    const double y = ctx.scale.yAt(100);
    // The probe is 3 px off the node on both axes, which shows that a node can be grabbed without
    // an exact hit.
    const TimelineZone zone = zoneAt(store, f, ctx, x + 3, y - 3);
    ASSERT_EQ(zone.kind, ZoneKind::CurveNode);
    EXPECT_EQ(zone.bar, 5);
    const std::string before = cueText(store);

    auto drag = beginGesture(store, f, ctx, zone, x, y, false);
    ASSERT_EQ(drag->kind(), GestureKind::NodeDrag);
    EXPECT_EQ(drag->curveNodeBar(), 5);
    drag->move(f, x, y - 23);
    const double expected = std::round(ctx.scale.tempoAt(y - 23));
    EXPECT_EQ(eventAt(store, 5)->tempo, expected);
    // The scale would re-fit to the new tempo; the drag keeps reading the one it began with.
    drag->move(f, x, y - 23);
    EXPECT_EQ(eventAt(store, 5)->tempo, expected);
    // The snap is changed in the middle of the drag, and the next move already follows it: the
    // same gesture goes from whole BPM to tenths.
    store.setCurveSnap(CurveSnap::Dec);
    drag->move(f, x, y - 23.4);
    EXPECT_NEAR(eventAt(store, 5)->tempo, std::round(ctx.scale.tempoAt(y - 23.4) * 10) / 10, 1e-9) << "tenths";
    drag->cancel();
    EXPECT_EQ(cueText(store), before);
}

TEST(TempoCurve, ASplitAddsTheTempoTheMusicHasThereAndKeepsTheRamp) {
    CueStore store;
    store.setTempoRamp(1, 120, 9, 80);
    EXPECT_TRUE(splitCurveAt(store, 5));
    ASSERT_TRUE(eventAt(store, 5));
    // Bar 5 is beat 16 of 32, so the tempo is 120 - 40 * 16 / 32 = 100. The new event is itself a
    // ramp, which carries the second half on down to 80.
    EXPECT_EQ(eventAt(store, 5)->tempo, 100) << "half way through a ramp linear in beats";
    EXPECT_TRUE(eventAt(store, 5)->ramp);
    const std::string after = cueText(store);
    // A refused split returns false and must leave the cue as it was, both on the node just added
    // and on the ramp's own start.
    EXPECT_FALSE(splitCurveAt(store, 5)) << "a node is already there";
    EXPECT_FALSE(splitCurveAt(store, 1));
    EXPECT_EQ(cueText(store), after);
}

TEST(TempoCurve, TheCurvesBandLiesOverTheCardsButNotTheStaff) {
    CueStore store;
    store.addHit(Timecode{1, 0, 10, 0}, "door");
    const TimelineFrame f = frameOf(30);
    // The hit is 10 s into the cue, which at 1000 px for 30 s puts it near x = 355. Probing 30 px
    // to the right stays on its card but clear of the stem.
    const double hitX = f.xAt(store.report().reports[0].relSeconds);
    EXPECT_EQ(zoneAt(store, f, hitX + 30, tl::CARD_TOP + 20).kind, ZoneKind::HitCard);
    store.setTempoLane(true);
    EXPECT_EQ(zoneAt(store, f, hitX + 30, tl::CARD_TOP + 20).kind, ZoneKind::CurveBand);
    EXPECT_EQ(zoneAt(store, f, hitX, tl::STAFF_Y - 20).kind, ZoneKind::HitGrab) << "the stem's lower part";
}

TEST(TimelineLanes, LanesStackGrowTheDrawingAndResizeWithinTheirLimits) {
    CueStore store;
    EXPECT_EQ(laneLayout(store).height, tl::BASE_H);
    // The wave opens the music lane and a single note is enough to open the roll lane below it.
    // Their starting heights are 64 and 88, with 8 px above the first.
    store.setMusicWave(WaveData{std::vector<float>(400, 0.5f), 40});
    ScoreNote n;
    n.bar = 2;
    store.setScoreNotes(std::vector<ScoreNote>{n});
    const LaneLayout lanes = laneLayout(store);
    EXPECT_EQ(lanes.musicTop, tl::LANES_TOP + 8);
    EXPECT_EQ(lanes.rollTop, tl::LANES_TOP + 8 + 64);
    EXPECT_EQ(lanes.height, tl::LANES_TOP + 64 + 88 + 8);

    const TimelineFrame f = frameOf(30);
    // The grip is found 9 px above the lane's lower edge.
    const double gripY = lanes.musicTop + lanes.musicH - 9;
    const TimelineZone zone = zoneAt(store, f, 500, gripY);
    ASSERT_EQ(zone.kind, ZoneKind::LaneGrip);
    EXPECT_EQ(zone.lane, LaneKind::Music);
    auto resize = beginGesture(store, f, zoneContext(store), zone, 500, gripY, false);
    // The height follows the pointer's travel: 64 + 30 = 94. A travel of 300 would give 364 and is
    // held at 140.
    resize->move(f, 500, gripY + 30);
    EXPECT_EQ(store.prefs().musicLaneH, 94);
    resize->move(f, 500, gripY + 300);
    EXPECT_EQ(store.prefs().musicLaneH, 140) << "the music lane stops at 140";
    // The lane height lives in the preferences, not in the cue, and cancel has to restore it there
    // too.
    resize->cancel();
    EXPECT_EQ(store.prefs().musicLaneH, 64);

    store.setMusicMuted(true);
    EXPECT_FALSE(laneLayout(store).music) << "a muted track has no lane";
}

TEST(TimelineLanes, TheMusicSlidesAsOneStepAndStaysWithItsBar) {
    CueStore store;
    store.setMusicWave(WaveData{std::vector<float>(400, 0.5f), 40});
    const TimelineFrame f = frameOf(60);
    const LaneLayout lanes = laneLayout(store);
    const double y = lanes.musicTop + 20;
    const double x = f.xAt(5);
    const TimelineZone zone = zoneAt(store, f, x, y);
    ASSERT_EQ(zone.kind, ZoneKind::MusicWave);
    const std::string before = cueText(store);
    auto slide = beginGesture(store, f, zoneContext(store), zone, x, y, false);
    // What counts is the distance dragged, not where the pointer ends: from 5 s to 7.25 s moves
    // the start from 0 to 2.25 s. Bar 2 starts at 2 s, so the track is stored as bar 2 plus 0.25
    // s.
    slide->move(f, f.xAt(7.25), y);
    slide->finish(f, f.xAt(7.25));
    EXPECT_NEAR(musicStartSec(store), 2.25, 1e-6);
    EXPECT_EQ(store.cue().musicStartBar, 2) << "a locked track is re-expressed as its bar plus the rest";
    store.undo();
    EXPECT_EQ(cueText(store), before);
}

} // namespace
} // namespace velvane
