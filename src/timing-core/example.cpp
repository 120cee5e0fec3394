/*
 * Builds a ready-made cue whose tempo ramp is solved first, so the remaining hits can be placed by
 * bar on the finished map. The impact is fixed at 32 seconds, the ramp's end tempo follows from
 * it, and the compiled tempo then gives the other hits' times.
 */
#include "timing-core/example.h"

#include "timing-core/rounding.h"
#include "timing-core/solver.h"

namespace velvane {

Cue buildExampleCue(const std::function<std::string()>& newId) {
    Cue cue = defaultCue();
    cue.name = "Reel 1 / Chase";
    const double fps = 24; // the default cue runs at 24
    auto tcAt = [&](double seconds) {
        return framesToTC(static_cast<double>(cueStartFrames(cue)) + roundHalfUp(seconds * fps), cue.rate);
    };
    // 64 beats in 32 seconds average 120 BPM, so a ramp starting at 88 has to end above 120.
    const double impactSec = 32.0;
    HitPoint impact = makeHit(newId(), tcAt(impactSec), "impact", true);

    const double startTempo = 88;
    const double rampBeats = 64; // bars 1 to 17 in 4/4
    const std::optional<double> endTempo = solveRampT1(rampBeats, startTempo, impactSec);
    if (!endTempo) {
        cue.hits = {impact};
        return cue;
    }
    cue.tempo = TempoMap{{TempoEvent{1, std::nullopt, startTempo, true, std::nullopt},
                          TempoEvent{17, std::nullopt, *endTempo, false, std::nullopt}}};
    // Compile only after cue.tempo is set, since barSec reads this compiled copy.
    const TempoSegments tempo = compileCueTempo(cue);
    auto barSec = [&](int bar) { return timeAtBeat(tempo, downbeatBeatIndex(bar, cue.timeSignatures, cue.beatUnit)); };
    HitPoint door = makeHit(newId(), tcAt(barSec(5)), "door", true);
    HitPoint turns = makeHit(newId(), tcAt(barSec(8) + 1.0 / 24), "he turns", false);
    HitPoint glass = makeHit(newId(), tcAt(barSec(13) + 4.0 / 24), "glass", true);
    // Stored door first and impact last, unlike the order of the newId calls.
    cue.hits = {door, turns, glass, impact};
    return cue;
}

} // namespace velvane
