// The hit report is recomputed on every edit and every pointer move of a drag. Times reportCue on a
// feature-length cue (bench/fixtures/feature-cue.velvane) against the same report built with the
// plain segment walk from bar 1 for every grid beat.

#include "timing-core/project_file.h"
#include "timing-core/report.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace {

using namespace velvane;

const Cue& featureCue() {
    static const Cue cue = [] {
        std::ifstream in(VELVANE_BENCH_FIXTURES "/feature-cue.velvane", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const ProjectRead read = deserializeProjectFile(ss.str());
        if (!read.project) throw std::runtime_error("feature-cue.velvane did not read");
        return read.project->cues.front();
    }();
    return cue;
}

CueReport reportCueByWalking(const Cue& cue) {
    const TempoSegments segments = compileCueTempo(cue);
    CueReport out;
    BeatGrid& grid = out.grid;
    grid.maxBar = coverageMaxBar(cue, segments);
    for (const EnumeratedBeat& b : enumerateBeats(grid.maxBar, cue.timeSignatures, cue.beatUnit)) {
        const GridBeat g{b.beatIndex, b.bar, b.beat, b.isDownbeat, timeAtBeatWalk(segments.list(), b.beatIndex)};
        grid.beats.push_back(g);
        grid.beatTimes.push_back(g.timeSec);
        if (g.isDownbeat) {
            grid.downbeats.push_back(g);
            grid.downbeatTimes.push_back(g.timeSec);
        }
    }
    out.maxBar = grid.maxBar;
    for (const HitPoint& h : cue.hits) out.reports.push_back(reportHit(cue, h, grid));
    return out;
}

void BM_ReportCue(benchmark::State& state) {
    const Cue& cue = featureCue();
    for (auto _ : state) benchmark::DoNotOptimize(reportCue(cue));
}

void BM_ReportCue_WalkingEveryBeat(benchmark::State& state) {
    const Cue& cue = featureCue();
    for (auto _ : state) benchmark::DoNotOptimize(reportCueByWalking(cue));
}

BENCHMARK(BM_ReportCue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportCue_WalkingEveryBeat)->Unit(benchmark::kMicrosecond);

} // namespace
