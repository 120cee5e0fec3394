#include "ui/timeline/timeline_gestures.h"

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/rounding.h"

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
    void move(const TimelineFrame& frame, double x) override {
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
    void move(const TimelineFrame& frame, double x) override {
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
    void move(const TimelineFrame& frame, double x) override {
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

} // namespace

TimelineZone zoneAt(const CueStore& store, const TimelineFrame& frame, double x, double y) {
    const CueReport& report = store.report();
    // A hit's grab zone: its dot and stem, 18 px wide, from the first card row down past the staff.
    if (y >= tl::CARD_TOP && y <= tl::STAFF_Y + 10) {
        for (const HitReport& r : report.reports)
            if (std::abs(frame.xAt(r.relSeconds) - x) <= 9) return {GestureKind::HitDrag, r.hitId, 0};
    }
    // A barline after bar 1: 10 x 36 about the staff.
    if (std::abs(y - tl::STAFF_Y) <= 18) {
        const auto& downs = report.grid.downbeatTimes;
        for (std::size_t i = 1; i < downs.size(); ++i)
            if (std::abs(frame.xAt(downs[i]) - x) <= 5) return {GestureKind::BarlineDrag, {}, static_cast<int>(i) + 1};
    }
    return {};
}

std::optional<int> barNumberAt(const CueStore& store, const TimelineFrame& frame, double x, double y) {
    if (y < tl::BAR_NUM_Y - 12 || y > tl::BAR_NUM_Y + 4) return std::nullopt;
    // A hit's stem and a barline crossing the band keep their drags.
    if (zoneAt(store, frame, x, y).kind != GestureKind::Scrub) return std::nullopt;
    const auto& downs = store.report().grid.downbeatTimes;
    for (std::size_t i = 0; i < downs.size(); ++i) {
        const double x0 = frame.xAt(downs[i]);
        const double x1 = i + 1 < downs.size() ? frame.xAt(downs[i + 1]) : frame.width - tl::PAD;
        // The barline itself belongs to the drag: a number is clicked between two barlines.
        if (x > x0 + 5 && x < x1 - 5) return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

std::unique_ptr<TimelineGesture> beginGesture(CueStore& store, const TimelineFrame& frame, double x, double y,
                                              bool meta) {
    const TimelineZone zone = zoneAt(store, frame, x, y);
    if (zone.kind == GestureKind::HitDrag) return std::make_unique<HitDrag>(store, zone.hitId, x, meta);
    if (zone.kind == GestureKind::BarlineDrag) {
        // The pivot: the last sync bar before this one (the bars the hits' nearest downbeats fall in).
        std::set<int> syncBars;
        for (const HitReport& r : store.report().reports) syncBars.insert(r.nearestDownbeat.bar);
        int anchor = 1;
        for (int b : syncBars)
            if (b < zone.bar) anchor = b;
        const Cue& cue = store.cue();
        const double beats = downbeatBeatIndex(zone.bar, cue.timeSignatures, cue.beatUnit) -
                             downbeatBeatIndex(anchor, cue.timeSignatures, cue.beatUnit);
        if (beats <= 0) return nullptr;
        return std::make_unique<BarlineDrag>(store, anchor, beats, x);
    }
    return std::make_unique<Scrub>(store, frame, x);
}

} // namespace velvane
