#pragma once
// The MIDI tempo map: a format-0 Standard MIDI File at 480 ticks per quarter carrying the solved tempo as
// one tempo step per grid beat (each beat's average tempo, so every beat sounds at its solved time,
// ramps and holds included), every meter change, and a marker at every sync point's actual position. Tick 0 is
// bar 1, and the SMPTE offset event says which picture timecode that is (the cue's start), so a DAW that reads
// it places bar 1 on the picture.
// A marker inside a ramping beat would sound at that beat's average tempo, off the hit by up to a few
// milliseconds; such a beat gets one more step at the marker so the marker sounds at the hit's time.

#include "timing-core/cue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velvane {

inline constexpr int PPQ = 480;
// The largest tempo the file's 24-bit field holds: 16.777215 s per quarter note.
inline constexpr std::int64_t MAX_MPQN = 0xFFFFFF;

struct TempoStep {
    std::int64_t tick = 0;
    std::int64_t mpqn = 0; // microseconds per quarter note
    friend bool operator==(const TempoStep&, const TempoStep&) = default;
};

struct MidiTempoSteps {
    std::vector<TempoStep> steps;
    std::int64_t endTick = 0;
    // One line per beat too long for the 24-bit field (see exportMidiTempoChecked).
    std::vector<std::string> warnings;
};

struct MidiExport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
};

struct TempoStepOptions {
    // The steps that make each sync point's marker sound at its hit (above). A file without those markers
    // (the score skeleton) leaves them out, so each of its beats keeps one tempo.
    bool markerCuts = true;
    // Cover at least this far (a beat index), for a file longer than the tempo map's own reach.
    double throughBeat = 0;
};

// One step per grid beat whose tempo differs from the one before.
[[nodiscard]] MidiTempoSteps midiTempoSteps(const Cue& cue, const TempoStepOptions& options = {});
// The file's bytes. A beat longer than 16.777215 s per quarter note (a long fermata at a slow tempo)
// cannot be written at 480 ticks per quarter: it gets the longest tempo the field holds, and the beats
// after it carry the time it lacked (each at most the longest tempo) until it is made up, so only the
// beats across the catch-up arrive early and every later beat lands at its solved time again. Such a
// file comes with a warning naming the bar, so the shortening is never silent.
[[nodiscard]] MidiExport exportMidiTempoChecked(const Cue& cue);
[[nodiscard]] std::vector<std::uint8_t> exportMidiTempo(const Cue& cue);

// Text for the 7-bit text events: UTF-8 is decoded, common Latin letters and typographic punctuation are
// folded to their ASCII look-alikes (é → e, ß → ss, “ → "), every other character becomes one "?",
// control characters a space; then cut to maxChars characters.
[[nodiscard]] std::string midiText(std::string_view utf8, std::size_t maxChars);
// A variable-length quantity of the rounded value, at least 0.
void appendVlq(std::vector<std::uint8_t>& out, double value);

} // namespace velvane
