// The click track of a 10-minute cue at 48 kHz must render well inside an export's wait (target: 100 ms),
// and the other exports of a feature-length cue stay instant: the score skeleton of the feature cue
// (bench/fixtures/feature-cue.velvane: 900 bars, 20 ramps, holds), its ramps and holds played beat by
// beat, under 20 ms.
#include "audio/click_track.h"
#include "timing-core/export_midi.h"
#include "timing-core/export_musicxml.h"
#include "timing-core/export_sheets.h"
#include "timing-core/project_file.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velvane {
namespace {

// Ten minutes at 132 in 4/4 with a ramp, a 7/8 bar and a hit every four seconds.
Cue tenMinuteCue() {
    Cue cue = defaultCue();
    cue.timeSignatures = {{1, 4, 4}, {40, 7, 8}, {41, 4, 4}};
    cue.tempo.events = {TempoEvent{1, std::nullopt, 120, true, std::nullopt},
                        TempoEvent{60, std::nullopt, 140, false, std::nullopt}};
    for (int s = 4; s < 600; s += 4)
        cue.hits.push_back(makeHit("h" + std::to_string(s),
                                   framesToTC(static_cast<double>(cueStartFrames(cue) + s * 24 + 5), cue.rate)));
    return cue;
}

void BM_ClickTrackTenMinutes48k(benchmark::State& state) {
    const Cue cue = tenMinuteCue();
    const CueReport report = reportCue(cue);
    for (auto _ : state) benchmark::DoNotOptimize(renderCueClickWav(cue, report, 48000, 1));
    state.counters["seconds"] = report.grid.downbeats.back().timeSec;
}
BENCHMARK(BM_ClickTrackTenMinutes48k)->Unit(benchmark::kMillisecond);

void BM_MidiTempoMapTenMinutes(benchmark::State& state) {
    const Cue cue = tenMinuteCue();
    for (auto _ : state) benchmark::DoNotOptimize(exportMidiTempo(cue));
}
BENCHMARK(BM_MidiTempoMapTenMinutes)->Unit(benchmark::kMillisecond);

void BM_SheetAndSkeletonTenMinutes(benchmark::State& state) {
    const Cue cue = tenMinuteCue();
    const CueReport report = reportCue(cue);
    for (auto _ : state) {
        benchmark::DoNotOptimize(exportTimingSheetHtml(cue, report));
        benchmark::DoNotOptimize(exportMusicXml(cue, report));
    }
}
BENCHMARK(BM_SheetAndSkeletonTenMinutes)->Unit(benchmark::kMillisecond);

Cue featureCue() {
    std::ifstream in(VELVANE_BENCH_FIXTURES "/feature-cue.velvane", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ProjectRead read = deserializeProjectFile(text.str());
    if (!read.project) throw std::runtime_error("feature-cue.velvane did not read");
    return read.project->cues.at(0);
}

// The whole export as the command runs it: the report, then the text.
void BM_SkeletonFeatureCue(benchmark::State& state) {
    const Cue cue = featureCue();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string xml = exportMusicXml(cue);
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.counters["kB"] = double(bytes) / 1000;
}
BENCHMARK(BM_SkeletonFeatureCue)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velvane
