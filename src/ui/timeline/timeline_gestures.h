#pragma once
// The timeline's pointer gestures, one small class each with a fixed life: begun on a press, moved,
// finished on release, cancelled on Escape. A gesture that edits the cue takes exactly one undo step (a
// hit or barline drag at its first real move, a curve, node or music drag at the press) and then changes
// the cue live; cancelling undoes that step, so the cue is back exactly as it was. `zoneAt` answers what
// lies under a point, so hover, press and the context menus agree.

#include "ui/timeline/timeline_curve.h"
#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/timeline_lanes.h"

#include <memory>
#include <optional>
#include <string>

namespace velvane {

class CueStore;

// A press becomes a drag after this many pixels sideways.
inline constexpr double DRAG_SLOP = 4;
// A dragged barline snaps onto a hit this close.
inline constexpr double BAR_MAGNET = 11;

enum class GestureKind { Scrub, HitDrag, BarlineDrag, NodeDrag, CurveDrag, MusicDrag, LaneResize };

class TimelineGesture {
  public:
    virtual ~TimelineGesture() = default;
    [[nodiscard]] virtual GestureKind kind() const = 0;
    virtual void move(const TimelineFrame& frame, double x, double y) = 0;
    virtual void finish(const TimelineFrame& frame, double x) = 0;
    virtual void cancel() = 0;
    // The bar of the tempo node a curve drag is moving, whose tempo is shown beside it.
    [[nodiscard]] virtual std::optional<int> curveNodeBar() const { return std::nullopt; }
};

// What lies under a point of the drawing; the topmost wins.
enum class ZoneKind {
    Background,
    CurveBand,   // the tempo curve's band, off the curve: scrubs, and a double-click splits
    CurveNode,   // a tempo event's node on the curve
    CurveStroke, // the curve itself
    HitGrab,     // a hit's dot and stem
    HitCard,
    Barline, // a barline after bar 1
    BarNumber,
    TempoMark,
    Fermata,
    MusicBadge,
    MusicWave,
    LaneGrip,
};

struct TimelineZone {
    ZoneKind kind = ZoneKind::Background;
    std::string hitId; // HitGrab, HitCard
    int bar = 0;       // CurveNode, Barline, BarNumber, TempoMark, Fermata
    LaneKind lane = LaneKind::Film;
};

// What the zones depend on besides the store and the window.
struct ZoneContext {
    LaneLayout lanes;
    CurveScale scale;
    double badgeTextWidth = 110;
};
[[nodiscard]] ZoneContext zoneContext(const CueStore& store, double badgeTextWidth = 110);

[[nodiscard]] TimelineZone zoneAt(const CueStore& store, const TimelineFrame& frame, const ZoneContext& context,
                                  double x, double y);
[[nodiscard]] TimelineZone zoneAt(const CueStore& store, const TimelineFrame& frame, double x, double y);

// The bar whose number lies under a point of the bar-number band (counted from the cue's first bar).
[[nodiscard]] std::optional<int> barNumberAt(const CueStore& store, const TimelineFrame& frame, double x, double y);

// Starts the gesture for a press on `zone` at (x, y); `meta`: Control or Command was held. None for a
// zone that a click acts on instead (cards, numbers, marks, the badge) or a drag with nothing to move.
[[nodiscard]] std::unique_ptr<TimelineGesture> beginGesture(CueStore& store, const TimelineFrame& frame,
                                                            const ZoneContext& context, const TimelineZone& zone,
                                                            double x, double y, bool meta);
[[nodiscard]] std::unique_ptr<TimelineGesture> beginGesture(CueStore& store, const TimelineFrame& frame, double x,
                                                            double y, bool meta);

// Splits the tempo curve at `bar`: a new event with the tempo the music has there, ramping when the
// stretch it splits ramps. Answers false when there is nothing to split (bar 1 or before, or an event
// already starts there).
bool splitCurveAt(CueStore& store, int bar);

} // namespace velvane
