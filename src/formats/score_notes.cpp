#include "formats/score_notes.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace velvane {

namespace {
// Positions compare as written with four decimals, so float noise from tuplets cannot split a tie.
std::string fourDecimals(double beats) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", beats);
    return buf;
}
} // namespace

std::vector<ScoreNote> mergeTiedNotes(std::vector<ScoreNote> notes) {
    constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    constexpr int PITCHES = 128;
    int staves = 0;
    for (const ScoreNote& n : notes) staves = std::max(staves, n.staff + 1);
    // (staff, midi) -> index in out of the last note started there; a flat table, since a large score
    // has hundreds of thousands of notes and only a few dozen staves.
    std::vector<std::size_t> last(std::size_t(staves) * PITCHES, NONE);
    const auto slot = [&](const ScoreNote& n) -> std::size_t* {
        if (n.staff < 0 || n.midi < 0 || n.midi >= PITCHES) return nullptr;
        return &last[std::size_t(n.staff) * PITCHES + std::size_t(n.midi)];
    };
    std::vector<ScoreNote> out;
    out.reserve(notes.size());
    for (ScoreNote& n : notes) {
        std::size_t* remembered = slot(n);
        if (n.tieStop && remembered && *remembered != NONE) {
            ScoreNote& held = out[*remembered];
            if (held.bar == n.bar && fourDecimals(held.offBeats + held.durBeats) == fourDecimals(n.offBeats)) {
                held.durBeats += n.durBeats;
                continue;
            }
        }
        n.tieStop = false;
        if (remembered) *remembered = out.size();
        out.push_back(std::move(n));
    }
    return out;
}

} // namespace velvane
