#include "timing-core/score_playback.h"

#include "timing-core/bars.h"
#include "timing-core/export_midi.h"
#include "timing-core/rounding.h"

#include <cmath>

namespace velvane {

namespace {

constexpr double MICROS_PER_MINUTE = 60e6;

double mpqnOf(double quarterTempo) { return roundHalfUp(MICROS_PER_MINUTE / quarterTempo); }

} // namespace

std::vector<BarPlayback> skeletonPlayback(const Cue& cue, const std::map<int, double>& printedQuarterTempo,
                                          int measures) {
    std::vector<BarPlayback> out(static_cast<std::size_t>(std::max(0, measures)) + 1);
    // The MIDI map's steps are at PPQ ticks per quarter note, the skeleton's divisions: a step's tick is
    // its place in the score. The skeleton's rehearsal marks stand on beats, so no beat is cut at a hit.
    const std::vector<BarSegment> segments = barSegments(normalizeTimeSignatures(cue.timeSignatures), cue.beatUnit);
    // Through the last measure's end, so a hold past the last tempo change or sync point is played too.
    const std::vector<TempoStep> steps =
        midiTempoSteps(cue, TempoStepOptions{false, downbeatBeatIndex(measures + 1, segments)}).steps;
    const double ticksPerBeat = static_cast<double>(PPQ) * 4 / cue.beatUnit;
    const auto barTick = [&](int bar) {
        return saturatingInt64(roundHalfUp(downbeatBeatIndex(bar, segments) * ticksPerBeat));
    };

    std::optional<double> printed;     // the printed tempo in force
    std::optional<double> playingMpqn; // what the program plays at this point of the score
    std::optional<double> mapMpqn;     // what the MIDI map plays there
    std::size_t s = 0;
    std::int64_t start = 0;
    for (int bar = 1; bar <= measures; ++bar) {
        const std::int64_t end = barTick(bar + 1);
        const auto mark = printedQuarterTempo.find(bar);
        BarPlayback& here = out[static_cast<std::size_t>(bar)];
        const auto play = [&](std::int64_t tick, double mpqn) {
            if (playingMpqn && std::fabs(mpqn - *playingMpqn) <= 1) return;
            playingMpqn = mpqn;
            // A return to the printed tempo says so exactly, so a reader sees the tempo it already holds.
            const double tempo =
                printed && std::fabs(mpqn - mpqnOf(*printed)) <= 1 ? *printed : MICROS_PER_MINUTE / mpqn;
            const std::int64_t offset = std::max<std::int64_t>(0, tick - start);
            if (offset == 0 && mark != printedQuarterTempo.end())
                here.markQuarterTempo = tempo;
            else
                here.tempos.push_back({offset, tempo});
        };
        if (mark != printedQuarterTempo.end()) {
            printed = mark->second;
            playingMpqn = mpqnOf(mark->second);
            // A mark printed at the bar's start for a change later in the bar (or rounded for print) must
            // not play before the map does.
            if (mapMpqn && (s >= steps.size() || steps[s].tick > start)) play(start, *mapMpqn);
        }
        for (; s < steps.size() && steps[s].tick < end; ++s) {
            mapMpqn = static_cast<double>(steps[s].mpqn);
            play(steps[s].tick, *mapMpqn);
        }
        start = end;
    }
    return out;
}

} // namespace velvane
