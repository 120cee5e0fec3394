/*
 * Maps cue seconds to panel pixels and back, tells which bars fall in the window, and fits
 * engraved measures to the width their bars take in time. The functions keep no state: the
 * window's start, span and width come in with the map, whose span must not be zero.
 */
#include "ui/score/score_geometry.h"

#include <algorithm>

namespace velvane {

// The floor keeps a very narrow panel from giving a zero or negative width, which timeAtX divides
// by.
double AlignedMap::innerW() const { return std::max(score::MIN_INNER_W, width - 2 * score::PAD); }

// With start 10, span 20 and an inner width of 800, second 15 lies 200 px right of the padding.
double AlignedMap::xAt(double seconds) const { return score::PAD + (seconds - start) / span * innerW(); }

// The inverse of xAt, except that times before zero become zero.
double AlignedMap::timeAtX(double x) const { return std::max(0.0, start + (x - score::PAD) / innerW() * span); }

std::map<int, BarStatus> barStatuses(const CueReport& report) {
    std::map<int, BarStatus> out;
    for (const HitReport& r : report.reports) {
        const BarStatus s = r.target.framesOff.withinTolerance ? BarStatus::Good : BarStatus::Warn;
        auto [it, inserted] = out.emplace(r.target.bar, s);
        // One hit out of tolerance marks the whole bar, in whatever order the hits come; bars
        // without hits have no entry.
        if (!inserted && s == BarStatus::Warn) it->second = BarStatus::Warn;
    }
    return out;
}

// Needs ascending times. The result is a half-open index range, and downbeats exactly on either
// widened edge are included.
BarRange barsInWindow(const std::vector<double>& downbeatTimes, const AlignedMap& map, double slackSec) {
    const auto first = std::lower_bound(downbeatTimes.begin(), downbeatTimes.end(), map.start - slackSec);
    const auto last = std::upper_bound(first, downbeatTimes.end(), map.start + map.span + slackSec);
    return {static_cast<std::size_t>(first - downbeatTimes.begin()),
            static_cast<std::size_t>(last - downbeatTimes.begin())};
}

bool handBarVisible(double downbeatSec, double nextSec, const AlignedMap& map) {
    // A tenth of the span is added on each side: a window from 10 to 20 s accepts 9 to 21 s.
    const double lo = map.start - 0.1 * map.span;
    const double hi = map.start + map.span + 0.1 * map.span;
    auto inside = [&](double t) { return t >= lo && t <= hi; };
    // A bar wider than the whole window has both ends outside yet covers it.
    const bool covers = downbeatSec < lo && nextSec > hi;
    return inside(downbeatSec) || inside(nextSec) || covers;
}

} // namespace velvane

namespace velvane {

SlicePlacement placeSlice(double barX, double nextBarX, const EngravedRect& box, const EngravedRect& ink) {
    SlicePlacement s;
    const double nominal = std::max(1.0, box.w);
    const double barW = nextBarX - barX;
    // The slice fills its bar until the stretch limit is reached; beyond that it stays at the
    // limit and plain staff lines cover the rest.
    s.boxW = std::min(barW, nominal * score::ENG_VSCALE * score::MAX_STRETCH);
    s.scale = s.boxW / nominal;
    // Ink that starts 10 px left of its box begins 20 px left of the bar at scale 2, so the box
    // itself stays on the downbeat.
    s.inkLeft = barX - (box.x - ink.x) * s.scale;
    s.inkWidth = ink.w * s.scale;
    s.continueStaves = barW > s.boxW + 1;
    s.staffFrom = barX + s.boxW;
    s.staffTo = nextBarX;
    return s;
}

double engravedPanelHeight(double engravingHeight) { return score::ENG_TOP + engravingHeight * score::ENG_VSCALE + 14; }

} // namespace velvane
