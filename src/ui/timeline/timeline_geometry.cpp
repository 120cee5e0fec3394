/*
 * Converts between seconds and pixels for a window that pans and zooms, and places cards and
 * labels with plain arithmetic. zoomAt and panBy leave the frame they are given alone and return a
 * new view, its start passed through clampViewStart. maxTime and the zoom set the window's span,
 * while contentEnd limits how far it can slide.
 */
#include "ui/timeline/timeline_geometry.h"

#include <algorithm>
#include <numeric>

namespace velvane {

// The floor of 120 keeps the divisions by this width valid in a very narrow widget.
double TimelineFrame::innerW() const { return std::max(120.0, width - 2 * tl::PAD); }

double TimelineFrame::viewSpan() const { return maxTime / std::clamp(view.zoom, tl::MIN_ZOOM, tl::MAX_ZOOM); }

double TimelineFrame::xAt(double seconds) const { return tl::PAD + (seconds - view.viewStart) / viewSpan() * innerW(); }

double TimelineFrame::timeAtX(double x) const {
    return std::clamp(view.viewStart + (x - tl::PAD) / innerW() * viewSpan(), 0.0, contentEnd);
}

double timelineMaxTime(const std::vector<double>& downbeatTimes, const std::vector<double>& hitTimes,
                       double scoreEndSec) {
    double m = std::max(4.0, scoreEndSec);
    for (double t : downbeatTimes) m = std::max(m, t);
    for (double t : hitTimes) m = std::max(m, t);
    return m * 1.04 + 0.4;
}

double clampViewStart(const TimelineFrame& frame, double start) {
    return std::clamp(start, 0.0, std::max(0.0, frame.contentEnd - frame.viewSpan()));
}

TimelineWindowState zoomAt(const TimelineFrame& frame, double x, double factor) {
    const double fixed = frame.timeAtX(x);
    const double span = frame.viewSpan();
    // Taken from the clamped time rather than from x. With start 10, span 20 and 15 s under the
    // pointer it is 0.25; doubling the zoom gives span 10 and start 12.5.
    const double frac = span > 0 ? (fixed - frame.view.viewStart) / span : 0.5;
    TimelineFrame next = frame;
    next.view.zoom = std::clamp(frame.view.zoom * factor, tl::MIN_ZOOM, tl::MAX_ZOOM);
    next.view.viewStart = clampViewStart(next, fixed - frac * next.viewSpan());
    return next.view;
}

TimelineWindowState panBy(const TimelineFrame& frame, double px) {
    TimelineWindowState view = frame.view;
    view.viewStart = clampViewStart(frame, frame.view.viewStart + px / frame.innerW() * frame.viewSpan());
    view.followView = false;
    return view;
}

std::optional<double> pageForPlayhead(const TimelineFrame& frame, double playheadSec) {
    const double span = frame.viewSpan();
    const double start = frame.view.viewStart;
    // With start 0 and span 20, a playhead at 19.5 asks for a start of 18.5, which leaves it 5 %
    // into the new page.
    if (playheadSec > start + 0.95 * span || playheadSec < start)
        return clampViewStart(frame, playheadSec - 0.05 * span);
    return std::nullopt;
}

std::vector<int> cardRows(const std::vector<double>& xs) {
    std::vector<std::size_t> order(xs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
    std::vector<int> rows(xs.size(), 0);
    std::optional<double> last[2];
    for (std::size_t i : order) {
        int row = 0;
        // Markers at 0, 50 and 100 take rows 0, 1 and 0: when both rows are too close, row 0 is
        // used and cards may overlap.
        if (last[0] && xs[i] - *last[0] < tl::MIN_GAP) row = (!last[1] || xs[i] - *last[1] >= tl::MIN_GAP) ? 1 : 0;
        rows[i] = row;
        last[row] = xs[i];
    }
    return rows;
}

double cardLeft(double hitX, double width) {
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires.
    return std::clamp(hitX - tl::CARD_W / 2, tl::PAD, std::max(tl::PAD, width - tl::PAD - tl::CARD_W));
}

IndexRange visibleRange(const std::vector<double>& times, const TimelineFrame& frame, double slackPx) {
    const double perPx = frame.viewSpan() / frame.innerW();
    const double from = frame.view.viewStart + (-slackPx - tl::PAD) * perPx;
    const double to = frame.view.viewStart + (frame.width + slackPx - tl::PAD) * perPx;
    const auto first = std::lower_bound(times.begin(), times.end(), from);
    const auto last = std::upper_bound(first, times.end(), to);
    return {static_cast<std::size_t>(first - times.begin()), static_cast<std::size_t>(last - times.begin())};
}

int labelStep(double pxPerItem, double minPx) {
    if (!(pxPerItem > 0)) return 1;
    static constexpr int base[] = {1, 2, 4, 5};
    // At 10 px per item and 45 px wanted, 4 gives only 40, so the step is 5. The 4 counts at scale
    // 1 only, so 40 is passed over.
    for (int scale = 1; scale < 1'000'000'000 / 10; scale *= 10)
        for (int b : base)
            if ((scale == 1 || b != 4) && b * scale * pxPerItem >= minPx) return b * scale;
    return 1'000'000'000;
}

} // namespace velvane
