#pragma once
// Where a read score's bars start in seconds, as the timing core plays its structure.

#include "formats/score_notes.h"
#include "timing-core/bars.h"
#include "timing-core/cue.h"
#include "timing-core/tempo.h"

#include <vector>

namespace velvane::testing {

// Seconds from bar 1's downbeat to the downbeats of bars 1..bars+1.
inline std::vector<double> barStartSeconds(const ImportedStructure& s, int bars) {
    TempoMap map;
    map.events = s.tempoEvents;
    const TempoSegments tempo = compileTempo(map, s.timeSignatures, s.beatUnit);
    std::vector<double> out;
    for (int bar = 1; bar <= bars + 1; ++bar)
        out.push_back(timeAtBeat(tempo, downbeatBeatIndex(bar, s.timeSignatures, s.beatUnit)));
    return out;
}

} // namespace velvane::testing
