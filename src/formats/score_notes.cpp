#include "formats/score_notes.h"

#include <cstdio>
#include <map>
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
    std::vector<ScoreNote> out;
    out.reserve(notes.size());
    // (staff, midi) -> index in out of the last note started there.
    std::map<std::pair<int, int>, std::size_t> last;
    for (ScoreNote& n : notes) {
        const std::pair<int, int> key{n.staff, n.midi};
        if (n.tieStop) {
            if (const auto it = last.find(key); it != last.end()) {
                ScoreNote& held = out[it->second];
                if (held.bar == n.bar &&
                    fourDecimals(held.offBeats + held.durBeats) == fourDecimals(n.offBeats)) {
                    held.durBeats += n.durBeats;
                    continue;
                }
            }
        }
        n.tieStop = false;
        last[key] = out.size();
        out.push_back(std::move(n));
    }
    return out;
}

} // namespace velvane
