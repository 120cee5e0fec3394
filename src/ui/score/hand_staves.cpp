/*
 * Draws the cue's notes as simple notation straight from the store, with no engraver involved.
 * Each paint gathers the notes into staves sorted by bar and beat, then walks the report's
 * downbeats once per staff and passes each visible bar's run of notes to the bar drawing. That
 * step turns beats into seconds through the tempo segments and seconds into x through the map, so
 * spacing follows time rather than engraving rules. The staves hold pointers to the store's notes,
 * so the notes must stay put until the paint ends.
 */
#include "ui/score/hand_staves.h"

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/score_render.h"
#include "timing-core/tempo.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

namespace velvane {

namespace {

// Lengths here are pixels, with 4 to a staff step and 8 to a space, so a stem spans three spaces.
constexpr double STEM = 24;
constexpr double HEAD_RX = 4.6;
constexpr double HEAD_RY = 3.5;
constexpr int TREBLE_TOP = 38; // F5, the treble staff's top line in steps above C0
constexpr int BASS_TOP = 26;   // A3

struct Staff {
    int index = 0;
    QString name;
    bool treble = true;
    double top = 0;
    std::vector<const ScoreNote*> notes;
};

// The map orders staves by index, but they are stacked by their place in the result: staves 0 and
// 3 take the first and second slots, with no gap left between them.
std::vector<Staff> gatherStaves(const CueStore& store) {
    std::map<int, Staff> byIndex;
    if (store.scoreNotes())
        for (const ScoreNote& n : *store.scoreNotes()) {
            Staff& s = byIndex[n.staff];
            s.index = n.staff;
            // The first note that carries a staff name decides it; later names are ignored.
            if (s.name.isEmpty() && n.staffName) s.name = QString::fromStdString(*n.staffName);
            s.notes.push_back(&n);
        }
    std::vector<Staff> staves;
    for (auto& [index, s] : byIndex) {
        if (s.name.isEmpty()) s.name = QString("staff %1").arg(index + 1);
        double sum = 0;
        for (const ScoreNote* n : s.notes) sum += n->midi;
        // The mean pitch picks the clef: MIDI 48 and 64 average 56, below 57 (A3), so bass. A
        // staff exists here only because a note created it, so the divisor is at least 1.
        s.treble = sum / static_cast<double>(s.notes.size()) >= 57;
        // Both the bar walk in paintHandStaves and the chord grouping in drawBar need this order.
        // The stable sort leaves the notes of a chord in the store's order.
        std::stable_sort(s.notes.begin(), s.notes.end(), [](const ScoreNote* a, const ScoreNote* b) {
            return a->bar != b->bar ? a->bar < b->bar : a->offBeats < b->offBeats;
        });
        staves.push_back(std::move(s));
    }
    const int count = static_cast<int>(std::max<std::size_t>(1, staves.size()));
    // Without notes a single treble staff is still laid out, so the panel shows empty lines and a
    // clef.
    if (staves.empty()) staves.push_back(Staff{0, "staff 1", true, 0, {}});
    for (std::size_t k = 0; k < staves.size(); ++k)
        staves[k].top = score::STAFF_TOP + static_cast<double>(k) * score::staffGap(count);
    return staves;
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

QFont musicFont(double px) {
    QFont f(registerFaces().music);
    f.setPixelSize(static_cast<int>(std::round(px)));
    return f;
}

// One note placed on its staff for one paint.
struct Placed {
    double x = 0;  // notehead centre
    double y = 0;  // from the staff's top line
    double x1 = 0; // where its sound ends
    NotatedDuration value;
    Spelling spelling;
    bool up = true;
    bool beamed = false;
    double onsetQ = 0; // quarter beats from the downbeat
    double durQ = 0;
};

// The ellipse is drawn around the origin after translating, so the tilt turns it about its own
// centre; save and restore keep the rotation from reaching later drawing.
void drawHead(QPainter& p, const QColor& ink, double x, double y, bool hollow) {
    p.save();
    p.translate(x, y);
    p.rotate(-16);
    if (hollow) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    }
    p.drawEllipse(QPointF(0, 0), HEAD_RX, HEAD_RY);
    p.restore();
}

// An up stem stands at the head's right edge and a down stem at its left, 0.6 px inside so that
// stem and head join.
double stemX(const Placed& n) { return n.up ? n.x + HEAD_RX - 0.6 : n.x - HEAD_RX + 0.6; }

// Flags start at the stem's tip and each further one sits 5 px nearer the head; every vertical
// offset changes sign for a down stem.
void drawFlags(QPainter& p, const QColor& ink, const Placed& n, double top, int count) {
    const double sx = stemX(n);
    const double tip = top + (n.up ? n.y - STEM : n.y + STEM);
    p.setPen(QPen(ink, 1.4));
    for (int i = 0; i < count; ++i) {
        const double y0 = tip + (n.up ? 5.0 : -5.0) * i;
        QPainterPath flag(QPointF(sx, y0));
        flag.cubicTo(QPointF(sx + 2, y0 + (n.up ? 5 : -5)), QPointF(sx + 8, y0 + (n.up ? 7 : -7)),
                     QPointF(sx + 6, y0 + (n.up ? 13 : -13)));
        p.drawPath(flag);
    }
}

// The range must hold one bar's notes of this staff in beat order; it may be empty, and then only
// rests are drawn. All notes are placed and the beams settled before anything is painted, because
// a beam can turn a note's stem.
void drawBar(QPainter& p, const CueStore& store, const AlignedMap& map, const Staff& staff, int bar,
             std::vector<const ScoreNote*>::const_iterator from, std::vector<const ScoreNote*>::const_iterator to) {
    const Cue& cue = store.cue();
    const TempoSegments& tempo = store.tempoSegments();
    const double unit = cue.beatUnit;
    const double downbeat = downbeatBeatIndex(bar, cue.timeSignatures, unit);
    const TimeSignature sig = timeSignatureAtBar(cue.timeSignatures, bar);
    const double barQ = sig.numerator * 4 / sig.denominator;
    const QColor ink = colours().text;
    const double top = staff.top;
    const int topSteps = staff.treble ? TREBLE_TOP : BASS_TOP;

    // Starts fresh for each bar of each staff, and goes to spell with every note in time order.
    BarAccidentals shown;
    std::vector<Placed> placed;
    std::vector<Span> occupied;
    for (auto it = from; it != to; ++it) {
        const ScoreNote& n = **it;
        const double b0 = downbeat + n.offBeats;
        const double t0 = timeAtBeat(tempo, b0);
        // The floor of 0.05 beats gives a note of no length an end after its start; durQ below
        // keeps the unraised length for choosing the note value.
        const double t1 = timeAtBeat(tempo, b0 + std::max(0.05, n.durBeats));
        Placed pl;
        pl.spelling = spell({n.midi, n.staff, n.step, n.alter, n.keyFifths}, shown);
        // The head's left edge lands 3 px right of the onset's exact x, while x1 stays at the true
        // end of the sound.
        pl.x = map.xAt(t0) + 3 + HEAD_RX;
        pl.x1 = map.xAt(t1);
        // Steps count diatonic notes, seven to the octave, and y grows downwards. Middle C is step
        // 28, so on a treble staff it gets (38 - 28) * 4 = 40, the first ledger line below.
        pl.y = (topSteps - pl.spelling.stepsAboveC0) * 4.0;
        // Beats become quarters: with a beat unit of 8, an offset of 3 beats is 3 * 4 / 8 = 1.5
        // quarters.
        pl.onsetQ = n.offBeats * 4 / unit;
        pl.durQ = n.durBeats * 4 / unit;
        pl.value = classifyDuration(pl.durQ);
        // 16 is the middle line; a note on it or above it takes a down stem unless its beam group
        // decides otherwise.
        pl.up = pl.y > 16;
        occupied.push_back({pl.onsetQ, pl.onsetQ + pl.durQ});
        placed.push_back(pl);
    }

    // Beams over the bar's onsets (a chord beams as one).
    std::vector<BeamNote> onsets;
    // Runs parallel to onsets: entry k lists the indexes in placed of the notes that start
    // together there. Beam group members index these two lists, not placed.
    std::vector<std::vector<std::size_t>> atOnset;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Comparing with the last onset alone is enough because the notes come sorted. The first
        // note of a chord supplies the duration used for beaming.
        if (!onsets.empty() && std::abs(onsets.back().onset - placed[i].onsetQ) < NOTATION_TOLERANCE) {
            atOnset.back().push_back(i);
            continue;
        }
        onsets.push_back({placed[i].onsetQ, placed[i].durQ});
        atOnset.push_back({i});
    }
    const std::vector<BeamGroup> groups = beamGroups(onsets);
    for (const BeamGroup& g : groups) {
        int ups = 0, total = 0;
        for (std::size_t m : g.members)
            for (std::size_t i : atOnset[m]) {
                ups += placed[i].up ? 1 : 0;
                ++total;
            }
        // Each note has one vote, so a chord of three counts three times; a tie, such as 2 of 4,
        // turns the group's stems up.
        const bool up = 2 * ups >= total;
        for (std::size_t m : g.members)
            for (std::size_t i : atOnset[m]) {
                placed[i].up = up;
                placed[i].beamed = true;
            }
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    for (const Placed& n : placed) {
        // The sounding length, then ledger lines, head, accidental, dot, stem and flags.
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(ink, 0.18));
        // The translucent strip starts at the head's left edge and is at least 2 px wide, so very
        // short notes still show one.
        const double x0 = n.x - HEAD_RX;
        p.drawRoundedRect(QRectF(x0, top + n.y - 2, std::max(2.0, n.x1 - x0), 4), 2, 2);
        p.setPen(QPen(alpha(ink, 0.7), 1));
        // Ledger lines run from the staff out to the note, with half a pixel of slack for
        // rounding. A note at y = -12 gets the line at -8 only, and one at -4 gets none.
        for (double ly = -8; ly >= n.y - 0.5; ly -= 8)
            p.drawLine(QPointF(n.x - 7, top + ly), QPointF(n.x + 7, top + ly));
        for (double ly = 40; ly <= n.y + 0.5; ly += 8)
            p.drawLine(QPointF(n.x - 7, top + ly), QPointF(n.x + 7, top + ly));
        const bool hollow = n.value.value == NoteValue::Whole || n.value.value == NoteValue::Half;
        drawHead(p, ink, n.x, top + n.y, hollow);
        if (n.spelling.accidental) {
            p.setPen(ink);
            p.setFont(musicFont(15));
            p.drawText(QRectF(n.x - 11 - 8, top + n.y - 12, 12, 24), Qt::AlignCenter,
                       QString::fromStdString(accidentalGlyph(*n.spelling.accidental)));
        }
        if (n.value.dotted) {
            // Lines lie at multiples of 8, so a head at y = 16 is on a line and its dot moves up 4
            // px into the space; a head at 12 keeps its dot level.
            const bool onLine = std::fmod(std::abs(n.y), 8.0) < 1;
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(n.x + HEAD_RX + 3.5, top + n.y - (onLine ? 4 : 0)), 1.4, 1.4);
        }
        if (n.value.value != NoteValue::Whole) {
            p.setPen(QPen(ink, 1.1));
            const double sx = stemX(n);
            p.drawLine(QPointF(sx, top + n.y), QPointF(sx, top + n.y + (n.up ? -STEM : STEM)));
        }
        // Beamed notes get no flags, since the beam shows their value.
        if (!n.beamed) {
            if (n.value.value == NoteValue::Eighth) drawFlags(p, ink, n, top, 1);
            if (n.value.value == NoteValue::Sixteenth || n.value.value == NoteValue::ThirtySecond)
                drawFlags(p, ink, n, top, 2);
        }
    }
    for (const BeamGroup& g : groups) {
        // The beam runs between the stem ends of the first listed note at the group's first and
        // last onsets, so its slope follows those two notes.
        const Placed& a = placed[atOnset[g.members.front()].front()];
        const Placed& b = placed[atOnset[g.members.back()].front()];
        const double dir = a.up ? -1 : 1;
        const QPointF p0(stemX(a), top + a.y + dir * STEM);
        const QPointF p1(stemX(b), top + b.y + dir * STEM);
        // Inner stems reach the beam line.
        p.setPen(QPen(ink, 1.1));
        for (std::size_t m : g.members)
            for (std::size_t i : atOnset[m]) {
                const Placed& n = placed[i];
                const double sx = stemX(n);
                // The stem's fraction of the way along the beam, used to find the beam's height
                // there; it is 0 when both ends share an x, which avoids dividing by zero.
                const double f = p1.x() != p0.x() ? (sx - p0.x()) / (p1.x() - p0.x()) : 0;
                p.drawLine(QPointF(sx, top + n.y), QPointF(sx, p0.y() + f * (p1.y() - p0.y())));
            }
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(p0, p1);
        // The second beam lies 4.5 px from the first on the side of the heads, whichever way the
        // stems point.
        if (g.beams == 2) p.drawLine(p0 - QPointF(0, dir * 4.5), p1 - QPointF(0, dir * 4.5));
        if (g.triplet) {
            p.setPen(ink);
            p.setFont(uiFont(7.5));
            const QPointF mid = (p0 + p1) / 2 + QPointF(0, dir * 9);
            p.drawText(QRectF(mid.x() - 8, mid.y() - 7, 16, 14), Qt::AlignCenter, "3");
        }
    }

    // Rests in the gaps of this staff's bar.
    static const char* const REST_GLYPH[] = {"𝄻", "𝄼", "𝄽", "𝄾", "𝄿", "𝄿"};
    p.setPen(ink);
    p.setFont(musicFont(22));
    for (const RestMark& r : restsFor(occupied, barQ)) {
        // Rest onsets are in quarters, so this undoes the conversion used for the notes before
        // asking the tempo for a time.
        const double t = timeAtBeat(tempo, downbeat + r.onset * unit / 4);
        const double x = map.xAt(t);
        // A visible bar can reach far outside the window, so rests more than 20 px beyond either
        // edge are skipped.
        if (x < -20 || x > map.width + 20) continue;
        // The value's number indexes the glyph table, so the table has to follow the order of that
        // enum.
        const QString glyph = QString::fromUtf8(REST_GLYPH[static_cast<int>(r.value)]);
        p.drawText(QRectF(x + 2, top - 8, 20, 48), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    }
}

// The clef fitted to the staff by its ink, whatever the face's own metrics: a treble clef from a space
// above the staff to a space and a half below it, a bass clef over its top three spaces.
void drawClef(QPainter& p, const QColor& ink, bool treble, double left, double top) {
    const QString glyph = treble ? QString::fromUtf8("𝄞") : QString::fromUtf8("𝄢");
    QFont f = musicFont(40);
    QRectF r = QFontMetricsF(f).tightBoundingRect(glyph);
    // A glyph without ink height would make the scaling below divide by zero, so no clef is drawn.
    if (r.height() <= 0) return;
    const double wantH = treble ? 56 : 25;
    // Ink 80 px tall at size 40 becomes a treble clef of size 40 * 56 / 80 = 28.
    f.setPixelSize(std::max(8, static_cast<int>(std::round(40 * wantH / r.height()))));
    // Measured again because the size was rounded to a whole pixel, which shifts the ink's offsets
    // used for placing it.
    r = QFontMetricsF(f).tightBoundingRect(glyph);
    const double yTop = treble ? top - 10 : top;
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QPointF(left + 3 - r.left(), yTop - r.top()), glyph);
}

} // namespace

// Counts distinct staff indexes, at least one, just as gatherStaves does; the two must agree or
// the staves would not fit the panel.
double handStavesHeight(const CueStore& store) {
    std::size_t staves = 0;
    if (store.scoreNotes()) {
        std::map<int, bool> seen;
        for (const ScoreNote& n : *store.scoreNotes()) seen[n.staff] = true;
        staves = seen.size();
    }
    const int count = static_cast<int>(std::max<std::size_t>(1, staves));
    return score::STAFF_TOP + count * score::staffGap(count);
}

bool handStavesEmpty(const CueStore& store) { return !store.scoreNotes() || store.scoreNotes()->empty(); }

void paintHandStaves(QPainter& p, const CueStore& store, const AlignedMap& map) {
    const std::vector<Staff> staves = gatherStaves(store);
    const QColor ink = colours().text;
    const double left = score::PAD;
    const double right = map.width - score::PAD;
    const CueReport& report = store.report();
    const std::vector<double>& downs = report.grid.downbeatTimes;
    for (const Staff& s : staves) {
        // Off for the staff lines so they stay crisp, then on again for the text, clef and notes.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(alpha(ink, 0.55), 1));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(left, s.top + i * score::LINE), QPointF(right, s.top + i * score::LINE));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(colours().dimText);
        p.setFont(uiFont(8));
        p.drawText(QPointF(left + 30, s.top - 8), s.name);
        drawClef(p, ink, s.treble, left, s.top);
        // Bar by bar, only bars near the window.
        auto it = s.notes.begin();
        for (std::size_t i = 0; i < report.grid.downbeats.size(); ++i) {
            const int bar = report.grid.downbeats[i].bar;
            const double t0 = downs[i];
            // The last bar has no following downbeat, so two seconds stand in for its length; this
            // affects only the visibility test.
            const double t1 = i + 1 < downs.size() ? downs[i + 1] : t0 + 2;
            while (it != s.notes.end() && (*it)->bar < bar) ++it;
            // The run from it to end is this bar's notes. The iterator moves on even for bars that
            // are not drawn, so the downbeats must come in ascending bar order.
            auto end = it;
            while (end != s.notes.end() && (*end)->bar == bar) ++end;
            // A bar without notes still gets its rests if the staff has notes elsewhere; a staff
            // with none at all stays bare.
            if (!s.notes.empty() && handBarVisible(t0, t1, map)) drawBar(p, store, map, s, bar, it, end);
            it = end;
        }
    }
}

} // namespace velvane
