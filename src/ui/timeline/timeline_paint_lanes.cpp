// Painting the lanes under the staff that come from the music: the music track (its wave on the bars, its
// start and its lock badge) and the score's notes as a roll on the solved timing, the same timing the
// click and the exports use.

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/tempo.h"
#include "ui/stage/stage_rules.h"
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

namespace {
constexpr std::size_t MAX_ROLL_NOTES = 8000;
}

QString ScrubTimeline::musicBadgeText() const {
    const Cue& cue = store_.cue();
    return cue.musicLocked ? QString("⌖ moves with bar %1").arg(store_.displayBar(cue.musicStartBar))
                           : QString("⇥ fixed to timecode");
}

void ScrubTimeline::paintLaneGrip(QPainter& p, double laneTop, double laneH, double width) const {
    // A few short rules centred across the lane's foot: the usual sign that it can be pulled taller.
    const double y = laneTop + laneH - 13 + 4.5;
    p.setPen(QPen(alpha(colours().dimText, 0.45), 1));
    for (double dy : {-1.5, 1.5}) p.drawLine(QPointF(width / 2 - 12, y + dy), QPointF(width / 2 + 12, y + dy));
}

void ScrubTimeline::paintMusicLane(QPainter& p, const TimelineFrame& f, const LaneLayout& lanes) {
    const Palette& pal = colours();
    const double w = f.width;
    const double top = lanes.musicTop;
    const double h = lanes.musicH;
    const double mid = lanes.musicMid();
    p.fillRect(QRectF(0, top - 8, w, h), alpha(pal.text, 0.03));
    p.setPen(pal.line.darker(130));
    p.drawLine(QPointF(0, top - 8), QPointF(w, top - 8));
    p.setPen(QPen(pal.line.lighter(150), 1.5));
    p.drawLine(QPointF(tl::PAD, mid), QPointF(w - tl::PAD, mid));

    const CueReport& report = store_.report();
    const IndexRange bars = visibleRange(report.grid.downbeatTimes, f, 3);
    p.setPen(QPen(tlpaint::barColour(), 2));
    for (std::size_t i = bars.first; i < bars.last; ++i) {
        const double x = f.xAt(report.grid.downbeatTimes[i]);
        p.drawLine(QPointF(x, top - 2), QPointF(x, top + h - 12));
    }
    const auto& beats = report.grid.beats;
    const double perPx = f.viewSpan() / f.innerW();
    const auto from = std::lower_bound(beats.begin(), beats.end(), f.view.viewStart - tl::PAD * perPx,
                                       [](const GridBeat& b, double t) { return b.timeSec < t; });
    p.setPen(QPen(tlpaint::beatColour(), 1));
    for (auto b = from; b != beats.end(); ++b) {
        const double x = f.xAt(b->timeSec);
        if (x > w) break;
        if (!b->isDownbeat) p.drawLine(QPointF(x, mid - 4), QPointF(x, mid + 4));
    }

    // The music's peaks as one outline mirrored about the centre line, stopping just past the window.
    const double start = musicStartSec(store_);
    if (const auto& wave = store_.musicWave(); wave && wave->peaks.size() >= 2 && wave->duration > 0) {
        const std::size_t n = wave->peaks.size();
        const double amp = lanes.musicAmp();
        const double windowEnd = f.view.viewStart + f.viewSpan() * 1.05;
        // One point per pixel at most: a long track at zoom 1 has far more peaks than the lane has pixels.
        const double peaksPerPx = static_cast<double>(n) / std::max(1.0, f.xAt(start + wave->duration) - f.xAt(start));
        const std::size_t stride = std::max<std::size_t>(1, static_cast<std::size_t>(peaksPerPx));
        QPolygonF upper, lower;
        for (std::size_t i = 0; i < n; i += stride) {
            const double t = start + (static_cast<double>(i) + 0.5) / static_cast<double>(n) * wave->duration;
            if (t < 0) continue;
            if (t > windowEnd) break;
            const double x = f.xAt(t);
            if (x < -2) continue;
            float peak = 0;
            for (std::size_t k = i; k < std::min(n, i + stride); ++k) peak = std::max(peak, wave->peaks[k]);
            const double half = std::max(0.5, static_cast<double>(peak) * amp);
            upper << QPointF(x, mid - half);
            lower << QPointF(x, mid + half);
        }
        if (upper.size() >= 2) {
            std::reverse(lower.begin(), lower.end());
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(pal.data, 0.5));
            p.drawPolygon(upper + lower);
        }
    }
    const double sx = f.xAt(std::max(0.0, start));
    if (onScreen(sx, w, 2)) {
        p.setPen(QPen(pal.data, 2));
        p.drawLine(QPointF(sx, top - 6), QPointF(sx, top + h - 12));
    }

    p.setPen(pal.dimText);
    p.setFont(uiFont(7.5, true));
    p.drawText(QPointF(tl::PAD, top + 4), "♫ MUSIC");
    const QString badge = musicBadgeText();
    const QFont badgeFont = uiFont(7.5, true);
    const BadgeBox box = musicBadgeBox(lanes, w, QFontMetricsF(badgeFont).horizontalAdvance(badge));
    const QColor badgeColour = store_.cue().musicLocked ? pal.data : pal.brightAccent;
    p.setPen(QPen(alpha(badgeColour, 0.6), 1));
    p.setBrush(alpha(pal.background, 0.7));
    p.drawRoundedRect(QRectF(box.left, box.top, box.width, box.height), 4, 4);
    p.setPen(badgeColour);
    p.setFont(badgeFont);
    p.drawText(QRectF(box.left, box.top, box.width, box.height), Qt::AlignCenter, badge);
    paintLaneGrip(p, top, h, w);
}

void ScrubTimeline::paintScoreRoll(QPainter& p, const TimelineFrame& f, const LaneLayout& lanes) const {
    const Palette& pal = colours();
    const double w = f.width;
    const auto& notes = *store_.scoreNotes();
    p.fillRect(QRectF(0, lanes.rollTop - 8, w, lanes.rollH), alpha(pal.text, 0.015));
    p.setPen(pal.line.darker(130));
    p.drawLine(QPointF(0, lanes.rollTop - 8), QPointF(w, lanes.rollTop - 8));

    QString title = "♪ SCORE";
    QStringList names;
    for (const ScoreNote& n : notes) {
        if (!n.staffName || n.staffName->empty()) continue;
        const QString name = QString::fromStdString(*n.staffName);
        if (!names.contains(name)) names << name;
        if (names.size() == 4) break;
    }
    if (!names.isEmpty()) title += " · " + names.join(" / ");
    p.setPen(pal.dimText);
    p.setFont(uiFont(7.5, true));
    p.drawText(QPointF(tl::PAD, lanes.rollTop + 2), title);

    int lo = 127, hi = 0;
    for (const ScoreNote& n : notes) {
        lo = std::min(lo, n.midi);
        hi = std::max(hi, n.midi);
    }
    double low = lo - 2, high = hi + 2;
    if (high - low < 20) {
        const double middle = (low + high) / 2;
        low = middle - 10;
        high = middle + 10;
    }
    const double rollTop = lanes.rollTop, rollBot = lanes.rollBot();
    const double rh = std::clamp((rollBot - rollTop) / (high - low) * 0.85, 2.0, 5.0);
    const Cue& cue = store_.cue();
    const TempoSegments& tempo = store_.tempoSegments();
    p.setPen(Qt::NoPen);
    const QColor even = alpha(pal.data, 0.8), odd = alpha(pal.data, 0.45);
    for (std::size_t i = 0; i < notes.size() && i < MAX_ROLL_NOTES; ++i) {
        const ScoreNote& n = notes[i];
        const double gb = downbeatBeatIndex(n.bar, cue.timeSignatures, cue.beatUnit) + n.offBeats;
        const double t0 = timeAtBeat(tempo, gb);
        if (!(t0 <= f.maxTime)) continue;
        const double x = f.xAt(t0);
        if (x > w) continue;
        const double t1 = timeAtBeat(tempo, gb + std::max(0.05, n.durBeats));
        const double x1 = f.xAt(std::min(t1, f.maxTime));
        if (x1 < 0) continue;
        const double y = rollBot - (n.midi - low) / (high - low) * (rollBot - rollTop) - rh / 2;
        p.setBrush(n.staff % 2 == 1 ? odd : even);
        p.drawRoundedRect(QRectF(x, y, std::max(1.5, x1 - x - 0.6), rh), 1, 1);
    }
    paintLaneGrip(p, lanes.rollTop, lanes.rollH, w);
}

} // namespace velvane
