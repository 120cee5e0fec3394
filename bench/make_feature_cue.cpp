// Writes bench/fixtures/feature-cue.velvane: a feature-length cue for the report benchmark.
// 900 bars in 4/4, 3/4, 7/8 and 6/8; 40 tempo events of which 10 are bent ramps over 16-64 bars;
// 12 holds; 200 hits spread over the cue. Deterministic, so the committed file can be regenerated.
//   make_feature_cue OUT.velvane

#include "timing-core/project_file.h"
#include "timing-core/report.h"

#include <fstream>
#include <iostream>

using namespace velvane;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_feature_cue OUT.velvane\n";
        return 2;
    }
    Cue cue = defaultCue();
    cue.name = "Feature cue";
    cue.rate = RateKey::R23_976;
    const TimeSignature meters[] = {{1, 4, 4}, {1, 3, 4}, {1, 7, 8}, {1, 6, 8}};
    for (int i = 0; i < 60; ++i) {
        TimeSignature s = meters[i % 4];
        s.startBar = 1 + i * 15;
        cue.timeSignatures.push_back(s);
    }
    cue.timeSignatures = normalizeTimeSignatures(cue.timeSignatures);
    // 40 events: every 22 bars or so; 10 of them bent ramps of 16..64 bars.
    int bar = 1;
    for (int i = 0; i < 40; ++i) {
        TempoEvent e;
        e.startBar = bar;
        e.tempo = 80 + (i * 37) % 70;
        const bool bent = i % 4 == 1;
        e.ramp = bent || i % 4 == 3;
        if (bent) e.bend = (i % 8 == 1) ? 0.8 : 0.25;
        cue.tempo.events.push_back(e);
        bar += bent ? 16 + (i * 13) % 49 : 12;
    }
    cue.tempo.events = sortedTempoEvents(cue.tempo);
    for (int i = 0; i < 12; ++i) cue.holds.push_back({static_cast<double>(40 + i * 70), 2, 1.5, std::nullopt});
    const TempoSegments tempo = compileCueTempo(cue);
    const double last = timeAtBeat(tempo, downbeatBeatIndex(890, cue.timeSignatures, cue.beatUnit));
    for (int i = 0; i < 200; ++i) {
        const double t = last * (i + 0.5) / 200;
        const double frames = static_cast<double>(cueStartFrames(cue)) + secondsToFrames(t, cue.rate);
        HitPoint h = makeHit("hit-" + std::to_string(i + 1), framesToTC(frames, cue.rate),
                             "hit " + std::to_string(i + 1), i % 5 == 0);
        if (i % 17 == 0)
            h.lock = HitLock{beatIndexToBarBeat(beatAtTime(tempo, t), cue.timeSignatures, cue.beatUnit).bar, 1};
        cue.hits.push_back(h);
    }
    std::ofstream(argv[1], std::ios::binary) << serializeProjectFile({cue}, 0);
    std::cout << "wrote " << argv[1] << ": " << compileCueTempo(cue).size() << " segments, "
              << reportCue(cue).grid.beats.size() << " grid beats\n";
    return 0;
}
