#pragma once
// The timeline's pointer gestures, one small class each with a fixed life: begun on a press, moved,
// finished on release, cancelled on Escape. A gesture that edits the cue takes exactly one undo step, at
// its first real move, and then changes the cue live; cancelling undoes that step, so the cue is back
// exactly as it was. `gestureAt` answers which gesture a press at a point would start, so hover and press
// agree.

#include "ui/timeline/timeline_geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace velvane {

class CueStore;

// A press becomes a drag after this many pixels sideways.
inline constexpr double DRAG_SLOP = 4;
// A dragged barline snaps onto a hit this close.
inline constexpr double BAR_MAGNET = 11;

enum class GestureKind { Scrub, HitDrag, BarlineDrag };

class TimelineGesture {
  public:
    virtual ~TimelineGesture() = default;
    [[nodiscard]] virtual GestureKind kind() const = 0;
    virtual void move(const TimelineFrame& frame, double x) = 0;
    virtual void finish(const TimelineFrame& frame, double x) = 0;
    virtual void cancel() = 0;
};

// What lies under a point of the drawing (the topmost zone wins).
struct TimelineZone {
    GestureKind kind = GestureKind::Scrub;
    std::string hitId; // HitDrag
    int bar = 0;       // BarlineDrag
};
[[nodiscard]] TimelineZone zoneAt(const CueStore& store, const TimelineFrame& frame, double x, double y);

// The bar whose number lies under a point of the bar-number band (counted from the cue's first bar).
[[nodiscard]] std::optional<int> barNumberAt(const CueStore& store, const TimelineFrame& frame, double x, double y);

// Starts the gesture for a press at (x, y); `meta`: Control or Command was held.
[[nodiscard]] std::unique_ptr<TimelineGesture> beginGesture(CueStore& store, const TimelineFrame& frame, double x,
                                                            double y, bool meta);

} // namespace velvane
