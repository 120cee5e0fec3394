// Painting the scrub timeline, back to front: the pickup shade before the picture, the picture's sound
// band, the film lane, hit cards, tempo markings, bar numbers, the A/B loop, the staff, beat ticks,
// barlines, meters, hit dots and the playhead. Items outside the window are never drawn.

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/tempo_text.h"
#include "timing-core/verdict.h"
#include "ui/format.h"
#include "ui/theme.h"
#include "ui/timeline/bar_editor.h"
#include "ui/timeline/scrub_timeline.h"
#include "ui/timeline/timeline_paint_util.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velvane {

using tlpaint::alpha;
using tlpaint::onScreen;

// Decodes the filmstrip's tiles on first use and hands the same images back on later paints. The
// result runs parallel to the strip's tile list: a tile that fails to decode is still added, as a
// null image, so index i means the same frame in both and the painter can skip it.
const std::vector<QImage>& ScrubTimeline::filmTiles() {
    const auto& strip = store_.filmstrip();
    // The key mixes the address of the tile list with its length, so a new strip or a changed
    // count triggers a fresh decode. Without a strip the key is 0 and the list comes back empty.
    const std::size_t key = strip ? reinterpret_cast<std::uintptr_t>(&strip->tiles) ^ strip->tiles.size() : 0;
    if (key == tilesFor_ && strip && tiles_.size() == strip->tiles.size()) return tiles_;
    tiles_.clear();
    tilesFor_ = key;
    if (!strip) return tiles_;
    for (const FilmstripTile& tile : strip->tiles) {
        const std::string& url = tile.url;
        // The base64 payload follows the first comma of a data URL. A string with no comma is
        // decoded whole.
        const std::size_t comma = url.find(',');
        const QByteArray data =
            QByteArray::fromBase64(QByteArray::fromStdString(comma == std::string::npos ? url : url.substr(comma + 1)));
        // Decoded once, in the painter's own format: a tile converted on every paint costs more than the
        // rest of the timeline together.
        tiles_.push_back(QImage::fromData(data, "JPEG").convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return tiles_;
}

// Draws the sound's outline for one view into a 32 pixel tall image and reuses it until something
// in the key changes. It reads the first and middle peak without checking, so the caller must have
// a wave with peaks; paintEvent asks for at least two.
const QImage& ScrubTimeline::waveBand(const TimelineFrame& f, double videoStart, double staffY) {
    const WaveData& wave = *store_.wave();
    const double w = f.width;
    // Address and length alone could match a new wave placed in the same memory, so two sample
    // peaks join the key. The rest is whatever moves or scales the outline: start, zoom, scroll,
    // width, end time and pixel ratio.
    const std::vector<double> key{static_cast<double>(reinterpret_cast<std::uintptr_t>(wave.peaks.data())),
                                  static_cast<double>(wave.peaks.size()),
                                  wave.peaks.front(),
                                  wave.peaks[wave.peaks.size() / 2],
                                  wave.duration,
                                  videoStart,
                                  f.view.zoom,
                                  f.view.viewStart,
                                  f.width,
                                  f.maxTime,
                                  devicePixelRatioF()};
    if (key == waveBandFor_ && !waveBand_.isNull()) return waveBand_;
    waveBandFor_ = key;
    const double dpr = devicePixelRatioF();
    // Sized in device pixels and rounded up, so a fractional ratio doesn't cut off the last
    // column. Setting the ratio on the image then lets the painter below work in logical pixels.
    waveBand_ = QImage(static_cast<int>(std::ceil(w * dpr)), static_cast<int>(std::ceil(32 * dpr)),
                       QImage::Format_ARGB32_Premultiplied);
    waveBand_.setDevicePixelRatio(dpr);
    waveBand_.fill(Qt::transparent);
    QPainter p(&waveBand_);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the staff line to y = 16, the middle of the image. paintEvent places the image at
    // staffY - 16, which undoes the shift.
    p.translate(0, 16 - staffY); // drawn in the timeline's own coordinates
    const double n = static_cast<double>(wave.peaks.size());
    QPainterPath upper;
    std::vector<QPointF> lower;
    // Only the peaks under the window (and one beyond each edge).
    const double perPx = f.viewSpan() / f.innerW();
    // The time at x = -4, found by running the x mapping backwards, then shifted by videoStart
    // because peaks are counted from the start of the sound and not of the timeline.
    const double from = f.view.viewStart + (-4 - tl::PAD) * perPx - videoStart;
    const double to = f.view.viewStart + (w + 4 - tl::PAD) * perPx - videoStart;
    // Turns seconds into a peak index, clamped while still a double because casting a negative
    // value to an unsigned type is undefined. With 1000 peaks over 10 s, 2.5 s gives 250, -1 s
    // gives 0 and 12 s gives 1000, one past the end.
    const auto clampIndex = [&](double sec) {
        return static_cast<std::size_t>(std::clamp(std::floor(sec / wave.duration * n), 0.0, n));
    };
    const std::size_t firstPeak = wave.duration > 0 ? clampIndex(from) : 0;
    // The end is exclusive, so the +2 takes in the peak at the edge and one more, capped at the
    // list's length. With no duration both bounds are 0, the loop doesn't run and the image stays
    // transparent.
    const std::size_t lastPeak = wave.duration > 0 ? std::min(wave.peaks.size(), clampIndex(to) + 2) : 0;
    // One point per pixel column, the loudest peak in it: the outline never has more points than the
    // drawing has columns, however long the sound or far out the zoom.
    int column = std::numeric_limits<int>::min();
    double columnPeak = 0;
    // Adds the finished column to both edges of the outline. It does nothing until a first column
    // exists, which the minimum int marks.
    const auto flush = [&] {
        if (column == std::numeric_limits<int>::min()) return;
        const double x = column;
        // Silence keeps half a pixel on each side, so the band thins to a line instead of
        // vanishing. A peak of 1 reaches 15 pixels, one short of the image's edge.
        const double h = std::max(0.5, columnPeak * 15);
        // The first point must be a moveTo: a lineTo on an empty path would start the outline at
        // the origin.
        if (upper.elementCount() == 0)
            upper.moveTo(x, staffY - h);
        else
            upper.lineTo(x, staffY - h);
        lower.emplace_back(x, staffY + h);
    };
    for (std::size_t i = firstPeak; i < lastPeak; ++i) {
        // Each peak stands at the middle of its slice of time. With 1000 peaks over 10 s, peak 250
        // falls 2.505 s after the picture's start.
        const double t = videoStart + ((static_cast<double>(i) + 0.5) / n) * wave.duration;
        if (t > f.maxTime) break;
        const int x = static_cast<int>(std::floor(f.xAt(t)));
        // Peaks arrive in time order, so a new x means the previous column is complete and can be
        // written out before its maximum is reset.
        if (x != column) {
            flush();
            column = x;
            columnPeak = 0;
        }
        columnPeak = std::max(columnPeak, static_cast<double>(wave.peaks[i]));
    }
    // The last column has no successor to trigger its flush, so it is written here.
    flush();
    // The lower edge is walked from right to left, so the path runs along the top, back along the
    // bottom and closes into one shape without crossing itself.
    for (auto it = lower.rbegin(); it != lower.rend(); ++it) upper.lineTo(*it);
    upper.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(colours().accent, 0.16));
    p.drawPath(upper);
    return waveBand_;
}

// Keeps laid-out text between paints, with one cache per role. Each role is drawn with a font of
// its own (0 name, 1 timecode, 2 status), so a layout isn't redone for another font. Use the
// returned reference at once: a later call for the same role may empty the cache.
const QStaticText& ScrubTimeline::laidOut(const QString& text, int role) {
    auto& cache = laidOut_[role];
    if (cache.size() > 4096) cache.clear(); // texts of long-gone edits
    auto it = cache.find(text);
    if (it == cache.end()) {
        QStaticText laid(text);
        // Labels are typed text; plain format keeps something like "<b>" from being read as
        // markup.
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        it = cache.emplace(text, std::move(laid)).first;
    }
    return it->second;
}

// The blank card, shadow included, drawn once per pixel ratio and stamped under each hit's text.
// The 4 spare pixels each way hold the shadow, which is offset by 2 and 2.5.
const QImage& ScrubTimeline::cardFace() {
    const double dpr = devicePixelRatioF();
    if (!cardFace_.isNull() && cardFace_.devicePixelRatio() == dpr) return cardFace_;
    const Palette& pal = colours();
    cardFace_ = QImage(static_cast<int>(std::ceil((tl::CARD_W + 4) * dpr)),
                       static_cast<int>(std::ceil((tl::CARD_H + 4) * dpr)), QImage::Format_ARGB32_Premultiplied);
    cardFace_.setDevicePixelRatio(dpr);
    cardFace_.fill(Qt::transparent);
    QPainter p(&cardFace_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70)); // the soft shadow, offset down and right
    p.drawRoundedRect(QRectF(2, 2.5, tl::CARD_W, tl::CARD_H), 6, 6);
    p.setPen(pal.line);
    p.setBrush(pal.panel);
    // The half pixel inset puts the one pixel outline on pixel centres, where it stays sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, tl::CARD_W - 1, tl::CARD_H - 1), 6, 6);
    return cardFace_;
}

// Paints everything in one pass, where later calls cover earlier ones, so the order of the blocks
// is the stacking order. The frame, the lane layout and the playhead's x are taken once at the top
// and shared, which keeps all layers on the same view.
void ScrubTimeline::paintEvent(QPaintEvent*) {
    const Palette& pal = colours();
    const TimelineFrame f = frame();
    const double w = f.width;
    const Cue& cue = store_.cue();
    const CueReport& report = store_.report();
    // Without a callback for the picture's start, the picture begins at time 0.
    const double videoStart = videoStartSec_ ? videoStartSec_() : 0.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), pal.background);
    const QColor barColour = tlpaint::barColour();
    const QColor beatColour = tlpaint::beatColour();
    const double staffY = tl::STAFF_Y;
    const LaneLayout lanes = laneLayout(store_);
    const bool playing = store_.playing();
    const double playX = f.xAt(store_.playheadSec());

    paintSelectedStretch(p, f);

    // The picture's start: pickup bars play before it.
    if (videoStart > 0.02 && videoStart < f.maxTime) {
        const double vx = f.xAt(videoStart);
        // When the view has scrolled past the picture's start, vx lies left of the padding and the
        // width is held at 0 instead of going negative.
        p.fillRect(QRectF(tl::PAD, 16, std::max(0.0, vx - tl::PAD), staffY + 50), QColor(0, 0, 0, 72));
        QPen dash(pal.info, 1.5, Qt::CustomDashLine);
        // Dash lengths count in pen widths, so {2, 2} with a 1.5 pen gives 3 pixels on and 3 off.
        dash.setDashPattern({2, 2});
        p.setPen(dash);
        p.drawLine(QPointF(vx, 16), QPointF(vx, staffY + 46));
        p.setFont(uiFont(8));
        p.drawText(QPointF(vx + 5, 26), "▶ picture");
    }

    // The picture's sound, mirrored about the staff.
    if (store_.prefs().showWave && store_.wave() && store_.wave()->peaks.size() >= 2)
        p.drawImage(QPointF(0, staffY - 16), waveBand(f, videoStart, staffY));

    // The film lane.
    if (lanes.film) {
        const double filmTop = lanes.filmTop;
        const double filmH = lanes.filmH;
        p.fillRect(QRectF(0, filmTop - 8, w, filmH), Qt::black);
        p.setPen(pal.line);
        p.drawLine(QPointF(0, filmTop - 8), QPointF(w, filmTop - 8));
        const auto& tiles = store_.filmstrip()->tiles;
        const std::vector<QImage>& images = filmTiles();
        for (std::size_t i = 0; i < tiles.size() && i < images.size(); ++i) {
            const double t = tiles[i].t;
            // Each tile fills the stretch from halfway to its left neighbour to halfway to its
            // right one. With tiles at 0, 2 and 4 s the spans are 0 to 1, 1 to 3 and 3 to 5: the
            // first starts at its own time and the last mirrors its left half. A lone tile gets
            // 0.75 s.
            const double from = i == 0 ? t : (tiles[i - 1].t + t) / 2;
            const double to =
                i + 1 < tiles.size() ? (t + tiles[i + 1].t) / 2 : t + (i > 0 ? (t - tiles[i - 1].t) / 2 : 0.75);
            const double x0 = f.xAt(from + videoStart);
            const double x1 = f.xAt(to + videoStart);
            // Also drops spans with no width, such as tiles sharing one time, before the scaling
            // below divides by the target's size.
            if (x1 <= x0 || x1 < -40 || x0 > w + 40) continue;
            const QRectF target(x0, filmTop - 6, x1 - x0, filmH - 8);
            const QImage& img = images[i];
            if (img.isNull()) continue;
            // Cropped about the centre to cover the span.
            const double scale = std::max(target.width() / img.width(), target.height() / img.height());
            // The larger scale wins, so the picture fills the span and only one direction is
            // cropped. A 160 by 90 tile in a 60 by 40 target scales by 0.444, which uses 135 by 90
            // of the source, starting 12.5 pixels in.
            const QSizeF src(target.width() / scale, target.height() / scale);
            p.drawImage(target, img,
                        QRectF(QPointF((img.width() - src.width()) / 2, (img.height() - src.height()) / 2), src));
        }
        p.setPen(pal.dimText);
        p.setFont(uiFont(7.5, true));
        p.drawText(QPointF(tl::PAD, filmTop + 6), "▣ PICTURE");
        paintLaneGrip(p, filmTop, filmH, w);
    }
    if (lanes.music) paintMusicLane(p, f, lanes);
    if (lanes.roll) paintScoreRoll(p, f, lanes);
    paintPreviewBarlines(p, f);

    // Suggested sync points: faint dashed stems with an open diamond on the staff, under everything the
    // composer made.
    if (!suggestions_.empty()) {
        QPen dash(alpha(pal.info, 0.55), 1, Qt::CustomDashLine);
        dash.setDashPattern({3, 3});
        for (double t : suggestions_) {
            const double x = f.xAt(t);
            if (!onScreen(x, w, 8)) continue;
            p.setPen(dash);
            p.drawLine(QPointF(x, tl::CARD_TOP + 4), QPointF(x, staffY - 8));
            p.setPen(QPen(alpha(pal.info, 0.8), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygonF({QPointF(x, staffY - 7), QPointF(x + 5, staffY - 2), QPointF(x, staffY + 3),
                                     QPointF(x - 5, staffY - 2)}));
        }
    }

    // Hit cards, in two rows, culled outside the window when zoomed in.
    std::vector<double> xs;
    // Holds a position for every report, on screen or not, so that xs, rows and report.reports
    // share one index. The hit dots further down use xs again.
    for (const HitReport& r : report.reports) xs.push_back(f.xAt(r.relSeconds));
    const std::vector<int> rows = cardRows(xs);
    const QFont nameFont = uiFont(8.5, true);
    const QFont tcFont = monoFont(8);
    const QFont statusFont = uiFont(7.5);
    const QImage& face = cardFace();
    paintedCards_.clear();
    for (std::size_t i = 0; i < report.reports.size(); ++i) {
        const HitReport& r = report.reports[i];
        const double x = xs[i];
        // Culling leaves a card's width of slack beyond the padding. At zoom 1 no card is skipped.
        if (f.view.zoom > 1 && (x < tl::PAD - tl::CARD_W || x > w - tl::PAD + tl::CARD_W)) continue;
        const HitVerdict verdict = hitVerdict(r);
        const bool good = verdict.good();
        const QColor colour = good ? pal.good : pal.warning;
        const double top = tl::CARD_TOP + rows[i] * tl::ROW_DY;
        p.setPen(QPen(alpha(colour, 0.4), 1));
        // The stem stands at the hit's exact x, while the card's left edge comes from cardLeft, so
        // the two need not be centred on each other.
        p.drawLine(QPointF(x, top + tl::CARD_H), QPointF(x, staffY - 7));
        const QRectF card(cardLeft(x, w), top, tl::CARD_W, tl::CARD_H);
        p.drawImage(card.topLeft(), face);
        p.fillRect(QRectF(card.left() + 1, card.top() + 3, 3, card.height() - 6), colour);
        std::string name = r.label.empty() ? "sync point" : r.label;
        const QString qname = QString::fromStdString(name);
        p.setPen(pal.text);
        p.setFont(nameFont);
        // Names of up to 15 characters are shown whole; a longer one keeps 14 and gains an
        // ellipsis, so it takes 15 as well.
        p.drawStaticText(QPointF(card.left() + 9, card.top() + 3),
                         laidOut(qname.size() > 15 ? qname.left(14) + "…" : qname, 0));
        const auto hit =
            std::find_if(cue.hits.begin(), cue.hits.end(), [&](const HitPoint& h) { return h.id == r.hitId; });
        p.setPen(pal.data);
        p.setFont(tcFont);
        // The timecode comes from the cue and not from the report, matched by id. If the cue has
        // no such hit, the card is drawn without that line.
        if (hit != cue.hits.end())
            p.drawStaticText(QPointF(card.left() + 9, card.top() + 18),
                             laidOut(QString::fromStdString(formatTC(hit->tc, cue.rate)), 1));
        std::string status = "● " + verdict.phrase;
        if (r.target.beat != 1) status += " · beat " + std::to_string(r.target.beat);
        if (r.anchored) status += " ⌖";
        p.setPen(colour);
        p.setFont(statusFont);
        const QString qstatus = QString::fromStdString(status);
        p.drawStaticText(QPointF(card.left() + 9, card.top() + 32), laidOut(qstatus, 2));
        // Records what was painted, in drawing order: the list is emptied on each paint and culled
        // cards never enter it, so its indices do not match those of the reports.
        paintedCards_.push_back({r.hitId, qstatus, good});
    }

    // Tempo markings at the bars where the tempo changes.
    p.setFont(uiFont(8.5, true));
    // Far enough left that the first marking passes the spacing test.
    double lastTempoX = -1e9;
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    // Maps a start bar, counted from 1, to the x of its downbeat: bar 5 reads entry 4. A bar
    // outside the solved grid has no position, and its marking is skipped.
    const auto barX = [&](double startBar) -> std::optional<double> {
        const int bar = static_cast<int>(std::lround(startBar));
        if (bar < 1 || bar > static_cast<int>(report.grid.downbeatTimes.size())) return std::nullopt;
        return f.xAt(report.grid.downbeatTimes[static_cast<std::size_t>(bar - 1)]);
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TempoEvent& e = events[i];
        const auto at = barX(e.startBar);
        if (!at) continue;
        const double x = *at;
        // A ramp to a different tempo: a dashed line to the next marking, named by its direction.
        const auto nextX = i + 1 < events.size() ? barX(events[i + 1].startBar) : std::nullopt;
        // events[i + 1] is read only after nextX proves that a next marking exists. A ramp between
        // equal tempos counts as no ramp.
        const bool ramps = e.ramp && nextX.has_value() && std::abs(events[i + 1].tempo - e.tempo) > 1e-9;
        const double toX = nextX.value_or(x);
        // Comes before the spacing test, so the dashes still show when the ramp's own marking is
        // off to the left or dropped for lack of room. They start 42 pixels in to clear the
        // marking's text.
        if (ramps && toX > 0 && x < w) {
            QPen dash(alpha(pal.data, 0.6), 1, Qt::CustomDashLine);
            dash.setDashPattern({3, 3});
            p.setPen(dash);
            p.drawLine(QPointF(x + 42, tl::TEMPO_Y - 4), QPointF(toX, tl::TEMPO_Y - 4));
        }
        // A marking too close to the last one drawn would print over it: the zoom shows it.
        if (!onScreen(x, w, 60) || x - lastTempoX < 56) continue;
        // Moves only when a marking is really drawn, so spacing is measured from visible text.
        // With markings at 100, 140 and 170, the second is dropped and the third, 70 from the
        // first, is kept.
        lastTempoX = x;
        p.setPen(pal.brightAccent);
        const FeltTempo felt = feltTempoAtBar(cue, e.startBar, e.tempo);
        // Rounded to a tenth before formatting, so 119.96 reads as 120.
        const double tempo = std::round(felt.bpm * 10) / 10;
        p.drawText(QPointF(x, tl::TEMPO_Y), QString::fromStdString(felt.glyph + "=" + fmtBpm(tempo)));
        if (ramps && toX - x > 80) {
            p.save();
            p.setFont(uiFont(8, false));
            QFont italic = p.font();
            italic.setItalic(true);
            p.setFont(italic);
            p.setPen(pal.data);
            p.drawText(QPointF(x + 46, tl::TEMPO_Y - 8), events[i + 1].tempo > e.tempo ? "accel." : "rit.");
            p.restore();
        }
    }

    // Bar numbers between barlines (pickups in the info colour, italic), thinned so they never collide.
    const auto& downs = report.grid.downbeatTimes;
    const IndexRange bars = visibleRange(downs, f, 60);
    // The mean bar width over the visible downbeats: five of them spanning 400 pixels have four
    // gaps, so 100 each. With fewer than two there is no gap to divide by, and the full width
    // stands in.
    const double pxPerBar = bars.last > bars.first + 1 ? (f.xAt(downs[bars.last - 1]) - f.xAt(downs[bars.first])) /
                                                             static_cast<double>(bars.last - 1 - bars.first)
                                                       : w;
    const int barStep = labelStep(pxPerBar, 30);
    {
        QFont font = monoFont(8);
        QFont pickupFont = font;
        pickupFont.setItalic(true);
        // 0 means no bar is being edited, since bars count from 1 here.
        const int editing = barEditor_->isVisible() ? barEditor_->bar() : 0;
        const std::size_t from = bars.first > 0 ? bars.first - 1 : 0; // the bar whose middle may be on screen
        for (std::size_t i = from; i < bars.last; ++i) {
            const int display = store_.displayBar(static_cast<int>(i) + 1);
            // Thinning goes by the displayed number: a step of 4 shows 1, 4, 8 and so on. Pickup
            // bars, numbered 0 or below, and the bar open in the editor always pass.
            if (display > 1 && display % barStep != 0 && static_cast<int>(i) + 1 != editing) continue;
            const double x0 = f.xAt(downs[i]);
            // The last bar has no following downbeat, so it ends where the staff line does.
            const double x1 = i + 1 < downs.size() ? f.xAt(downs[i + 1]) : w - tl::PAD;
            if (x1 < 0 || x0 > w) continue;
            const bool open = static_cast<int>(i) + 1 == editing;
            QFont face = display <= 0 ? pickupFont : font;
            face.setBold(open);
            p.setFont(face);
            p.setPen(open ? pal.brightAccent : display <= 0 ? pal.info : alpha(pal.dimText, 0.8));
            // With every bar numbered, the number sits in the middle of its bar. When thinned, it
            // sits just right of its own barline, as the middle of so narrow a bar would say
            // little.
            const double mid = barStep == 1 ? (x0 + x1) / 2 : x0 + 6;
            p.drawText(QRectF(mid - 20, tl::BAR_NUM_Y - 11, 40, 14), Qt::AlignCenter, QString::number(display));
        }
    }

    paintFreeSpans(p, f);

    // The A/B loop, like repeat signs.
    if (const auto& loop = store_.loopRegion()) {
        const double a = f.xAt(loop->start);
        const double b = f.xAt(loop->end);
        p.fillRect(QRectF(a, staffY - 26, b - a, 10), alpha(pal.accent, 0.14));
        p.setPen(QPen(pal.brightAccent, 2));
        // Each bracket's short arms point inwards, towards the looped stretch.
        p.drawPolyline(QPolygonF({QPointF(a + 5, staffY - 26), QPointF(a, staffY - 26), QPointF(a, staffY - 16),
                                  QPointF(a + 5, staffY - 16)}));
        p.drawPolyline(QPolygonF({QPointF(b - 5, staffY - 26), QPointF(b, staffY - 26), QPointF(b, staffY - 16),
                                  QPointF(b - 5, staffY - 16)}));
        p.setFont(uiFont(7.5));
        p.drawText(QRectF(a, staffY - 40, b - a, 14), Qt::AlignCenter, "loop");
    }

    // The staff, beat ticks and barlines.
    p.setPen(QPen(pal.line.lighter(150), 1.5));
    p.drawLine(QPointF(tl::PAD, staffY), QPointF(w - tl::PAD, staffY));
    // Beat ticks only where they stand apart; barlines every `barStep` bars when bars are narrower still.
    const auto& beats = report.grid.beats;
    // A binary search, which relies on the grid's beats being in time order.
    const auto beatAt = [&](double sec) {
        return std::lower_bound(beats.begin(), beats.end(), sec,
                                [](const GridBeat& b, double t) { return b.timeSec < t; });
    };
    const double perPx = f.viewSpan() / f.innerW();
    const auto firstBeat = beatAt(f.view.viewStart + (-2 - tl::PAD) * perPx);
    const auto lastBeat = beatAt(f.view.viewStart + (w + 2 - tl::PAD) * perPx);
    const auto beatCount = static_cast<double>(lastBeat - firstBeat);
    // Ticks need 4 pixels each on average: in a 1000 pixel window 200 beats are drawn and 300 are
    // not.
    if (beatCount > 0 && w / beatCount >= 4) {
        for (auto b = firstBeat; b != lastBeat; ++b) {
            if (b->isDownbeat) continue;
            const double x = f.xAt(b->timeSec);
            // Set again for each tick because the flare below changes the pen.
            p.setPen(QPen(beatColour, 1));
            p.drawLine(QPointF(x, staffY - 5), QPointF(x, staffY + 5));
            // A tick the playhead has just passed flares, so the beat is seen as well as heard.
            const double d = playX - x;
            // The flare fades with distance in pixels, not time: at 45 of the 90 pixels its
            // opacity is 0.35. Zooming in therefore makes it pass sooner.
            if (playing && d >= 0 && d < 90) {
                p.setPen(QPen(alpha(pal.brightAccent, (1 - d / 90) * 0.7), 1.4));
                p.drawLine(QPointF(x, staffY - 6), QPointF(x, staffY + 6));
            }
        }
    }
    const int barlineStep = pxPerBar >= 4 ? 1 : barStep;
    for (std::size_t i = bars.first; i < bars.last; ++i) {
        const double x = f.xAt(downs[i]);
        if (!onScreen(x, w, 3)) continue;
        // Counts bars from the start of the grid, not by displayed number. The first bar and the
        // one under the mouse are exempt from thinning.
        if (i > 0 && (i + 1) % static_cast<std::size_t>(barlineStep) != 0 && static_cast<int>(i) + 1 != hoverBar_)
            continue;
        if (static_cast<int>(i) + 1 == hoverBar_)
            p.setPen(QPen(pal.accent, 3));
        else
            p.setPen(QPen(barColour, i == 0 ? 2.6 : 2));
        p.drawLine(QPointF(x, staffY - 16), QPointF(x, staffY + 16));
        const double d = playX - x;
        if (playing && d >= 0 && d < 150) {
            // Two strokes make the glow, a wide faint one under a narrow bright one. Halfway along
            // the 150 pixels, their opacities are 0.11 and 0.475.
            const double heat = 1 - d / 150;
            p.setPen(QPen(alpha(pal.brightAccent, heat * 0.22), 6));
            p.drawLine(QPointF(x, staffY - 16), QPointF(x, staffY + 16));
            p.setPen(QPen(alpha(pal.brightAccent, heat * 0.95), 2.2));
            p.drawLine(QPointF(x, staffY - 16), QPointF(x, staffY + 16));
        }
    }

    paintFermatas(p, f);

    // Meters where they change.
    QFont serif("serif");
    serif.setBold(true);
    serif.setPointSizeF(10);
    p.setFont(serif);
    p.setPen(pal.text);
    double lastMeterX = -1e9;
    for (const TimeSignature& sig : normalizeTimeSignatures(cue.timeSignatures)) {
        const int bar = static_cast<int>(sig.startBar);
        if (bar < 1 || bar > static_cast<int>(downs.size())) continue;
        const double x = std::max(tl::PAD + 9, f.xAt(downs[static_cast<std::size_t>(bar - 1)]));
        if (!onScreen(x, w, 10) || x - lastMeterX < 22) continue;
        lastMeterX = x;
        p.drawText(QRectF(x - 10, staffY + 18, 20, 14), Qt::AlignCenter, QString::number(sig.numerator));
        p.drawText(QRectF(x - 10, staffY + 36, 20, 14), Qt::AlignCenter, QString::number(sig.denominator));
    }

    // Hit dots on the staff.
    for (std::size_t i = 0; i < report.reports.size(); ++i) {
        const HitReport& r = report.reports[i];
        const double x = xs[i];
        if (!onScreen(x, w, 10)) continue;
        // The dot is coloured by the frame tolerance alone, while the card above takes its colour
        // from the full verdict.
        const QColor colour = r.target.framesOff.withinTolerance ? pal.good : pal.warning;
        const bool selected = store_.selectedHitId() == r.hitId;
        const auto& multi = store_.selectedHitIds();
        // The ring marks membership of the multiple selection; the larger outlined dot marks the
        // single selected hit. A hit can carry both.
        if (std::find(multi.begin(), multi.end(), r.hitId) != multi.end()) {
            p.setPen(QPen(pal.brightAccent, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, staffY), 9.5, 9.5);
        }
        p.setPen(selected ? QPen(pal.text, 1) : Qt::NoPen);
        p.setBrush(colour);
        const double radius = selected ? 6.5 : 5.5;
        p.drawEllipse(QPointF(x, staffY), radius, radius);
    }

    if (store_.prefs().tempoLane) paintTempoCurve(p, f);

    // A tag while a suggestion is previewed, and the hint that bars can be shaped while nothing else shows.
    if (store_.previewCue()) {
        p.setFont(uiFont(7.5, true));
        // Placed from the zoom button's left edge, so the tag moves along when the button does.
        const QRectF tag(zoomOut_->x() - 170, 6, 56, 16);
        p.setPen(QPen(pal.accent, 1));
        p.setBrush(alpha(pal.accent, 0.12));
        p.drawRoundedRect(tag, 4, 4);
        p.drawText(tag, Qt::AlignCenter, "preview");
    } else if (!barEditor_->isVisible() && !lanes.any()) {
        p.setFont(uiFont(7.5));
        p.setPen(alpha(pal.dimText, 0.75));
        p.drawText(QPointF(tl::PAD, lanes.height - 8),
                   "✎ click a bar number to shape it: tempo, meter, accel. / rit., fermata");
    }

    // The playhead with its bar:beat label.
    const double px = playX;
    // The wide margin keeps the wake, which trails 110 pixels behind, in view after the playhead
    // itself has left on the right.
    if (onScreen(px, w, 120)) {
        if (store_.playing()) {
            QLinearGradient wake(px - 110, 0, px, 0);
            wake.setColorAt(0, alpha(pal.accent, 0));
            wake.setColorAt(1, alpha(pal.accent, 0.16));
            p.fillRect(QRectF(px - 110, 14, 110, staffY + 32), wake);
        }
        QLinearGradient line(0, 14, 0, staffY + 46);
        line.setColorAt(0, pal.brightAccent);
        line.setColorAt(1, alpha(pal.brightAccent, 0.12));
        p.setPen(QPen(QBrush(line), 2));
        p.drawLine(QPointF(px, 14), QPointF(px, staffY + 46));
        p.setPen(Qt::NoPen);
        p.setBrush(pal.brightAccent);
        p.drawPolygon(QPolygonF({QPointF(px - 6, 8), QPointF(px + 6, 8), QPointF(px, 16)}));
        BarBeat pos = store_.playheadPos();
        // Converted to the displayed number, so the label agrees with the bar numbers when there
        // are pickup bars.
        pos.bar = store_.displayBar(pos.bar);
        const QRectF label(px + 4, 6, 52, 14);
        // The pen is still off from the triangle, so the label's backing has no outline.
        p.setBrush(alpha(pal.background, 0.85));
        p.drawRoundedRect(label, 3, 3);
        p.setPen(pal.brightAccent);
        p.setFont(monoFont(7.5));
        p.drawText(label, Qt::AlignCenter, QString::fromStdString(formatBarBeat(pos)));
    }
}

} // namespace velvane
