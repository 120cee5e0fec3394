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
// Caps the work per score: notes after the first 8000 in the list are not placed or drawn.
constexpr std::size_t MAX_ROLL_NOTES = 8000;
}

// The badge's wording for the two states of the music lock. paintMusicLane measures this text to
// size the badge, so its length sets the box's width.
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

// The music's peaks as one outline mirrored about the centre line, stopping just past the window; drawn
// once per view into an image, since a playhead moving over a still view repaints the timeline often.
const QImage& ScrubTimeline::musicBand(const TimelineFrame& f, const LaneLayout& lanes, double start) {
    // The caller must have checked that there is a wave with peaks and a duration above 0, because
    // the duration is a divisor below.
    const WaveData& wave = *store_.musicWave();
    const double dpr = devicePixelRatioF();
    // Everything the outline depends on for its shape or place, including the lane's own top and
    // height, so dragging the lane taller redraws it.
    const std::vector<double> key{static_cast<double>(reinterpret_cast<std::uintptr_t>(wave.peaks.data())),
                                  static_cast<double>(wave.peaks.size()),
                                  wave.duration,
                                  start,
                                  f.view.zoom,
                                  f.view.viewStart,
                                  f.width,
                                  f.maxTime,
                                  lanes.musicTop,
                                  lanes.musicH,
                                  dpr};
    if (key == musicBandFor_ && !musicBand_.isNull()) return musicBand_;
    musicBandFor_ = key;
    musicBand_ = QImage(static_cast<int>(std::ceil(f.width * dpr)), static_cast<int>(std::ceil(lanes.musicH * dpr)),
                        QImage::Format_ARGB32_Premultiplied);
    musicBand_.setDevicePixelRatio(dpr);
    musicBand_.fill(Qt::transparent);
    QPainter p(&musicBand_);
    p.setRenderHint(QPainter::Antialiasing);
    // The lane's upper edge, musicTop - 8, becomes y = 0 in the image. paintMusicLane draws the
    // image at that same edge.
    p.translate(0, 8 - lanes.musicTop); // drawn in the timeline's own coordinates
    const std::size_t n = wave.peaks.size();
    const double mid = lanes.musicMid();
    const double amp = lanes.musicAmp();
    const double windowEnd = f.view.viewStart + f.viewSpan() * 1.05;
    // One point per pixel at most: a long track at zoom 1 has far more peaks than the lane has pixels.
    const double peaksPerPx = static_cast<double>(n) / std::max(1.0, f.xAt(start + wave.duration) - f.xAt(start));
    // Rounded down and at least 1: 10000 peaks across 800 pixels make 12.5 per pixel, so 12 are
    // taken together.
    const std::size_t stride = std::max<std::size_t>(1, static_cast<std::size_t>(peaksPerPx));
    // Only the peaks under the window: the first is found, not walked to.
    const double fromSec = f.timeAtX(-2) - start;
    // A view that starts before the music begins at peak 0. One that starts after its end gives an
    // index of n or more, so the loop doesn't run and the image stays empty.
    std::size_t first = fromSec <= 0 ? 0 : static_cast<std::size_t>(fromSec / wave.duration * static_cast<double>(n));
    // Starting on a multiple of the stride keeps the same peaks grouped together as the view
    // scrolls, so the outline doesn't shimmer. With a stride of 12, peak 257 goes back to 252.
    first -= first % stride;
    QPolygonF upper, lower;
    for (std::size_t i = first; i < n; i += stride) {
        const double t = start + (static_cast<double>(i) + 0.5) / static_cast<double>(n) * wave.duration;
        // Music may start before time 0; that part is passed over, not drawn.
        if (t < 0) continue;
        if (t > windowEnd) break;
        const double x = f.xAt(t);
        float peak = 0;
        // The loudest peak stands for its group, so short attacks survive the thinning. The bound
        // keeps a shorter last group inside the list.
        for (std::size_t k = i; k < std::min(n, i + stride); ++k) peak = std::max(peak, wave.peaks[k]);
        const double half = std::max(0.5, static_cast<double>(peak) * amp);
        upper << QPointF(x, mid - half);
        lower << QPointF(x, mid + half);
    }
    if (upper.size() >= 2) {
        // Turned round so that the joined polygon runs out along the top and back along the
        // bottom.
        std::reverse(lower.begin(), lower.end());
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(colours().data, 0.5));
        p.drawPolygon(upper + lower);
    }
    return musicBand_;
}

// Paints the lane from its tint up to the badge and grip. Bars and beats go down before the wave,
// which is half transparent, so they stay visible through it.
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

    // The bars and beats as on the staff, thinned the same way when they crowd.
    const CueReport& report = store_.report();
    const auto& downs = report.grid.downbeatTimes;
    const IndexRange bars = visibleRange(downs, f, 3);
    const double pxPerBar = bars.last > bars.first + 1 ? (f.xAt(downs[bars.last - 1]) - f.xAt(downs[bars.first])) /
                                                             static_cast<double>(bars.last - 1 - bars.first)
                                                       : w;
    // Bars at least 4 pixels wide all get a line. Narrower ones use the same label step as the
    // staff, so both thin out together.
    const std::size_t step = pxPerBar >= 4 ? 1 : static_cast<std::size_t>(labelStep(pxPerBar, 30));
    p.setPen(QPen(tlpaint::barColour(), 2));
    for (std::size_t i = bars.first; i < bars.last; ++i) {
        if ((i + 1) % step != 0 && i != 0) continue;
        const double x = f.xAt(downs[i]);
        p.drawLine(QPointF(x, top - 2), QPointF(x, top + h - 12));
    }
    const auto& beats = report.grid.beats;
    const double perPx = f.viewSpan() / f.innerW();
    const auto beatAt = [&](double sec) {
        return std::lower_bound(beats.begin(), beats.end(), sec,
                                [](const GridBeat& b, double t) { return b.timeSec < t; });
    };
    const auto from = beatAt(f.view.viewStart - tl::PAD * perPx);
    const auto to = beatAt(f.view.viewStart + (w - tl::PAD) * perPx);
    // The same 4 pixel minimum as on the staff, though counted over the window without its extra
    // margin.
    if (to > from && w / static_cast<double>(to - from) >= 4) {
        p.setPen(QPen(tlpaint::beatColour(), 1));
        for (auto b = from; b != to; ++b)
            if (!b->isDownbeat) {
                const double x = f.xAt(b->timeSec);
                p.drawLine(QPointF(x, mid - 4), QPointF(x, mid + 4));
            }
    }

    const double start = musicStartSec(store_);
    if (const auto& wave = store_.musicWave(); wave && wave->peaks.size() >= 2 && wave->duration > 0)
        p.drawImage(QPointF(0, top - 8), musicBand(f, lanes, start));
    // Music that begins before time 0 has its start line held at 0.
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
    // Measured with the very font that draws the text below; a different one would leave the badge
    // too tight or too loose.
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

// Returns the notes with start and end in seconds, placed again only when the key differs: another
// note list, or a change to tempo, meters, beat unit or holds. View changes don't count, as the
// painter turns times into x itself.
const std::vector<ScrubTimeline::RollNote>& ScrubTimeline::rollNotes() const {
    const Cue& cue = store_.cue();
    const auto& notes = store_.scoreNotes();
    RollKey key{notes ? notes->data() : nullptr,
                notes ? notes->size() : 0,
                cue.tempo,
                cue.timeSignatures,
                cue.beatUnit,
                cue.holds};
    if (rollFor_ && *rollFor_ == key) return roll_;
    // Placed on the solved timing once per score and tempo map, not on every paint.
    roll_.clear();
    if (notes) {
        const TempoSegments& tempo = store_.tempoSegments();
        for (std::size_t i = 0; i < notes->size() && i < MAX_ROLL_NOTES; ++i) {
            const ScoreNote& n = (*notes)[i];
            // The beat index of the note's bar plus its offset within the bar gives one running
            // beat count, which the tempo segments turn into seconds.
            const double gb = downbeatBeatIndex(n.bar, cue.timeSignatures, cue.beatUnit) + n.offBeats;
            // A note of no length is given 0.05 beats, so its end comes after its start. The last
            // field marks odd staff numbers, drawn fainter to tell the staves apart.
            roll_.push_back(
                {timeAtBeat(tempo, gb), timeAtBeat(tempo, gb + std::max(0.05, n.durBeats)), n.midi, n.staff % 2 == 1});
        }
    }
    rollFor_ = std::move(key);
    return roll_;
}

// Reads the score's notes without a null check, so call it only when a score is loaded; paintEvent
// does so when the layout has a roll lane.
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
        // Names are kept once each, in order of first appearance, and the search stops at four so
        // the title stays short.
        if (!names.contains(name)) names << name;
        if (names.size() == 4) break;
    }
    if (!names.isEmpty()) title += " · " + names.join(" / ");
    p.setPen(pal.dimText);
    p.setFont(uiFont(7.5, true));
    p.drawText(QPointF(tl::PAD, lanes.rollTop + 2), title);

    const std::vector<RollNote>& roll = rollNotes();
    // With no notes there is no pitch range to scale by, but the lane still gets its grip.
    if (roll.empty()) return paintLaneGrip(p, lanes.rollTop, lanes.rollH, w);
    // Start at opposite ends of the MIDI range, so the first note sets both.
    int lo = 127, hi = 0;
    for (const RollNote& n : roll) {
        lo = std::min(lo, n.midi);
        hi = std::max(hi, n.midi);
    }
    double low = lo - 2, high = hi + 2;
    // The range is at least 20 semitones, so a narrow melody isn't stretched over the whole lane.
    // Notes from 60 to 64 are padded to 58 and 66, then widened about 62 to 52 and 72.
    if (high - low < 20) {
        const double middle = (low + high) / 2;
        low = middle - 10;
        high = middle + 10;
    }
    const double rollTop = lanes.rollTop, rollBot = lanes.rollBot();
    // Bars take 85% of a semitone's height, held between 2 and 5 pixels: a 100 pixel lane over 20
    // semitones gives 4.25.
    const double rh = std::clamp((rollBot - rollTop) / (high - low) * 0.85, 2.0, 5.0);
    const QColor even = alpha(pal.data, 0.8), odd = alpha(pal.data, 0.45);
    // Thousands of small bars: filled rectangles on the pixel grid, no antialiasing to pay for.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const RollNote& n : roll) {
        // Written as a negation so that a start time that is not a number is skipped too.
        if (!(n.t0 <= f.maxTime)) continue;
        const double x = f.xAt(n.t0);
        // Goes on to the next note instead of stopping, as the list keeps the score's order and a
        // later entry may start earlier.
        if (x > w) continue;
        const double x1 = f.xAt(std::min(n.t1, f.maxTime));
        if (x1 < 0) continue;
        // The lowest pitch maps to the lane's bottom and the highest to its top; half the bar's
        // height then centres it on its pitch.
        const double y = rollBot - (n.midi - low) / (high - low) * (rollBot - rollTop) - rh / 2;
        // The 0.6 pixel taken off leaves a gap between repeated notes, and the 1.5 minimum keeps
        // very short ones visible.
        p.fillRect(QRectF(x, y, std::max(1.5, x1 - x - 0.6), rh), n.odd ? odd : even);
    }
    p.restore();
    paintLaneGrip(p, lanes.rollTop, lanes.rollH, w);
}

} // namespace velvane
