#pragma once
// The score view's geometry as values: its constants, the time-to-x mapping it shares with the timeline
// (same margins, same window), the bars a paint visits, and the good/warn state of each bar from the hit
// report. Pure functions of plain numbers, tested without a window.

#include "timing-core/report.h"
#include "ui/timeline/timeline_geometry.h"

#include <map>
#include <vector>

namespace velvane {

namespace score {
inline constexpr double PAD = tl::PAD; // the timeline's margins: both map time to x alike
inline constexpr double MIN_INNER_W = 120;
inline constexpr double ENG_VSCALE = 0.9;
inline constexpr double ENG_TOP = 22;
inline constexpr double STAFF_H = 32;
inline constexpr double LINE = 8;
inline constexpr double STAFF_TOP = 30;
inline constexpr double MAX_STRETCH = 1.1; // glyphs are never widened by more than 10 %
[[nodiscard]] constexpr double staffGap(int staves) { return staves > 12 ? 64 : 86; }
} // namespace score

// Time to x over a panel of `width` logical pixels showing the timeline's window.
struct AlignedMap {
    double start = 0; // seconds at the left margin
    double span = 30; // seconds across the inner width
    double width = 960;
    [[nodiscard]] double innerW() const;
    [[nodiscard]] double xAt(double seconds) const;
    [[nodiscard]] double timeAtX(double x) const; // never below 0
};

enum class BarStatus { Good, Warn };

// Each hit's target bar: good when within tolerance, warn otherwise; one warn hit makes the bar warn.
[[nodiscard]] std::map<int, BarStatus> barStatuses(const CueReport& report);

// The indexes of the grid's downbeats whose time lies within the window widened by `slackSec` on each side.
struct BarRange {
    std::size_t first = 0;
    std::size_t last = 0; // one past
};
[[nodiscard]] BarRange barsInWindow(const std::vector<double>& downbeatTimes, const AlignedMap& map, double slackSec);

// Whether a hand-drawn bar from `downbeatSec` to `nextSec` is to be drawn: not when both ends lie outside
// the window widened by 10 % of its span on each side.
[[nodiscard]] bool handBarVisible(double downbeatSec, double nextSec, const AlignedMap& map);

} // namespace velvane

#include "ui/score/engraving.h"

namespace velvane {

// Where one engraved measure goes in aligned mode: its nominal box's left edge on the barline, widened to
// the bar's width but never by more than 10 % over the engraving's vertical scale; its ink, which may
// reach past the box, scaled alike. When the bar is wider still, the staff lines run on to the next barline.
struct SlicePlacement {
    double scale = 1;    // horizontal pixels per engraving pixel
    double boxW = 0;     // the nominal box's width on screen
    double inkLeft = 0;  // where the ink extent's left edge lands
    double inkWidth = 0; // and its width on screen
    bool continueStaves = false;
    double staffFrom = 0; // the slice's end, where drawn staff lines take over
    double staffTo = 0;   // the next barline
};
[[nodiscard]] SlicePlacement placeSlice(double barX, double nextBarX, const EngravedRect& box, const EngravedRect& ink);

// The engraved panel's height for an engraving `engravingHeight` tall.
[[nodiscard]] double engravedPanelHeight(double engravingHeight);

} // namespace velvane
