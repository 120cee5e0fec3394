/*
 * Decides how notes and rests are written, without drawing anything. beamGroups relies on
 * classifyDuration to tell which neighbours may join. restsFor merges the sounding spans and hands
 * the gaps between them to fillGap, which appends to one list for the bar. spell is the one step
 * with memory: it reads and updates the caller's BarAccidentals, so notes must arrive in score
 * order with a fresh map for each bar.
 */
#include "timing-core/score_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>

namespace velvane {

namespace {

constexpr std::array<NoteValue, 6> STRAIGHT{NoteValue::Whole,  NoteValue::Half,      NoteValue::Quarter,
                                            NoteValue::Eighth, NoteValue::Sixteenth, NoteValue::ThirtySecond};

bool near(double a, double b) { return std::abs(a - b) <= NOTATION_TOLERANCE; }

bool beamable(const NotatedDuration& d) {
    return d.value == NoteValue::Eighth || d.value == NoteValue::Sixteenth || d.value == NoteValue::ThirtySecond;
}

bool sixteenthOrShorter(const NotatedDuration& d) {
    return d.value == NoteValue::Sixteenth || d.value == NoteValue::ThirtySecond;
}

// Sorting by start lets each span be compared with the last merged one alone. The max keeps a
// short span inside a longer one from pulling the end back: 0-2 and 0.5-1 give 0-2.
std::vector<Span> merged(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> out;
    for (const Span& s : spans) {
        if (!out.empty() && s.start <= out.back().end + NOTATION_TOLERANCE)
            out.back().end = std::max(out.back().end, s.end);
        else
            out.push_back(s);
    }
    return out;
}

bool onBeat(double pos) { return near(pos, std::round(pos)); }

// Fills [from, to) with rests that keep to the beat, appending to `rests` until the cap.
void fillGap(double from, double to, std::vector<RestMark>& rests) {
    double pos = from;
    while (to - pos >= quarterBeatsOf(NoteValue::Sixteenth) - NOTATION_TOLERANCE && rests.size() < MAX_RESTS_PER_BAR) {
        // A position within the tolerance of a beat counts as on it: 0.99 is taken as beat 1, so
        // the next beat is 2. A plain ceil would give 1 and leave no room for a rest.
        const double nextBeat = onBeat(pos) ? std::round(pos) + 1 : std::ceil(pos);
        std::optional<NoteValue> chosen;
        // Longest first, so the first value that passes is the largest allowed. A gap from 0.5 to
        // 3 gives an eighth at 0.5, then quarters at 1 and 2: a half may not start on 1 and does
        // not fit at 2.
        for (NoteValue v : {NoteValue::Half, NoteValue::Quarter, NoteValue::Eighth, NoteValue::Sixteenth}) {
            const double len = quarterBeatsOf(v);
            if (pos + len > to + NOTATION_TOLERANCE) continue;
            if (v == NoteValue::Half && !(onBeat(pos) && static_cast<long long>(std::round(pos)) % 2 == 0)) continue;
            if (v == NoteValue::Quarter && !onBeat(pos)) continue;
            if ((v == NoteValue::Eighth || v == NoteValue::Sixteenth) && pos + len > nextBeat + NOTATION_TOLERANCE)
                continue;
            chosen = v;
            break;
        }
        if (!chosen) {
            // Off the sixteenth grid and too close to the next beat for any rest: that sliver stays empty.
            pos = nextBeat;
            continue;
        }
        rests.push_back({pos, *chosen});
        pos += quarterBeatsOf(*chosen);
    }
}

int letterIndex(char letter) {
    static constexpr std::string_view LETTERS = "CDEFGAB";
    const auto i = LETTERS.find(letter);
    return i == std::string_view::npos ? 0 : static_cast<int>(i);
}

} // namespace

double quarterBeatsOf(NoteValue value) {
    switch (value) {
    case NoteValue::Whole:
        return 4;
    case NoteValue::Half:
        return 2;
    case NoteValue::Quarter:
        return 1;
    case NoteValue::Eighth:
        return 0.5;
    case NoteValue::Sixteenth:
        return 0.25;
    case NoteValue::ThirtySecond:
        return 0.125;
    }
    return 1;
}

// Two values can both lie within the tolerance, and then the earlier test wins: 0.177 is near a
// triplet sixteenth (0.1667) and a dotted thirty-second (0.1875) and becomes the former. An
// unmatched 1.25 falls through to a plain quarter, which needs STRAIGHT to run from longest to
// shortest.
NotatedDuration classifyDuration(double quarterBeats) {
    for (NoteValue v : STRAIGHT) {
        const double len = quarterBeatsOf(v);
        if (near(quarterBeats, len)) return {v, false, false};
        if (near(quarterBeats, len * 1.5)) return {v, true, false};
        if (near(quarterBeats, len * 2.0 / 3.0)) return {v, false, true};
    }
    for (NoteValue v : STRAIGHT)
        if (quarterBeatsOf(v) <= quarterBeats + NOTATION_TOLERANCE) return {v, false, false};
    return {NoteValue::ThirtySecond, false, false};
}

std::vector<BeamGroup> beamGroups(const std::vector<BeamNote>& notes) {
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return notes[a].onset < notes[b].onset; });
    std::vector<BeamGroup> groups;
    BeamGroup current;
    bool allShort = true;
    // Ends the current group and resets the state for the next; a group of one is dropped here. It
    // must run once more after the loop, or the last group would be lost.
    auto close = [&] {
        if (current.members.size() >= 2) {
            current.beams = allShort ? 2 : 1;
            groups.push_back(current);
        }
        current = {};
        allShort = true;
    };
    for (std::size_t i : order) {
        const BeamNote& n = notes[i];
        const NotatedDuration d = classifyDuration(n.duration);
        if (!beamable(d)) {
            close();
            continue;
        }
        if (!current.members.empty()) {
            const BeamNote& prev = notes[current.members.back()];
            const BeamNote& first = notes[current.members.front()];
            // The tolerance moves an onset just short of a beat into that beat's cell: 0.99
            // belongs with 1.0, not with 0.5.
            const bool sameCell =
                std::floor(n.onset + NOTATION_TOLERANCE) == std::floor(first.onset + NOTATION_TOLERANCE);
            // Overlapping notes and chord notes on one onset count as contiguous; only a gap
            // beyond the tolerance splits the group.
            const bool contiguous = prev.onset + prev.duration >= n.onset - NOTATION_TOLERANCE;
            if (!sameCell || !contiguous || d.triplet != current.triplet) close();
        }
        if (current.members.empty()) current.triplet = d.triplet;
        current.members.push_back(i);
        allShort = allShort && sixteenthOrShorter(d);
    }
    close();
    return groups;
}

std::vector<RestMark> restsFor(const std::vector<Span>& occupied, double barQuarterBeats) {
    const std::vector<Span> spans = merged(occupied);
    if (spans.empty()) return {{0, NoteValue::Whole}};
    std::vector<RestMark> rests;
    double pos = 0;
    for (const Span& s : spans) {
        if (s.start > pos) fillGap(pos, std::min(s.start, barQuarterBeats), rests);
        // The max keeps a span that ends before the downbeat from moving pos below 0.
        pos = std::max(pos, s.end);
    }
    if (pos < barQuarterBeats) fillGap(pos, barQuarterBeats, rests);
    return rests;
}

int keyAlterFor(char letter, int keyFifths) {
    static constexpr std::string_view SHARPS = "FCGDAEB";
    static constexpr std::string_view FLATS = "BEADGCF";
    const int n = std::clamp(std::abs(keyFifths), 0, 7);
    const std::string_view order = keyFifths >= 0 ? SHARPS : FLATS;
    const auto at = order.find(letter);
    // A key alters the first n letters of its order: with 2 sharps, C stands at 1 and is raised,
    // while G at 2 is not. With no sharps or flats n is 0, so every letter returns here.
    if (at == std::string_view::npos || static_cast<int>(at) >= n) return 0;
    return keyFifths > 0 ? 1 : -1;
}

Spelling spell(const SpellInput& note, BarAccidentals& shown) {
    static constexpr std::array<char, 12> LETTER{'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static constexpr std::array<int, 12> SHARP{0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    Spelling s;
    if (note.step) {
        s.letter = *note.step;
        s.alter = note.alter.value_or(0);
    } else {
        const int pc = ((note.midi % 12) + 12) % 12;
        s.letter = LETTER[static_cast<std::size_t>(pc)];
        s.alter = SHARP[static_cast<std::size_t>(pc)];
    }
    // The octave belongs to the letter, so the alteration is taken off first: pitch 60 spelled as
    // B sharp gives floor(59 / 12) - 1 = 3, and pitch 59 spelled as C flat gives 4.
    s.octave = static_cast<int>(std::floor((note.midi - s.alter) / 12.0)) - 1;
    s.stepsAboveC0 = s.octave * 7 + letterIndex(s.letter);
    const auto key = std::make_tuple(note.staff, s.letter, s.octave);
    const auto seen = shown.find(key);
    const int prevailing = seen != shown.end() ? seen->second : keyAlterFor(s.letter, note.keyFifths.value_or(0));
    // Zero is a real alteration here: after an F sharp in the bar, F natural stores 0 and draws a
    // natural, and the next F sharp must draw its sharp again. Repeating the prevailing alteration
    // draws nothing.
    if (s.alter != prevailing) {
        s.accidental = s.alter;
        shown[key] = s.alter;
    }
    return s;
}

std::string accidentalGlyph(int alter) {
    switch (alter) {
    case 2:
        return "𝄪";
    case 1:
        return "♯";
    case -1:
        return "♭";
    case -2:
        return "𝄫";
    default:
        return "♮";
    }
}

} // namespace velvane
