#pragma once
// What a score reader returns: the tempo and meter scaffold of a score, its rehearsal marks and fermata
// bars, and every sounding note for the timeline's note lane. MusicXML, MuseScore and MIDI readers all
// produce these records.

#include "timing-core/bars.h"
#include "timing-core/cue.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

// One note of the note lane. Positions are in beats of the structure's (or cue's) beat unit.
struct ScoreNote {
    int bar = 1;         // 1-based
    double offBeats = 0; // from the bar's downbeat
    double durBeats = 0;
    int midi = 60; // 0..127
    int staff = 0; // 0-based part, staff or track index
    std::optional<std::string> staffName;
    bool tieStop = false;     // continues a tie; only meaningful between reading and mergeTiedNotes
    std::optional<char> step; // the composer's spelling, 'C'..'B'
    std::optional<int> alter;
    std::optional<int> keyFifths; // -7..7, negative for flats
    friend bool operator==(const ScoreNote&, const ScoreNote&) = default;
};

// A rehearsal mark: where the score names a moment.
struct ScoreMark {
    int bar = 1;
    std::string text;
    friend bool operator==(const ScoreMark&, const ScoreMark&) = default;
};

struct ImportedStructure {
    std::vector<TimeSignature> timeSignatures; // bar order; two entries at one bar: the later governs
    std::vector<TempoEvent> tempoEvents;       // at bar downbeats, in beatUnit, the first at bar 1
    int beatUnit = 4;
    int measureCount = 0;
    std::vector<ScoreMark> marks;
    std::vector<ScoreNote> notes;
    std::vector<int> fermataBars;
    std::vector<std::string> warnings;
    friend bool operator==(const ImportedStructure&, const ImportedStructure&) = default;
};

// Either data or an error text for the composer.
struct [[nodiscard]] ImportResult {
    std::optional<ImportedStructure> data;
    std::string error; // set when !data
    [[nodiscard]] bool ok() const { return data.has_value(); }
};

// Joins a tie into one held note: a note flagged tieStop that starts exactly where the last note of the
// same staff and pitch ends (same bar) lengthens that note and disappears. A tie across a barline stays
// two notes, since joining it would need the bar's length. The result carries no tieStop flags.
[[nodiscard]] std::vector<ScoreNote> mergeTiedNotes(std::vector<ScoreNote> notes);

} // namespace velvane
