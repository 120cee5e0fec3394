// Candidate sync points against real time: the cut scan of a 10.25 s 1080p H.264 picture (made on first run by
// the cut test-set script) beside a plain full-size decode of the same file, and onset detection over a minute
// of 48 kHz sound. "xRealTime" is picture (or sound) seconds per wall-clock second.
#include "audio/onset_detect.h"
#include "media/cut_scan.h"
#include "media/picture_decoder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace velvane;

std::string cutSet1080() {
    const std::filesystem::path dir = VELVANE_BENCH_MEDIA_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "cut-test-set-1080.mp4";
    if (!std::filesystem::exists(out)) {
        const std::string tmp = (dir / "tmp-cut-test-set-1080.mp4").string();
        const std::string cmd = std::string("bash '") + VELVANE_CUT_SET_SCRIPT + "' '" + tmp + "' 1920x1080";
        if (std::system(cmd.c_str()) != 0) return {};
        std::filesystem::rename(tmp, out);
    }
    return out.string();
}

void BM_CutScan1080(benchmark::State& state) {
    const std::string path = cutSet1080();
    double pictureSeconds = 0.0;
    for (auto _ : state) {
        auto scanned = scanPictureCuts(path);
        if (!std::holds_alternative<CutScan>(scanned)) {
            state.SkipWithError("could not scan the picture");
            return;
        }
        const CutScan& scan = std::get<CutScan>(scanned);
        pictureSeconds += static_cast<double>(scan.framesScanned) / scan.info.frameRate.fps();
        benchmark::DoNotOptimize(scan.cuts.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(pictureSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CutScan1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same frames decoded and converted at full size: what the scan would cost without its reduced output.
void BM_FullSizeDecode1080(benchmark::State& state) {
    const std::string path = cutSet1080();
    double pictureSeconds = 0.0;
    for (auto _ : state) {
        auto opened = PictureDecoder::open(path);
        if (!std::holds_alternative<std::unique_ptr<PictureDecoder>>(opened)) {
            state.SkipWithError("could not open the picture");
            return;
        }
        PictureDecoder& decoder = *std::get<std::unique_ptr<PictureDecoder>>(opened);
        std::int64_t frames = 0;
        while (auto frame = decoder.nextFrame()) {
            benchmark::DoNotOptimize(frame->rgb.data());
            ++frames;
        }
        pictureSeconds += static_cast<double>(frames) / decoder.info().frameRate.fps();
    }
    state.counters["xRealTime"] = benchmark::Counter(pictureSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullSizeDecode1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Onsets48k(benchmark::State& state) {
    constexpr int RATE = 48000;
    std::vector<float> sound(static_cast<std::size_t>(RATE) * 60);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        sound[i] = 0.05f * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f);
        if (i % RATE < 200) sound[i] += 0.5f; // a knock every second
    }
    for (auto _ : state) benchmark::DoNotOptimize(detectOnsets(sound, RATE));
    state.counters["xRealTime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Onsets48k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
