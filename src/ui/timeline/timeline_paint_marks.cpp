// Painting the marks over the staff that are not the grid itself: the selected stretch, the preview's
// barlines, click-free spans, fermatas and caesuras, and the tempo curve with its nodes.

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/tempo.h"
#include "timing-core/tempo_text.h"
#include "ui/format.h"
#include "ui/theme.h"
#include "ui/timeline/scrub_timeline.h"
#include "ui/timeline/timeline_paint_util.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velvane {

using tlpaint::alpha;
using tlpaint::onScreen;

// Draws nothing without a selected segment. The tint runs from y 16 to 50 below STAFF_Y; the line
// along the top is stronger than the two at the ends, which stop 4 short of the tint's bottom.
void ScrubTimeline::paintSelectedStretch(QPainter& p, const TimelineFrame& f) const {
    const auto segment = store_.selectedSegment();
    if (!segment) return;
    const Palette& pal = colours();
    const double a = f.xAt(segment->fromSec), b = f.xAt(segment->toSec);
    const double bottom = tl::STAFF_Y + 50;
    p.fillRect(QRectF(a, 16, b - a, bottom - 16), alpha(pal.accent, 0.07));
    p.setPen(QPen(alpha(pal.data, 0.7), 1));
    p.drawLine(QPointF(a, 16), QPointF(b, 16));
    p.setPen(QPen(alpha(pal.data, 0.4), 1));
    p.drawLine(QPointF(a, 16), QPointF(a, tl::STAFF_Y + 46));
    p.drawLine(QPointF(b, 16), QPointF(b, tl::STAFF_Y + 46));
}

// Not const, because it refreshes the cache it answers from. The cache key is a full copy of the
// preview cue compared by value, so a changed preview is worked out again. The returned reference
// is to the member itself, so its contents can change on the next call.
const std::vector<double>& ScrubTimeline::previewDownbeats() {
    const auto& preview = store_.previewCue();
    if (!preview) {
        // The key has to go along with the list: if it stayed, showing the same preview again
        // would match it and answer with the emptied list.
        previewFor_.reset();
        previewDowns_.clear();
    } else if (!previewFor_ || !(*previewFor_ == *preview)) {
        // A preview's own report, worked out once per preview rather than on every paint.
        previewFor_ = *preview;
        previewDowns_ = reportCue(*preview).grid.downbeatTimes;
    }
    return previewDowns_;
}

void ScrubTimeline::paintPreviewBarlines(QPainter& p, const TimelineFrame& f) {
    const std::vector<double>& downs = previewDownbeats();
    if (downs.empty()) return;
    QPen dash(alpha(colours().accent, 0.45), 1.5, Qt::CustomDashLine);
    // Qt counts dash lengths in pen widths, so dividing by the 1.5 width gives dashes of 2 and
    // gaps of 4.
    dash.setDashPattern({2 / 1.5, 4 / 1.5});
    p.setPen(dash);
    const IndexRange range = visibleRange(downs, f, 3);
    for (std::size_t i = range.first; i < range.last; ++i) {
        const double x = f.xAt(downs[i]);
        p.drawLine(QPointF(x, tl::STAFF_Y - 16), QPointF(x, tl::STAFF_Y + 16));
    }
}

// Pairs each off switch with the next on switch. Repeats of the same state are ignored: off at bar
// 5, off at 7 and on at 9 give one span from 5 to 9. This relies on the switches being in bar
// order, as nothing here sorts them.
void ScrubTimeline::paintFreeSpans(QPainter& p, const TimelineFrame& f) const {
    const Cue& cue = store_.cue();
    if (!cue.clickSwitches) return;
    std::vector<std::pair<double, double>> spans;
    std::optional<double> open;
    for (const ClickSwitch& s : *cue.clickSwitches) {
        if (!s.on && !open) open = store_.timeAtBar(s.bar);
        if (s.on && open) {
            spans.emplace_back(*open, store_.timeAtBar(s.bar));
            open.reset();
        }
    }
    // An off switch with no later on switch stays free to the end of the frame's time.
    if (open) spans.emplace_back(*open, f.maxTime);
    const Palette& pal = colours();
    QPen dash(alpha(pal.line.lighter(180), 0.7), 1, Qt::CustomDashLine);
    dash.setDashPattern({4, 4});
    p.setFont(uiFont(7.5));
    for (const auto& [from, to] : spans) {
        const double a = f.xAt(from), b = f.xAt(to);
        // Only spans wholly outside the view are skipped; one that starts before the left edge and
        // ends past the right is still drawn.
        if (b < 0 || a > f.width) continue;
        // Set again for each span, because the label below changes the pen.
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(a, tl::STAFF_Y - 14, b - a, 28), 5, 5);
        p.setPen(pal.dimText);
        p.drawText(QRectF(a, tl::STAFF_Y - 30, b - a, 12), Qt::AlignHCenter | Qt::AlignBottom, "free");
    }
}

void ScrubTimeline::paintFermatas(QPainter& p, const TimelineFrame& f) const {
    const Cue& cue = store_.cue();
    const Palette& pal = colours();
    const auto bars = static_cast<double>(store_.report().grid.downbeatTimes.size());
    for (const Hold& h : cue.holds) {
        // Bars count from 1 and there is one downbeat per bar, so a hold on bar 0 or past the last
        // bar has no place to be drawn.
        if (h.bar < 1 || h.bar > bars) continue;
        // Beats within a bar also count from 1, hence the minus one: beat 1 is the downbeat itself
        // and beat 2 lies one beat after it.
        const double beat = downbeatBeatIndex(static_cast<int>(h.bar), cue.timeSignatures, cue.beatUnit) + h.beat - 1;
        const double x = f.xAt(timeAtBeat(store_.tempoSegments(), beat));
        if (!onScreen(x, f.width, 20)) continue;
        // The kind may be unset; that compares unequal to Caesura, so such a hold is drawn as a
        // fermata.
        const bool caesura = h.kind == HoldKind::Caesura;
        p.setPen(pal.brightAccent);
        p.setFont(uiFont(13));
        p.drawText(QRectF(x - 12, tl::STAFF_Y - 36, 24, 18), Qt::AlignCenter, caesura ? "𝄓" : "𝄐");
        p.setFont(monoFont(7));
        p.setPen(pal.dimText);
        p.drawText(QRectF(x - 20, tl::STAFF_Y - 48, 40, 12), Qt::AlignCenter,
                   QString::fromStdString(fmtBpm(h.seconds) + "s"));
    }
}

// A scale held in frozenLane_ wins over one worked out from the cue, so heights on the curve stay
// put while the tempos change.
CurveScale ScrubTimeline::curveScaleNow() const {
    return frozenLane_ ? *frozenLane_ : curveScale(sortedTempoEvents(store_.cue().tempo));
}

// Samples the written tempo at every reported beat to build a polyline, then draws the tempo
// events as nodes over it. Both take their height from the same scale, so the nodes line up with
// the curve.
void ScrubTimeline::paintTempoCurve(QPainter& p, const TimelineFrame& f) const {
    const Cue& cue = store_.cue();
    const Palette& pal = colours();
    const CurveScale scale = curveScaleNow();
    // The written tempo without the holds' slivers: a fermata is time standing still, not a tempo dip.
    const TempoSegments tempo = compileTempo(cue.tempo, cue.timeSignatures, cue.beatUnit);
    const auto& beats = store_.report().grid.beats;
    QPolygonF curve;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const double x = f.xAt(beats[i].timeSec);
        // Drops beats left of the view only while the next beat is also off the left edge. The
        // last point before the edge is kept, so the line enters from outside instead of starting
        // in mid-view.
        if (x < -tl::PAD && i + 1 < beats.size() && f.xAt(beats[i + 1].timeSec) < 0) continue;
        const QPointF point(x, scale.yAt(tempoAtBeat(tempo, beats[i].beatIndex)));
        // Beats closer than a pixel add nothing to the line but its cost; a step in tempo still shows.
        if (!curve.isEmpty() && point.x() - curve.back().x() < 1 && std::abs(point.y() - curve.back().y()) < 1 &&
            i + 1 < beats.size())
            continue;
        curve << point;
        // The point past the right edge is added before stopping, so the line runs out of the
        // view.
        if (x > f.width + 1) break;
    }
    if (curve.size() >= 2) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(alpha(pal.brightAccent, 0.85), 1.5));
        p.drawPolyline(curve);
    }
    const std::string glyph = noteGlyph(cue.beatUnit);
    const auto& downs = store_.report().grid.downbeatTimes;
    const std::optional<int> dragged = gesture_ ? gesture_->curveNodeBar() : std::nullopt;
    for (const TempoEvent& e : sortedTempoEvents(cue.tempo)) {
        // A fractional start bar goes to the nearest downbeat, halves upwards: 4.5 becomes bar 5.
        // The range check must come before the index below, which is bar minus one.
        const int bar = static_cast<int>(std::lround(e.startBar));
        if (bar < 1 || bar > static_cast<int>(downs.size())) continue;
        const double x = f.xAt(downs[static_cast<std::size_t>(bar) - 1]);
        if (!onScreen(x, f.width, 8)) continue;
        const double y = scale.yAt(e.tempo);
        p.setPen(QPen(pal.brightAccent, 1.5));
        // A ramp's node is solid; a steady one is filled with the panel colour, which hides the
        // curve beneath and looks hollow.
        p.setBrush(e.ramp ? QBrush(pal.brightAccent) : QBrush(pal.panel));
        p.drawEllipse(QPointF(x, y), 5.5, 5.5);
        // Only the node being dragged shows its tempo, rounded to a tenth: 119.96 becomes 1199.6,
        // then 1200, and reads as 120.
        if (dragged && *dragged == bar) {
            p.setFont(uiFont(8.5, true));
            p.drawText(QPointF(x + 8, y - 8),
                       QString::fromStdString(glyph + "=" + fmtBpm(std::round(e.tempo * 10) / 10)));
        }
    }
}

} // namespace velvane
