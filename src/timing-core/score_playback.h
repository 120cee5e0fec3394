#pragma once
// What the score skeleton must tell a notation program, beyond its printed tempo marks, so that the program
// plays every beat where Velvane places it. A printed mark holds one tempo until the next, so a ramp (shown
// as accel./rit. words) or a hold (shown as a fermata, which notation programs play at the written length)
// would drift; the skeleton adds unprinted playback tempos taken from the MIDI tempo map's own stepping, so
// both deliverables play the same beats.

#include "timing-core/cue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velvane {

struct PlaybackTempo {
    std::int64_t offsetDivisions = 0; // from the bar's downbeat, at PPQ divisions per quarter note
    double quarterTempo = 0;          // quarter notes per minute
};

struct BarPlayback {
    // What the bar's printed mark plays when that is not its printed value (the first beat of a ramp plays
    // its own average tempo). Notation programs disagree on two tempos at one moment, so it is never a
    // second tempo beside the mark.
    std::optional<double> markQuarterTempo;
    std::vector<PlaybackTempo> tempos; // unprinted, in time order
};

// printedQuarterTempo: the quarter tempo each printed mark plays (as written, rounded), by bar. The result
// holds one entry per bar 1..measures (index 0 unused). A beat that the printed marks already play within
// a microsecond per quarter gets nothing; a return to the printed tempo is written as that printed value.
[[nodiscard]] std::vector<BarPlayback> skeletonPlayback(const Cue& cue,
                                                        const std::map<int, double>& printedQuarterTempo, int measures);

} // namespace velvane
