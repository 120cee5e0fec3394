// The region fit runs whenever the selection or the cue changes, the segment suggestions whenever the
// selected stretch changes: both must feel instant. Each pruned search is timed beside the exhaustive
// enumeration it must equal.

#include "timing-core/region.h"
#include "timing-core/suggest.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velvane;

// Anchored as the store anchors a selection: at the earliest hit's nearest downbeat (4/4 at 120, so
// bar 6 sits at 10 s).
RegionTarget twoHits300sApart() { return RegionTarget{6, 10.0, {10.7, 310.7}, {}}; }

RegionTarget twelveHitsOver60s() {
    RegionTarget t{6, 10.0, {}, {}};
    for (int i = 0; i < 12; ++i) t.hitSecs.push_back(10.6 + i * 60.0 / 11 + (i % 3) * 0.37);
    return t;
}

void BM_Region(benchmark::State& state, RegionTarget target, RegionSearch search) {
    const Cue cue = defaultCue();
    for (auto _ : state) benchmark::DoNotOptimize(suggestRegion(cue, target, regionDefaults(), search));
}

void BM_Segment60s(benchmark::State& state) {
    const Cue cue = defaultCue();
    for (auto _ : state) benchmark::DoNotOptimize(suggestSegment(cue, SegmentTarget{1, 0, 60.0}));
}

BENCHMARK_CAPTURE(BM_Region, TwoHits300sApart, twoHits300sApart(), RegionSearch::Pruned)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Region, TwoHits300sApart_Exhaustive, twoHits300sApart(), RegionSearch::Exhaustive)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Region, TwelveHitsOver60s, twelveHitsOver60s(), RegionSearch::Pruned)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Region, TwelveHitsOver60s_Exhaustive, twelveHitsOver60s(), RegionSearch::Exhaustive)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Segment60s)->Unit(benchmark::kMillisecond);

} // namespace
