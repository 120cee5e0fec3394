#include "ui/timeline/timeline_gestures.h"

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/rounding.h"
#include "timing-core/tempo.h"
#include "ui/stage/stage_rules.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace velvane {

namespace {

// A press on the background: seek to the snapped time at the pointer and taste the sound; a release that
// never moved selects the stretch under it.
class Scrub final : public TimelineGesture {
  public:
    Scrub(CueStore& store, const TimelineFrame& frame, double x) : store_(store), downX_(x) { seekTo(frame, x); }
    GestureKind kind() const override { return GestureKind::Scrub; }
    void move(const TimelineFrame& frame, double x, double) override {
        if (std::abs(x - downX_) > DRAG_SLOP) moved_ = true;
        seekTo(frame, x);
    }
    void finish(const TimelineFrame& frame, double x) override {
        if (moved_) return;
        const double t = frame.timeAtX(x);
        const auto& segments = store_.segments();
        const auto it = std::find_if(segments.begin(), segments.end(),
                                     [&](const Segment& s) { return s.fromSec <= t && t <= s.toSec; });
        if (it != segments.end()) store_.selectSegment(it->index);
    }
    void cancel() override {}

  private:
    void seekTo(const TimelineFrame& frame, double x) {
        store_.seek(store_.snapTime(frame.timeAtX(x)));
        store_.markScrub();
    }
    CueStore& store_;
    double downX_;
    bool moved_ = false;
};

// A sync point slid along the picture, frame by frame, as one undo step; a press without a move selects it.
class HitDrag final : public TimelineGesture {
  public:
    HitDrag(CueStore& store, std::string id, double x, bool meta)
        : store_(store), id_(std::move(id)), downX_(x), meta_(meta) {}
    GestureKind kind() const override { return GestureKind::HitDrag; }
    void move(const TimelineFrame& frame, double x, double) override {
        if (!moved_ && std::abs(x - downX_) <= DRAG_SLOP) return;
        if (!moved_) {
            store_.beginHistory();
            moved_ = true;
        }
        const double fps = rateInfo(store_.cue().rate).fps;
        const double t = std::max(0.0, roundHalfUp(frame.timeAtX(x) * fps) / fps);
        store_.liveSetHitTC(id_, store_.tcAtSec(t));
    }
    void finish(const TimelineFrame&, double) override {
        if (moved_) return;
        if (meta_)
            store_.toggleHitSelection(id_);
        else
            store_.selectHit(id_);
    }
    void cancel() override {
        if (moved_) store_.undo();
        moved_ = false;
    }

  private:
    CueStore& store_;
    std::string id_;
    double downX_;
    bool meta_;
    bool moved_ = false;
};

// A barline pulled onto a hit: the stretch from the previous sync bar takes the constant tempo that puts
// this barline under the pointer. A bare click changes nothing.
class BarlineDrag final : public TimelineGesture {
  public:
    BarlineDrag(CueStore& store, int anchorBar, double beats, double x)
        : store_(store), anchorBar_(anchorBar), beats_(beats), downX_(x) {}
    GestureKind kind() const override { return GestureKind::BarlineDrag; }
    void move(const TimelineFrame& frame, double x, double) override {
        if (!armed_ && std::abs(x - downX_) <= DRAG_SLOP) return;
        if (!armed_) {
            store_.beginHistory();
            // Every stretch becomes its own constant first, so this one cannot ripple through a shared ramp.
            store_.solidifyTempo();
            anchorTime_ = store_.timeAtBar(anchorBar_);
            armed_ = true;
        }
        double t = frame.timeAtX(x);
        for (const HitReport& r : store_.report().reports) {
            if (std::abs(frame.xAt(r.relSeconds) - frame.xAt(t)) <= BAR_MAGNET) {
                t = r.relSeconds;
                break;
            }
        }
        const double dt = t - anchorTime_ - store_.holdSecondsBetween(anchorTime_, t);
        if (dt <= 0.05) return;
        store_.liveSetConstTempoAtBar(anchorBar_, std::clamp(60 * beats_ / dt, 20.0, 400.0));
    }
    void finish(const TimelineFrame&, double) override {}
    void cancel() override {
        if (armed_) store_.undo();
        armed_ = false;
    }

  private:
    CueStore& store_;
    int anchorBar_;
    double beats_;
    double downX_;
    double anchorTime_ = 0;
    bool armed_ = false;
};

// A tempo node moved up or down (or a constant stretch's level, grabbed anywhere on it): the event takes the
// tempo at the pointer's height through the scale frozen at the press, snapped to whole BPM or tenths.
class NodeDrag final : public TimelineGesture {
  public:
    NodeDrag(CueStore& store, int bar, CurveScale scale, GestureKind kind)
        : store_(store), bar_(bar), scale_(scale), kind_(kind) {
        store_.beginHistory();
    }
    GestureKind kind() const override { return kind_; }
    void move(const TimelineFrame&, double, double y) override {
        store_.liveTuneTempoEventAtBar(bar_, store_.snapCurveTempo(std::clamp(scale_.tempoAt(y), 20.0, 400.0)));
    }
    void finish(const TimelineFrame&, double) override {}
    void cancel() override { store_.undo(); }
    std::optional<int> curveNodeBar() const override { return bar_; }

  private:
    CueStore& store_;
    int bar_;
    CurveScale scale_;
    GestureKind kind_;
};

// A ramp bent through the pointer. Free, the shape moves the arrival and the cards show the drift; pinned,
// the arrival tempo is re-solved so the ramp keeps its duration and its sync point stays caught.
struct BendSetup {
    int bar = 1, endBar = 2;
    double t0 = 120, t1 = 120, control = 0.5, u = 0.5, spanBeats = 1, durTarget = 0;
    bool pinned = true;
};

class BendDrag final : public TimelineGesture {
  public:
    BendDrag(CueStore& store, BendSetup setup, CurveScale scale)
        : store_(store), b_(setup), scale_(scale), shape_{setup.control, setup.t1} {
        store_.beginHistory();
    }
    GestureKind kind() const override { return GestureKind::CurveDrag; }
    void move(const TimelineFrame&, double, double y) override {
        const double tempo = scale_.tempoAt(y);
        if (!b_.pinned) {
            store_.liveBendTempoEventAtBar(b_.bar, controlThrough((tempo - b_.t0) / (b_.t1 - b_.t0), b_.u));
            return;
        }
        // Each move continues the shape the last one reached, so the arrival follows the hand; where no
        // shape keeps the landing the cue keeps that last shape, and the composer is told once.
        const PinnedBendSolve solve = pinnedBend(b_.t0, shape_, tempo, b_.u, b_.spanBeats, b_.durTarget);
        if (!solve.bend) {
            if (!stuck_) store_.flash(solve.reason + ": the curve keeps its last shape");
            stuck_ = true;
            return;
        }
        stuck_ = false;
        shape_ = *solve.bend;
        store_.liveBendTempoEventAtBar(b_.bar, shape_.control);
        store_.liveTuneTempoEventAtBar(b_.endBar, std::round(shape_.endTempo * 10) / 10);
    }
    void finish(const TimelineFrame&, double) override {}
    void cancel() override { store_.undo(); }

  private:
    CueStore& store_;
    BendSetup b_;
    CurveScale scale_;
    PinnedBend shape_;
    bool stuck_ = false;
};

// The music track slid along the picture; on release a track locked to bars is re-expressed as a bar plus
// the remainder, in the same undo step.
class MusicDrag final : public TimelineGesture {
  public:
    MusicDrag(CueStore& store, double grabOffset) : store_(store), grabOffset_(grabOffset) { store_.beginHistory(); }
    GestureKind kind() const override { return GestureKind::MusicDrag; }
    void move(const TimelineFrame& frame, double x, double) override {
        store_.liveSetMusicStart(frame.timeAtX(x) - grabOffset_);
    }
    void finish(const TimelineFrame&, double) override { store_.liveReanchorMusic(); }
    void cancel() override { store_.undo(); }

  private:
    CueStore& store_;
    double grabOffset_;
};

// A lane made taller or shorter by its bottom grip; the height is a preference, not an edit of the cue.
class LaneResize final : public TimelineGesture {
  public:
    LaneResize(CueStore& store, LaneKind lane, double y, double height)
        : store_(store), lane_(lane), downY_(y), height_(height) {}
    GestureKind kind() const override { return GestureKind::LaneResize; }
    void move(const TimelineFrame&, double, double y) override { set(height_ + (y - downY_)); }
    void finish(const TimelineFrame&, double) override {}
    void cancel() override { set(height_); }

  private:
    void set(double h) {
        switch (lane_) {
        case LaneKind::Film:
            store_.setFilmH(h);
            break;
        case LaneKind::Music:
            store_.setMusicLaneH(h);
            break;
        case LaneKind::Roll:
            store_.setRollH(h);
            break;
        }
    }
    CueStore& store_;
    LaneKind lane_;
    double downY_;
    double height_;
};

// The written tempo without the holds' slivers: the curve shows tempo, and a fermata is time standing still.
TempoSegments writtenTempo(const Cue& cue) { return compileTempo(cue.tempo, cue.timeSignatures, cue.beatUnit); }

std::optional<double> barX(const CueStore& store, const TimelineFrame& frame, double startBar) {
    const auto& downs = store.report().grid.downbeatTimes;
    const int bar = static_cast<int>(std::lround(startBar));
    if (bar < 1 || bar > static_cast<int>(downs.size())) return std::nullopt;
    return frame.xAt(downs[static_cast<std::size_t>(bar) - 1]);
}

// The last tempo event starting at or before `bar`, and the one after it.
struct Governing {
    std::optional<TempoEvent> event, next;
};
Governing governingAt(const Cue& cue, int bar) {
    Governing g;
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].startBar > bar) break;
        g.event = events[i];
        g.next = i + 1 < events.size() ? std::optional<TempoEvent>(events[i + 1]) : std::nullopt;
    }
    return g;
}

} // namespace

ZoneContext zoneContext(const CueStore& store, double badgeTextWidth) {
    return {laneLayout(store), curveScale(sortedTempoEvents(store.cue().tempo)), badgeTextWidth};
}

TimelineZone zoneAt(const CueStore& store, const TimelineFrame& frame, const ZoneContext& ctx, double x, double y) {
    const CueReport& report = store.report();
    const Cue& cue = store.cue();
    const double w = frame.width;
    const bool inner = x >= tl::PAD && x <= w - tl::PAD;
    // The tempo curve's band lies over the cards, the top of the hits' stems and the tempo markings.
    if (store.prefs().tempoLane && inner && y >= 12 && y <= 120) {
        for (const TempoEvent& e : sortedTempoEvents(cue.tempo)) {
            const auto ex = barX(store, frame, e.startBar);
            if (ex && std::hypot(*ex - x, ctx.scale.yAt(e.tempo) - y) <= 7)
                return {ZoneKind::CurveNode, {}, static_cast<int>(std::lround(e.startBar))};
        }
        const double beat = beatAtTime(store.tempoSegments(), frame.timeAtX(x));
        const double curveY = ctx.scale.yAt(tempoAtBeat(writtenTempo(cue), beat));
        if (std::isfinite(curveY) && std::abs(curveY - y) <= 8) return {ZoneKind::CurveStroke, {}, 0, LaneKind::Film};
        return {ZoneKind::CurveBand, {}, 0, LaneKind::Film};
    }
    // A hit's grab zone: its dot and stem, 18 px wide, from the first card row down past the staff.
    if (y >= tl::CARD_TOP && y <= tl::STAFF_Y + 10) {
        for (const HitReport& r : report.reports)
            if (std::abs(frame.xAt(r.relSeconds) - x) <= 9) return {ZoneKind::HitGrab, r.hitId, 0, LaneKind::Film};
    }
    // Hit cards, in the rows and with the culling they are drawn with.
    if (y >= tl::CARD_TOP && y <= tl::CARD_TOP + tl::ROW_DY + tl::CARD_H) {
        std::vector<double> xs;
        for (const HitReport& r : report.reports) xs.push_back(frame.xAt(r.relSeconds));
        const std::vector<int> rows = cardRows(xs);
        // Later cards are drawn over earlier ones: the last card under the point is the one seen.
        for (std::size_t i = xs.size(); i-- > 0;) {
            if (frame.view.zoom > 1 && (xs[i] < tl::PAD - tl::CARD_W || xs[i] > w - tl::PAD + tl::CARD_W)) continue;
            const double left = cardLeft(xs[i], w), top = tl::CARD_TOP + rows[i] * tl::ROW_DY;
            if (x >= left && x <= left + tl::CARD_W && y >= top && y <= top + tl::CARD_H)
                return {ZoneKind::HitCard, report.reports[i].hitId, 0, LaneKind::Film};
        }
    }
    // A barline after bar 1: 10 x 36 about the staff.
    const auto& downs = report.grid.downbeatTimes;
    if (std::abs(y - tl::STAFF_Y) <= 18) {
        for (std::size_t i = 1; i < downs.size(); ++i)
            if (std::abs(frame.xAt(downs[i]) - x) <= 5) return {ZoneKind::Barline, {}, static_cast<int>(i) + 1};
    }
    if (y >= tl::BAR_NUM_Y - 12 && y <= tl::BAR_NUM_Y + 4) {
        for (std::size_t i = 0; i < downs.size(); ++i) {
            const double x0 = frame.xAt(downs[i]);
            const double x1 = i + 1 < downs.size() ? frame.xAt(downs[i + 1]) : w - tl::PAD;
            // The barline itself belongs to the drag: a number is clicked between two barlines.
            if (x > x0 + 5 && x < x1 - 5) return {ZoneKind::BarNumber, {}, static_cast<int>(i) + 1};
        }
    }
    // A tempo marking: 52 x 18 over its text.
    if (y >= tl::TEMPO_Y - 13 && y <= tl::TEMPO_Y + 5) {
        for (const TempoEvent& e : sortedTempoEvents(cue.tempo)) {
            const auto ex = barX(store, frame, e.startBar);
            if (ex && x >= *ex - 4 && x <= *ex + 48)
                return {ZoneKind::TempoMark, {}, static_cast<int>(std::lround(e.startBar))};
        }
    }
    // A fermata's mark: 20 x 28 from 48 px above the staff.
    if (y >= tl::STAFF_Y - 48 && y <= tl::STAFF_Y - 20) {
        for (const Hold& h : cue.holds) {
            if (h.bar < 1 || h.bar > static_cast<double>(downs.size())) continue;
            const double beat =
                downbeatBeatIndex(static_cast<int>(h.bar), cue.timeSignatures, cue.beatUnit) + h.beat - 1;
            if (std::abs(frame.xAt(timeAtBeat(store.tempoSegments(), beat)) - x) <= 10)
                return {ZoneKind::Fermata, {}, static_cast<int>(h.bar)};
        }
    }
    if (const auto lane = laneGripAt(ctx.lanes, y)) return {ZoneKind::LaneGrip, {}, 0, *lane};
    if (ctx.lanes.music) {
        if (musicBadgeBox(ctx.lanes, w, ctx.badgeTextWidth).contains(x, y))
            return {ZoneKind::MusicBadge, {}, 0, LaneKind::Music};
        if (inMusicGrab(ctx.lanes, w, x, y)) return {ZoneKind::MusicWave, {}, 0, LaneKind::Music};
    }
    return {};
}

TimelineZone zoneAt(const CueStore& store, const TimelineFrame& frame, double x, double y) {
    return zoneAt(store, frame, zoneContext(store), x, y);
}

std::optional<int> barNumberAt(const CueStore& store, const TimelineFrame& frame, double x, double y) {
    const TimelineZone zone = zoneAt(store, frame, x, y);
    if (zone.kind != ZoneKind::BarNumber) return std::nullopt;
    return zone.bar;
}

std::unique_ptr<TimelineGesture> beginGesture(CueStore& store, const TimelineFrame& frame, const ZoneContext& ctx,
                                              const TimelineZone& zone, double x, double y, bool meta) {
    const Cue& cue = store.cue();
    switch (zone.kind) {
    case ZoneKind::HitGrab:
        return std::make_unique<HitDrag>(store, zone.hitId, x, meta);
    case ZoneKind::Barline: {
        // The pivot: the last sync bar before this one (the bars the hits' nearest downbeats fall in).
        std::set<int> syncBars;
        for (const HitReport& r : store.report().reports) syncBars.insert(r.nearestDownbeat.bar);
        int anchor = 1;
        for (int b : syncBars)
            if (b < zone.bar) anchor = b;
        const double beats = downbeatBeatIndex(zone.bar, cue.timeSignatures, cue.beatUnit) -
                             downbeatBeatIndex(anchor, cue.timeSignatures, cue.beatUnit);
        if (beats <= 0) return nullptr;
        return std::make_unique<BarlineDrag>(store, anchor, beats, x);
    }
    case ZoneKind::CurveNode:
        return std::make_unique<NodeDrag>(store, zone.bar, ctx.scale, GestureKind::NodeDrag);
    case ZoneKind::CurveStroke: {
        const double sec = frame.timeAtX(x);
        const int bar = std::max(1, store.barAtTime(sec).bar);
        const Governing g = governingAt(cue, bar);
        if (!g.event) return nullptr;
        const int govBar = static_cast<int>(std::lround(g.event->startBar));
        if (g.event->ramp && g.next && std::abs(g.next->tempo - g.event->tempo) > 0.01) {
            BendSetup b;
            b.bar = govBar;
            b.endBar = static_cast<int>(std::lround(g.next->startBar));
            const double b0 = downbeatBeatIndex(b.bar, cue.timeSignatures, cue.beatUnit);
            const double b1 = downbeatBeatIndex(b.endBar, cue.timeSignatures, cue.beatUnit);
            b.u = std::clamp((beatAtTime(store.tempoSegments(), sec) - b0) / std::max(1e-6, b1 - b0), 0.05, 0.95);
            b.t0 = g.event->tempo;
            b.t1 = g.next->tempo;
            b.control = g.event->bend.value_or(0.5);
            b.spanBeats = b1 - b0;
            // The ramp's own duration, without any fermata inside it: the bend search integrates tempo
            // alone, and a hold's seconds stay as they are whatever the shape.
            const TempoSegments written = writtenTempo(cue);
            b.durTarget = timeAtBeat(written, b1) - timeAtBeat(written, b0);
            b.pinned = store.prefs().curveBendMode == CurveBendMode::Pinned;
            return std::make_unique<BendDrag>(store, b, ctx.scale);
        }
        return std::make_unique<NodeDrag>(store, govBar, ctx.scale, GestureKind::CurveDrag);
    }
    case ZoneKind::MusicWave:
        return std::make_unique<MusicDrag>(store, frame.timeAtX(x) - musicStartSec(store));
    case ZoneKind::LaneGrip:
        return std::make_unique<LaneResize>(store, zone.lane, y, laneHeight(ctx.lanes, zone.lane));
    case ZoneKind::Background:
    case ZoneKind::CurveBand:
        return std::make_unique<Scrub>(store, frame, x);
    default:
        return nullptr;
    }
}

std::unique_ptr<TimelineGesture> beginGesture(CueStore& store, const TimelineFrame& frame, double x, double y,
                                              bool meta) {
    const ZoneContext ctx = zoneContext(store);
    return beginGesture(store, frame, ctx, zoneAt(store, frame, ctx, x, y), x, y, meta);
}

bool splitCurveAt(CueStore& store, int bar) {
    if (bar <= 1) return false;
    const Cue& cue = store.cue();
    const Governing g = governingAt(cue, bar);
    if (g.event && std::lround(g.event->startBar) == bar) return false;
    const double tempo = tempoAtBeat(writtenTempo(cue), downbeatBeatIndex(bar, cue.timeSignatures, cue.beatUnit));
    store.setTempoEventAtBar(bar, std::round(tempo * 10) / 10, g.event && g.event->ramp);
    return true;
}

} // namespace velvane
