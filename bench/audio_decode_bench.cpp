// Decoding a long file's sound for peaks and PCM, against the ffmpeg CLI decoding the same track to
// floats (`ffmpeg -i FILE -map 0:a:0 -f f32le -y /dev/null`): the host should cost at most 1.15× that.
// The files (ten minutes of 48 kHz stereo, as AAC in MP4 and as 16-bit WAV) are made by ffmpeg on
// first use in the temp folder.

#include "media/audio_pcm.h"
#include "media/audio_peaks.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string fixture(const std::string& name, const std::string& codecArgs) {
    const auto path = std::filesystem::temp_directory_path() / ("velvane-bench-" + name);
    if (!std::filesystem::exists(path)) {
        const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'sine=frequency=220:sample_rate=48000:duration=600' -ac 2 " +
                                codecArgs + " '" + path.string() + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return path.string();
}

const std::string& aacFile() {
    static const std::string p = fixture("long.m4a", "-c:a aac -b:a 192k");
    return p;
}
const std::string& wavFile() {
    static const std::string p = fixture("long.wav", "-c:a pcm_s16le");
    return p;
}

void ffmpegCli(benchmark::State& state, const std::string& file) {
    const std::string cmd = "ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -f f32le -y /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

void peaks(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        auto r = velvane::computeMediaPeaks(file, 2000);
        benchmark::DoNotOptimize(r);
    }
}

void pcm(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        auto r = velvane::computeMediaPcm(file);
        benchmark::DoNotOptimize(r);
    }
}

void BM_FfmpegCli_Aac(benchmark::State& s) { ffmpegCli(s, aacFile()); }
void BM_MediaPeaks_Aac(benchmark::State& s) { peaks(s, aacFile()); }
void BM_MediaPcm_Aac(benchmark::State& s) { pcm(s, aacFile()); }
void BM_FfmpegCli_Wav(benchmark::State& s) { ffmpegCli(s, wavFile()); }
void BM_MediaPeaks_Wav(benchmark::State& s) { peaks(s, wavFile()); }
void BM_MediaPcm_Wav(benchmark::State& s) { pcm(s, wavFile()); }

BENCHMARK(BM_FfmpegCli_Aac)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MediaPeaks_Aac)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MediaPcm_Aac)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FfmpegCli_Wav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MediaPeaks_Wav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MediaPcm_Wav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
