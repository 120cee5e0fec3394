/*
 * Turns a cue's hit report into streamers and punches and paints them over a picture. streamerHits
 * joins the report with the cue's hits, setHits stores the result, and paint asks streamerFrame
 * where each hit stands at the playhead, skipping the inactive ones. The costly images live in
 * looks_, which runs parallel to hits_: index i in one belongs to index i in the other, so both
 * must be replaced together. refreshLook has to run before a hit's images are drawn.
 */
#include "ui/overlays/streamer_overlay.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

// A colour chosen on the hit wins over its importance, so an important hit set to Green draws
// green. Null means the report names an id the cue does not hold.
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
        // Joined by id, not by position. A report entry without a hit in the cue is kept, with the
        // report's importance and the default lead.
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
        // A length in feet becomes seconds here: 3 feet * 16/24 = 2.0 s.
        s.lead = hit && hit->streamerFeet ? *hit->streamerFeet * FOOT_SEC : STREAMER_LEAD;
        s.color = streamerColour(hit);
        out.push_back(std::move(s));
    }
    return out;
}

// The ring grows as the punch fades: at 1920 by 1080 its radius is 8 at punch 1, 440 at 0.5, and
// nears 872 at the end.
double StreamerFrame::ringRadius(double w, double h) const { return (1 - punch) * std::max(w, h) * 0.45 + 8; }

StreamerFrame streamerFrame(const StreamerHit& hit, double ph, double width) {
    StreamerFrame f;
    f.active = hit.t - hit.lead <= ph && ph <= hit.t + PUNCH_TAIL;
    if (!f.active) return f;
    // For a hit at 10 s with a 2 s lead and width 800, playhead 9 gives (9 - 8) / 2 * 800 = 400. A
    // lead of zero never reaches the division, as the hit is then active only from hit.t on.
    if (ph < hit.t) f.streamerX = std::clamp((ph - (hit.t - hit.lead)) / hit.lead, 0.0, 1.0) * width;
    const double d = ph - hit.t;
    // Full strength begins 0.03 s ahead of the hit, while the streamer is still drawn. Afterwards
    // it fades evenly: 0.14 s past the hit it is 0.5.
    if (d >= -0.03 && d <= PUNCH_TAIL) f.punch = 1 - std::max(0.0, d) / PUNCH_TAIL;
    return f;
}

namespace {

constexpr double GLOW_WIDTH = 8;
constexpr double CORE_WIDTH = 2.5;
constexpr double LABEL_GAP = 10;
constexpr double LABEL_ROOM = 120; // the label never starts closer than this to the right edge
constexpr double OUTLINE = 1.5;
constexpr double LABEL_HEIGHT = 56; // both baselines (28 and 47) and the descenders

QFont labelFont() {
    QFont f = uiFont(11, true);
    f.setPixelSize(15);
    return f;
}

QFont barFont() {
    QFont f = monoFont(10);
    f.setPixelSize(13);
    return f;
}

QString labelText(const StreamerHit& hit) { return QString::fromStdString(hit.label.empty() ? "hit" : hit.label); }
QString barText(const StreamerHit& hit) { return QString("%1:%2").arg(hit.bar).arg(hit.beat); }

// Covers what refreshLook draws from a hit. Time and lead only move the images, so they are left
// out; a new field that alters the drawing must be added here.
bool sameLook(const StreamerHit& a, const StreamerHit& b) {
    return a.label == b.label && a.bar == b.bar && a.beat == b.beat && a.color == b.color;
}

// Rounded up to whole device pixels: height 56 at ratio 1.5 gives 84. The ratio is set before
// painting so that callers draw in logical units; the fill clears a new QImage's undefined pixels.
QImage transparentImage(double width, double height, double dpr) {
    QImage img(static_cast<int>(std::ceil(width * dpr)), static_cast<int>(std::ceil(height * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

} // namespace

void StreamerOverlay::setHits(std::vector<StreamerHit> hits) {
    std::vector<Look> looks(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const auto old =
            std::find_if(hits_.begin(), hits_.end(), [&](const StreamerHit& h) { return h.id == hits[i].id; });
        if (old != hits_.end() && sameLook(*old, hits[i]))
            looks[i] = std::move(looks_[static_cast<std::size_t>(old - hits_.begin())]);
    }
    // Replaced only after the search, since the indices into looks_ come from the old hits_. A hit
    // without a match has an empty Look, whose null images make refreshLook draw it.
    hits_ = std::move(hits);
    looks_ = std::move(looks);
}

void StreamerOverlay::refreshLook(std::size_t i, double dpr, int height) {
    Look& look = looks_[i];
    const StreamerHit& hit = hits_[i];
    if (look.label.isNull() || look.dpr != dpr) {
        const QFontMetricsF nameMetrics(labelFont());
        const QFontMetricsF barMetrics(barFont());
        const double width =
            std::max(nameMetrics.horizontalAdvance(labelText(hit)), barMetrics.horizontalAdvance(barText(hit))) +
            4 * OUTLINE;
        look.label = transparentImage(width, LABEL_HEIGHT, dpr);
        QPainter p(&look.label);
        p.setRenderHint(QPainter::Antialiasing);
        outlinedText(p, QPointF(2 * OUTLINE, 28), labelText(hit), labelFont(), hit.color);
        outlinedText(p, QPointF(2 * OUTLINE, 47), barText(hit), barFont(), hit.color);
    }
    if (look.strip.isNull() || look.dpr != dpr || look.height != height) {
        look.strip = transparentImage(GLOW_WIDTH, height, dpr);
        QPainter p(&look.strip);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, GLOW_WIDTH, height), withAlpha(hit.color, 0.18));
        p.fillRect(QRectF((GLOW_WIDTH - CORE_WIDTH) / 2, 0, CORE_WIDTH, height), withAlpha(hit.color, 0.95));
    }
    // Recorded last, because the strip's test above still needs the old ratio.
    look.dpr = dpr;
    look.height = height;
}

void StreamerOverlay::paint(QPainter& p, const QRectF& area, double ph) {
    const double w = area.width();
    const double h = area.height();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.translate(area.topLeft());
    for (std::size_t i = 0; i < hits_.size(); ++i) {
        const StreamerHit& hit = hits_[i];
        const StreamerFrame f = streamerFrame(hit, ph, w);
        if (!f.active) continue;
        refreshLook(i, dpr, static_cast<int>(std::ceil(h)));
        const Look& look = looks_[i];
        if (f.streamerX) {
            const double x = *f.streamerX;
            p.drawImage(QPointF(x - GLOW_WIDTH / 2, 0), look.strip);
            // At width 800 and x = 700 the text stops at min(710, 680) = 680 while the strip runs
            // on to the edge. Taking off 2 * OUTLINE cancels the text's inset within its image.
            p.drawImage(QPointF(std::min(x + LABEL_GAP, w - LABEL_ROOM) - 2 * OUTLINE, 0), look.label);
        }
        if (f.punch > 0) {
            // Whole pixels, no antialiasing: the wash covers the full picture and the ring can span most of
            // it, and an antialiased wide ring costs more than everything else here together. It grows too
            // fast for its edge to be seen.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(0, 0, static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))),
                       withAlpha(hit.color, f.washOpacity()));
            p.setPen(QPen(withAlpha(hit.color, f.punch), 5));
            p.setBrush(Qt::NoBrush);
            const double r = f.ringRadius(w, h);
            p.drawEllipse(QPointF(w / 2, h / 2), r, r);
        }
    }
    p.restore();
}

} // namespace velvane
