#pragma once
// Notation rules for drawing notes on simple staves: what value a duration is written as, which notes
// share a beam, which rests fill a bar, and how a pitch is spelled with its accidental. Pure functions
// over plain numbers; the score view asks them and only paints.
//
// Units: every length here is in quarter notes ("quarter beats"), whatever the cue's beat unit; a bar of
// 6/8 is 3 quarter beats long. Onsets are measured from the bar's downbeat.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace velvane {

// Positions and lengths a notated value may differ by and still count as that value.
inline constexpr double NOTATION_TOLERANCE = 0.02;

enum class NoteValue { Whole, Half, Quarter, Eighth, Sixteenth, ThirtySecond };

struct NotatedDuration {
    NoteValue value = NoteValue::Quarter;
    bool dotted = false;
    bool triplet = false;
    friend bool operator==(const NotatedDuration&, const NotatedDuration&) = default;
};

// The straight length of a value in quarter beats (whole = 4 ... thirty-second = 0.125).
[[nodiscard]] double quarterBeatsOf(NoteValue value);

// The written value of a duration: a straight, dotted (1.5 x) or triplet (2/3 x) value when the duration
// is one within the tolerance, tried from the whole down; otherwise the largest straight value that does
// not exceed it, and at the least a thirty-second.
[[nodiscard]] NotatedDuration classifyDuration(double quarterBeats);

struct BeamNote {
    double onset = 0;    // quarter beats from the downbeat
    double duration = 0; // quarter beats
};

struct BeamGroup {
    std::vector<std::size_t> members; // indexes into the notes given, in onset order
    int beams = 1;                    // 2 when every member is a sixteenth or shorter
    bool triplet = false;
};

// Groups the beamable notes (eighths and shorter) of one bar: a note joins the group before it when it
// starts in the same quarter-note cell, follows the previous member without a gap and matches the
// group's triplet-ness. Only groups of two or more are answered; a lone beamable note keeps its flag.
[[nodiscard]] std::vector<BeamGroup> beamGroups(const std::vector<BeamNote>& notes);

struct Span {
    double start = 0; // quarter beats from the downbeat
    double end = 0;
};

struct RestMark {
    double onset = 0;                     // quarter beats from the downbeat
    NoteValue value = NoteValue::Quarter; // Whole only for the whole-bar rest of an empty bar
    friend bool operator==(const RestMark&, const RestMark&) = default;
};

inline constexpr std::size_t MAX_RESTS_PER_BAR = 64;

// The rests that fill the gaps between the occupied spans of a bar `barQuarterBeats` long: a whole-bar
// rest when nothing sounds, else greedy half, quarter, eighth and sixteenth rests that keep to the beat
// (a half rest starts on an even beat, a quarter rest on a beat, a shorter one never crosses a beat).
// No dotted rests; what is shorter than a sixteenth stays empty.
[[nodiscard]] std::vector<RestMark> restsFor(const std::vector<Span>& occupied, double barQuarterBeats);

// The alteration (-1, 0, +1) a key signature gives a letter ('C'..'B'); `keyFifths` > 0 counts sharps.
[[nodiscard]] int keyAlterFor(char letter, int keyFifths);

// What one note needs for spelling: its pitch and, when the score gave them, its own letter, alteration
// and key. A MIDI mock-up gives only the pitch and is spelled with sharps in C.
struct SpellInput {
    int midi = 60;
    int staff = 0;
    std::optional<char> step;
    std::optional<int> alter;
    std::optional<int> keyFifths;
};

// The alterations shown so far in one bar, per staff, letter and octave.
using BarAccidentals = std::map<std::tuple<int, char, int>, int>;

struct Spelling {
    char letter = 'C';
    int alter = 0;
    int octave = 4;
    int stepsAboveC0 = 0;          // octave x 7 + the letter's index (C 0 ... B 6)
    std::optional<int> accidental; // the alteration to draw, when it differs from what prevails
    friend bool operator==(const Spelling&, const Spelling&) = default;
};

// Spells a note against what the bar has shown so far (else the key signature), and records the
// accidental it draws in `shown` for the rest of the bar.
[[nodiscard]] Spelling spell(const SpellInput& note, BarAccidentals& shown);

// The glyph for an alteration: "𝄪", "♯", "♮", "♭" or "𝄫".
[[nodiscard]] std::string accidentalGlyph(int alter);

} // namespace velvane
