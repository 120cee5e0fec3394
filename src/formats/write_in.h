#pragma once
// The write-in checklist: every difference between the cue's solved tempo and meter map and what the
// composer's score last said, phrased as an instruction to type into notation software ("bar 17: set
// meter 3/4"). Also finds stair-steps: a written accel./rit. that came back as a staircase of tempo
// marks, offered as one ramp.

#include "timing-core/cue.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velvane {

// Structured edits the notation application's companion plugin can carry out. Bars are internal bar
// numbers; tempos are in the cue's beat unit.
struct MeterEdit {
    int bar = 1;
    int numerator = 4;
    int denominator = 4;
    friend bool operator==(const MeterEdit&, const MeterEdit&) = default;
};
struct TempoEdit {
    int bar = 1;
    std::optional<double> beat; // only when above 1
    double bpm = 0;
    int beatUnit = 4;
    friend bool operator==(const TempoEdit&, const TempoEdit&) = default;
};
struct RampEdit {
    int bar = 1;
    int endBar = 1;
    double bpm = 0;
    double endBpm = 0;
    int beatUnit = 4;
    friend bool operator==(const RampEdit&, const RampEdit&) = default;
};
using WriteInPayload = std::variant<MeterEdit, TempoEdit, RampEdit>;

struct WriteInItem {
    std::string key;      // stable identity: kind, bar and (for tempos inside a bar and holds) beat
    int bar = 1;          // internal bar, for sorting
    std::string text;     // the instruction, with composer-facing bar numbers
    std::string copyText; // empty: nothing to copy (removals)
    std::optional<WriteInPayload> apply;
};

struct RampCandidate {
    int fromBar = 1;
    int toBar = 1;
    double from = 0; // tempos of the run's first and last events
    double to = 0;
    int steps = 0; // events in the run
    friend bool operator==(const RampCandidate&, const RampCandidate&) = default;
};

// Empty until a score has been read (no last synced structure). Sorted by bar.
[[nodiscard]] std::vector<WriteInItem> computeWriteIn(const Cue& cue);
[[nodiscard]] std::vector<RampCandidate> detectStairsteps(const Cue& cue);

} // namespace velvane
