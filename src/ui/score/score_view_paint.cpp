// Painting the score view: the aligned bars (washes, barlines, numbers, then the engraving's slices or
// the hand-drawn staves, then the playhead) and the engraved page with its measure boxes.

#include "model/cue_store.h"
#include "ui/score/hand_staves.h"
#include "ui/score/score_engravings.h"
#include "ui/score/score_view.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velvane {

namespace {

QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

constexpr double PAGE_TOP = 8;
// A closing barline's extent in the engraving, measured left from the measure box's right edge.
constexpr double ENGRAVED_BARLINE_PX = 2.4; // from the box's right edge: the stroke and its inset

} // namespace

void ScoreView::paintBarWashes(QPainter& p, const AlignedMap& map) {
    const CueReport& report = store_.report();
    const std::vector<double>& downs = report.grid.downbeatTimes;
    const std::map<int, BarStatus> status = barStatuses(report);
    const int playBar = store_.playheadPos().bar;
    const BarRange range = barsInWindow(downs, map, 1.0);
    const double h = canvas_->height();
    const double right = map.width - score::PAD;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(monoFont(7.5));
    for (std::size_t i = range.first; i < range.last; ++i) {
        const int bar = report.grid.downbeats[i].bar;
        const double x = map.xAt(downs[i]);
        const double x1 = i + 1 < downs.size() ? map.xAt(downs[i + 1]) : right;
        const auto s = status.find(bar);
        if (s != status.end())
            p.fillRect(QRectF(x, 0, x1 - x, h),
                       s->second == BarStatus::Good ? alpha(colours().good, 0.07) : alpha(colours().warning, 0.08));
        if (bar == playBar) p.fillRect(QRectF(x, 0, x1 - x, h), alpha(colours().accent, 0.09));
        p.setPen(QPen(alpha(colours().text, 0.28), 1));
        p.drawLine(QPointF(std::floor(x) + 0.5, 0), QPointF(std::floor(x) + 0.5, h));
        p.setPen(colours().dimText);
        p.drawText(QPointF(x + 4, 13), QString::number(store_.displayBar(bar)));
    }
}

void ScoreView::paintEngravedBars(QPainter& p, const AlignedMap& map) {
    const EngravingState& s = engravings_->state(EngraveMode::Aligned);
    const Engraving& eng = *s.engraving;
    const CueReport& report = store_.report();
    const std::vector<double>& downs = report.grid.downbeatTimes;
    const BarRange range = barsInWindow(downs, map, 1.0);
    const double engH = eng.height * score::ENG_VSCALE;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen staffPen(alpha(colours().text, 0.85), 0.9);
    // The staves' vertical extents on screen: runs of staff lines no further apart than the usual spacing.
    std::vector<std::pair<double, double>> groups;
    double spacing = 1e9;
    for (std::size_t i = 1; i < eng.staffLines.size(); ++i)
        spacing = std::min(spacing, eng.staffLines[i] - eng.staffLines[i - 1]);
    for (std::size_t i = 0; i < eng.staffLines.size(); ++i) {
        const double y = score::ENG_TOP + eng.staffLines[i] * score::ENG_VSCALE;
        if (i > 0 && eng.staffLines[i] - eng.staffLines[i - 1] <= spacing * 1.5)
            groups.back().second = y;
        else
            groups.emplace_back(y, y);
    }
    for (std::size_t i = range.first; i < range.last && i + 1 < downs.size(); ++i) {
        const auto m = s.measureOfBar.find(report.grid.downbeats[i].bar);
        if (m == s.measureOfBar.end()) continue;
        const double x = map.xAt(downs[i]);
        const double x1 = map.xAt(downs[i + 1]);
        if (x1 - x <= 1) continue;
        const EngravedMeasure& em = eng.measures[m->second];
        const MeasureImage& img = s.measureImages[m->second];
        const SlicePlacement sp = placeSlice(x, x1, em.box, em.ink);
        const QRectF target(sp.inkLeft, score::ENG_TOP, sp.inkWidth, engH);
        const QRectF source(em.ink.x - img.left, 0, em.ink.w, eng.height);
        if (!sp.continueStaves) {
            p.drawImage(target, img.image, source);
            continue;
        }
        // A bar wider than its engraving: the measure's closing barline moves from the slice's end to the
        // next barline, so every engraved barline stands on the timeline's; slurs and ties crossing it
        // above or below the staves stay whole.
        const double barlineW = ENGRAVED_BARLINE_PX * sp.scale;
        QPainterPath keep;
        keep.addRect(target.adjusted(-1, -1, 1, 1));
        for (const auto& [top, bottom] : groups)
            keep.addRect(QRectF(sp.staffFrom - barlineW - 0.7, top - 1, barlineW + 0.7, bottom - top + 2));
        keep.setFillRule(Qt::OddEvenFill);
        p.save();
        p.setClipPath(keep);
        p.drawImage(target, img.image, source);
        p.restore();
        p.setPen(staffPen);
        for (double y : eng.staffLines) {
            const double ly = score::ENG_TOP + y * score::ENG_VSCALE;
            p.drawLine(QPointF(sp.staffFrom - barlineW - 0.7, ly), QPointF(sp.staffTo, ly));
        }
        // On whole pixels, ending at the barline, so it reads as sharp as the engraved ones.
        const double right = std::round(sp.staffTo);
        const double w = std::max(1.0, std::round(barlineW));
        for (const auto& [top, bottom] : groups)
            p.fillRect(QRectF(right - w, std::round(top), w, std::round(bottom) - std::round(top) + 1), colours().text);
    }
    // The staff names at the left edge, over whatever slice lies there.
    p.setFont(uiFont(7.5));
    for (const EngravedStaff& st : eng.staves) {
        const double y = score::ENG_TOP + st.y * score::ENG_VSCALE - 4;
        const QString name = QString::fromStdString(st.name);
        const QRectF r(4, y - 11, p.fontMetrics().horizontalAdvance(name) + 6, 13);
        p.fillRect(r, alpha(colours().panel, 0.8));
        p.setPen(colours().dimText);
        p.drawText(r, Qt::AlignCenter, name);
    }
}

void ScoreView::paintAligned(QPainter& p) {
    const AlignedMap map = alignedMap();
    paintBarWashes(p, map);
    if (showsEngraving())
        paintEngravedBars(p, map);
    else
        paintHandStaves(p, store_, map);
    const double x = map.xAt(store_.playheadSec());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colours().brightAccent, 1.5));
    p.drawLine(QPointF(x, 0), QPointF(x, canvas_->height()));
}

std::vector<ScoreView::PageBox> ScoreView::pageBoxes() const {
    std::vector<PageBox> boxes;
    const EngravingState& s = engravings_->state(EngraveMode::Page);
    if (!s.engraving) return boxes;
    const double unit = 10 * 0.72; // one engraving unit, as the worker is set up for pages
    for (const EngravedMeasure& m : s.engraving->measures)
        boxes.push_back(
            {m.cueBar, QRectF(score::PAD + m.box.x, PAGE_TOP + m.box.y - unit, m.box.w, m.box.h + 2 * unit)});
    return boxes;
}

void ScoreView::paintPage(QPainter& p) {
    const EngravingState& s = engravings_->state(EngraveMode::Page);
    if (!s.engraving) return;
    const std::map<int, BarStatus> status = barStatuses(store_.report());
    const int playBar = store_.playheadPos().bar;
    const std::vector<PageBox> boxes = pageBoxes();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const PageBox& b = boxes[i];
        const auto st = status.find(b.bar);
        if (st != status.end()) {
            const bool good = st->second == BarStatus::Good;
            const QColor c = good ? colours().good : colours().warning;
            p.setPen(QPen(alpha(c, 0.55), 1));
            p.setBrush(alpha(c, good ? 0.09 : 0.10));
            p.drawRect(b.rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (b.bar == playBar) {
            p.setPen(QPen(colours().accent, 1.5));
            p.setBrush(alpha(colours().accent, 0.12));
            p.drawRect(b.rect.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        if (static_cast<int>(i) == hoverBox_) p.fillRect(b.rect, alpha(colours().accent, 0.06));
    }
    for (std::size_t i = 0; i < s.pageImages.size() && i < s.engraving->pages.size(); ++i)
        p.drawImage(QPointF(score::PAD, PAGE_TOP + s.engraving->pages[i].y), s.pageImages[i]);
}

} // namespace velvane
