#pragma once
// Reads the notes of a sequencer's mock-up from a Standard MIDI File (formats 0 and 1) for the note
// lane. Only notes: the file's own tempo and meter are ignored, since the cue's solved map is the truth
// and notes are placed by beats (tick 0 is bar 1's downbeat).

#include "formats/score_notes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velvane {

struct MidiNotes {
    std::vector<ScoreNote> notes;
    int tracks = 0; // tracks that gave notes
};

// None when nothing is usable: not a MIDI file, SMPTE timing, or no notes at all.
[[nodiscard]] std::optional<MidiNotes> parseMidiNotes(std::span<const std::uint8_t> bytes,
                                                      const std::vector<TimeSignature>& meters, int beatUnit);

} // namespace velvane
