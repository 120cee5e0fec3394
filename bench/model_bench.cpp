// The cue store on a feature-length cue (bench/fixtures/feature-cue.velvane): one recorded edit with
// every derived value recomputed, one drag move, and a whole drag gesture undone. Targets: an edit and a
// drag move each under 2 ms, so the timeline follows the pointer.

#include "model/cue_store.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace {

using namespace velvane;

std::string fixtureText() {
    std::ifstream in(VELVANE_BENCH_FIXTURES "/feature-cue.velvane", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void loadFeature(CueStore& store) {
    ProjectRead read = deserializeProjectFile(fixtureText());
    if (!read.project) throw std::runtime_error("feature-cue.velvane did not read");
    store.loadProject(std::move(read.project->cues), read.project->activeCue, std::string("feature-cue.velvane"));
    (void)store.derived();
}

// Touches every derived value, as the views do after a change.
void readAll(const CueStore& store) {
    benchmark::DoNotOptimize(store.report().reports.size());
    benchmark::DoNotOptimize(store.segments().size());
    benchmark::DoNotOptimize(store.writeInItems().size());
    benchmark::DoNotOptimize(store.rampCandidates().size());
    benchmark::DoNotOptimize(store.regionTarget().has_value());
}

void BM_UpdateEditRecomputeAll(benchmark::State& state) {
    CueStore store;
    loadFeature(store);
    const int bar = 40;
    double tempo = 100;
    for (auto _ : state) {
        tempo = tempo == 100 ? 101 : 100;
        store.setTempoEventAtBar(bar, tempo, false);
        readAll(store);
    }
    state.counters["hits"] = static_cast<double>(store.cue().hits.size());
    state.counters["bars"] = store.report().grid.maxBar;
}
BENCHMARK(BM_UpdateEditRecomputeAll)->Unit(benchmark::kMillisecond);

void BM_LiveDragMoveRecomputeAll(benchmark::State& state) {
    CueStore store;
    loadFeature(store);
    const std::string id = store.cue().hits[store.cue().hits.size() / 2].id;
    Timecode tc = store.cue().hits[store.cue().hits.size() / 2].tc;
    store.beginHistory();
    std::int64_t step = 0;
    for (auto _ : state) {
        Timecode moved = tc;
        moved.ff = (tc.ff + (++step % 2)) % 24;
        store.liveSetHitTC(id, moved);
        readAll(store);
    }
}
BENCHMARK(BM_LiveDragMoveRecomputeAll)->Unit(benchmark::kMillisecond);

// beginHistory, 60 tempo-curve drag moves, undo: the cue must come back exactly.
void BM_DragGestureThenUndo(benchmark::State& state) {
    CueStore store;
    loadFeature(store);
    const std::string before = serializeProject(store.cue());
    for (auto _ : state) {
        store.beginHistory();
        for (int i = 0; i < 60; ++i) {
            store.liveTuneTempoEventAtBar(1, 90 + i * 0.5);
            readAll(store);
        }
        store.undo();
        readAll(store);
    }
    if (serializeProject(store.cue()) != before) state.SkipWithError("undo did not restore the cue exactly");
}
BENCHMARK(BM_DragGestureThenUndo)->Unit(benchmark::kMillisecond);

} // namespace
