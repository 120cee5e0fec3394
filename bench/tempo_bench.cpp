// A compiled tempo map is queried for every beat of the grid on every edit and pointer move.
// Compares the compiled (binary search) queries with the plain walk from the first segment on a map of
// 5,000 segments (bent ramps arrive cut into thousands of pieces) and the 3,600 beats of a 900-bar grid.

#include "timing-core/bars.h"
#include "timing-core/tempo.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velvane;

constexpr int SEGMENTS = 5000;
constexpr int BARS = 900;

TempoSegments bigMap() {
    std::vector<TempoSegment> list;
    const double span = BARS * 4.0 / SEGMENTS;
    for (int i = 0; i < SEGMENTS - 1; ++i) {
        const double a = 80 + (i % 97) * 0.4;
        const double b = 80 + ((i + 1) % 97) * 0.4;
        list.push_back({i * span, (i + 1) * span, a, (i % 5 == 0) ? a : b});
    }
    list.push_back(constantTail((SEGMENTS - 1) * span, 100));
    return TempoSegments(std::move(list));
}

std::vector<double> gridBeats() {
    std::vector<double> beats;
    for (const EnumeratedBeat& b : enumerateBeats(BARS, {}, 4)) beats.push_back(b.beatIndex);
    return beats;
}

template <class Query> void runGrid(benchmark::State& state, Query query) {
    const TempoSegments map = bigMap();
    const std::vector<double> beats = gridBeats();
    for (auto _ : state) {
        double sum = 0;
        for (double b : beats) sum += query(map, b);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(beats.size()));
}

void BM_TimeAtBeat_Compiled(benchmark::State& s) {
    runGrid(s, [](const TempoSegments& m, double b) { return timeAtBeat(m, b); });
}
void BM_TimeAtBeat_Walk(benchmark::State& s) {
    runGrid(s, [](const TempoSegments& m, double b) { return timeAtBeatWalk(m.list(), b); });
}
void BM_BeatAtTime_Compiled(benchmark::State& s) {
    runGrid(s, [](const TempoSegments& m, double b) { return beatAtTime(m, b * 0.5); });
}
void BM_BeatAtTime_Walk(benchmark::State& s) {
    runGrid(s, [](const TempoSegments& m, double b) { return beatAtTimeWalk(m.list(), b * 0.5); });
}
void BM_TempoAtBeat_Compiled(benchmark::State& s) {
    runGrid(s, [](const TempoSegments& m, double b) { return tempoAtBeat(m, b); });
}
void BM_TempoAtBeat_Walk(benchmark::State& s) {
    runGrid(s, [](const TempoSegments& m, double b) { return tempoAtBeatWalk(m.list(), b); });
}

BENCHMARK(BM_TimeAtBeat_Compiled);
BENCHMARK(BM_TimeAtBeat_Walk);
BENCHMARK(BM_BeatAtTime_Compiled);
BENCHMARK(BM_BeatAtTime_Walk);
BENCHMARK(BM_TempoAtBeat_Compiled);
BENCHMARK(BM_TempoAtBeat_Walk);

} // namespace
