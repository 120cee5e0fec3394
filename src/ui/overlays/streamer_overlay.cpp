#include "ui/overlays/streamer_overlay.h"

#include "ui/theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

QColor streamerColour(const HitPoint* hit) {
    if (hit && hit->streamerColor) {
        switch (*hit->streamerColor) {
        case StreamerColor::White:
            return QColor(0xe6, 0xe9, 0xec);
        case StreamerColor::Green:
            return QColor(0x5e, 0xe0, 0x8a);
        case StreamerColor::Yellow:
            return QColor(0xff, 0xc0, 0x4d);
        case StreamerColor::Red:
            return QColor(0xff, 0x5c, 0x40);
        }
    }
    return hit && hit->important ? QColor(0xff, 0xb4, 0x54) : QColor(0xe6, 0xe9, 0xec);
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
    return c;
}

// Text in the hit's colour with a dark outline, readable over any picture. The outline is the text drawn
// dark at eight offsets: glyphs come from the font cache, where stroking the text's outline as a path
// costs several times the whole rest of the overlay.
void outlinedText(QPainter& p, QPointF at, const QString& text, const QFont& font, const QColor& colour) {
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 200));
    constexpr double d = 1.5;
    const QPointF offsets[] = {{-d, -d}, {0, -d}, {d, -d}, {-d, 0}, {d, 0}, {-d, d}, {0, d}, {d, d}};
    for (const QPointF& o : offsets) p.drawText(at + o, text);
    p.setPen(colour);
    p.drawText(at, text);
}

} // namespace

std::vector<StreamerHit> streamerHits(const Cue& cue, const CueReport& report,
                                      const std::function<int(int)>& displayBar) {
    std::vector<StreamerHit> out;
    for (const HitReport& r : report.reports) {
        const auto it =
            std::find_if(cue.hits.begin(), cue.hits.end(), [&](const HitPoint& h) { return h.id == r.hitId; });
        const HitPoint* hit = it == cue.hits.end() ? nullptr : &*it;
        StreamerHit s;
        s.id = r.hitId;
        s.t = r.relSeconds;
        s.label = r.label;
        s.bar = displayBar ? displayBar(r.target.bar) : r.target.bar;
        s.beat = r.target.beat;
        s.important = hit ? hit->important : r.important;
        s.lead = hit && hit->streamerFeet ? *hit->streamerFeet * FOOT_SEC : STREAMER_LEAD;
        s.color = streamerColour(hit);
        out.push_back(std::move(s));
    }
    return out;
}

double StreamerFrame::ringRadius(double w, double h) const { return (1 - punch) * std::max(w, h) * 0.45 + 8; }

StreamerFrame streamerFrame(const StreamerHit& hit, double ph, double width) {
    StreamerFrame f;
    f.active = hit.t - hit.lead <= ph && ph <= hit.t + PUNCH_TAIL;
    if (!f.active) return f;
    if (ph < hit.t) f.streamerX = std::clamp((ph - (hit.t - hit.lead)) / hit.lead, 0.0, 1.0) * width;
    const double d = ph - hit.t;
    if (d >= -0.03 && d <= PUNCH_TAIL) f.punch = 1 - std::max(0.0, d) / PUNCH_TAIL;
    return f;
}

void paintStreamers(QPainter& p, const QRectF& area, const std::vector<StreamerHit>& hits, double ph) {
    const double w = area.width();
    const double h = area.height();
    p.save();
    p.translate(area.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = [] {
        QFont f = uiFont(11, true);
        f.setPixelSize(15);
        return f;
    }();
    const QFont barFont = [] {
        QFont f = monoFont(10);
        f.setPixelSize(13);
        return f;
    }();
    for (const StreamerHit& hit : hits) {
        const StreamerFrame f = streamerFrame(hit, ph, w);
        if (!f.active) continue;
        if (f.streamerX) {
            const double x = *f.streamerX;
            p.setPen(QPen(withAlpha(hit.color, 0.18), 8));
            p.drawLine(QPointF(x, 0), QPointF(x, h));
            p.setPen(QPen(withAlpha(hit.color, 0.95), 2.5));
            p.drawLine(QPointF(x, 0), QPointF(x, h));
            const double tx = std::min(x + 10, w - 120);
            outlinedText(p, QPointF(tx, 28), QString::fromStdString(hit.label.empty() ? "hit" : hit.label), labelFont,
                         hit.color);
            outlinedText(p, QPointF(tx, 47), QString("%1:%2").arg(hit.bar).arg(hit.beat), barFont, hit.color);
        }
        if (f.punch > 0) {
            // Whole pixels, no antialiasing: the blend over the full picture is the overlay's largest cost.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(0, 0, static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))),
                       withAlpha(hit.color, f.washOpacity()));
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(withAlpha(hit.color, f.punch), 5));
            p.setBrush(Qt::NoBrush);
            const double r = f.ringRadius(w, h);
            p.drawEllipse(QPointF(w / 2, h / 2), r, r);
        }
    }
    p.restore();
}

} // namespace velvane
