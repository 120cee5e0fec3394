#pragma once
// The timeline's geometry as values: the drawing's constants, the view window (zoom and start), the
// time-to-x mapping and its inverse, zooming about a point, panning, auto-scroll paging and the rows of
// hit cards. Pure functions of plain numbers, so the widget only asks and paints.

#include <cstddef>
#include <optional>
#include <vector>

namespace velvane {

class CueStore;

namespace tl {
inline constexpr double BASE_H = 252;
inline constexpr double LANES_TOP = 216;
inline constexpr double PAD = 22; // left and right margins
inline constexpr double STAFF_Y = 168;
inline constexpr double BAR_NUM_Y = STAFF_Y - 16;
inline constexpr double TEMPO_Y = 118;
inline constexpr double CARD_W = 132;
inline constexpr double CARD_H = 48;
inline constexpr double CARD_TOP = 8;
inline constexpr double ROW_DY = 54;
inline constexpr double MIN_GAP = 140;
inline constexpr double MIN_ZOOM = 1;
inline constexpr double MAX_ZOOM = 64;
} // namespace tl

// What the view shows: zoom 1 is the whole cue; `viewStart` is the time at the inner area's left edge.
struct TimelineWindowState {
    double zoom = 1;
    double viewStart = 0;
    bool followView = true;
};

// The numbers every mapping needs, fixed for one paint or one gesture.
struct TimelineFrame {
    double width = 960;    // the drawing's width in logical pixels
    double maxTime = 4;    // the cue's world length in seconds
    double contentEnd = 4; // how far the view may pan (a longer music track reaches past the cue)
    TimelineWindowState view;
    [[nodiscard]] double innerW() const;
    [[nodiscard]] double viewSpan() const;
    [[nodiscard]] double xAt(double seconds) const;
    [[nodiscard]] double timeAtX(double x) const; // clamped to 0 .. contentEnd
};

// m x 1.04 + 0.4, m the largest of 4 s, every downbeat, every hit and the score's end.
[[nodiscard]] double timelineMaxTime(const std::vector<double>& downbeatTimes, const std::vector<double>& hitTimes,
                                     double scoreEndSec);
// The start pulled back into 0 .. max(0, contentEnd - span).
[[nodiscard]] double clampViewStart(const TimelineFrame& frame, double start);
// The time under x stays put while the zoom is multiplied by `factor` (clamped to 1-64).
[[nodiscard]] TimelineWindowState zoomAt(const TimelineFrame& frame, double x, double factor);
// The start moves by px of the inner width; panning by hand ends auto-scroll.
[[nodiscard]] TimelineWindowState panBy(const TimelineFrame& frame, double px);
// While playing with auto-scroll: a new start when the playhead passed 95 % of the window or lies left of
// it (page by page, never a continuous scroll); none otherwise.
[[nodiscard]] std::optional<double> pageForPlayhead(const TimelineFrame& frame, double playheadSec);
// The card row (0 or 1) of each marker x, in the order given: a row takes a marker at least MIN_GAP right
// of the last it took.
[[nodiscard]] std::vector<int> cardRows(const std::vector<double>& xs);
// The indexes [first, last) of ascending times that fall within the drawing, `slackPx` beyond each edge:
// a paint visits only those, so its cost follows what is on screen, not the cue's length.
struct IndexRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
[[nodiscard]] IndexRange visibleRange(const std::vector<double>& times, const TimelineFrame& frame, double slackPx);
// Every how many items a label is drawn so that labels stand at least `minPx` apart: 1, 2, 4, 5, 10, 20,
// 50, 100, 200, 500... items.
[[nodiscard]] int labelStep(double pxPerItem, double minPx);

// A card's left edge: centred on its hit, kept inside the margins.
[[nodiscard]] double cardLeft(double hitX, double width);

} // namespace velvane
