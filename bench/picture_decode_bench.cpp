// Picture decoding speed at 1080p: sequential decode against real time (H.264 and ProRes), a forward step
// from the cached position, a random seek into a 250-frame keyframe interval from a parked decoder and from a
// freshly opened one, and the filmstrip of a 10-minute reel beside ffmpeg's keyframe thumbnails of it. The
// pictures are made on first run by the frame-coded video script into the build tree (the reel takes
// minutes once).
#include "media/frame_cache.h"
#include "media/picture_decoder.h"
#include "media/picture_filmstrip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include <sys/resource.h>

namespace {

using namespace velvane;

std::string picture(const std::string& name, const std::string& rate, const std::string& seconds,
                    const std::string& extra) {
    const std::filesystem::path dir = VELVANE_BENCH_MEDIA_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / name;
    if (!std::filesystem::exists(out)) {
        const std::string tmp = (dir / ("tmp-" + name)).string();
        const std::string cmd = std::string("bash '") + VELVANE_FRAME_CODED_SCRIPT + "' " + rate + " '" + tmp + "' " +
                                seconds + " -- " + extra;
        if (std::system(cmd.c_str()) != 0) return {};
        std::filesystem::rename(tmp, out);
    }
    return out.string();
}

// 11 s at 24 fps with a keyframe every 250 frames and B-frames.
std::string h264() {
    return picture("bench-h264-gop250.mp4", "24", "11",
                   "-c:v libx264 -preset veryfast -crf 20 -g 250 -keyint_min 250 -sc_threshold 0 -bf 2 "
                   "-pix_fmt yuv420p -c:a aac");
}
std::string prores() {
    return picture("bench-prores.mov", "24", "3", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le");
}

// Ten minutes at 24 fps with the encoder's default keyframe interval (250) and B-frames: a reel as an editor
// would export it.
std::string reel() {
    return picture("bench-h264-10min.mp4", "24", "600",
                   "-c:v libx264 -preset veryfast -crf 20 -bf 2 -pix_fmt yuv420p -threads 1 -c:a aac");
}

std::unique_ptr<PictureDecoder> open(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    if (!std::holds_alternative<std::unique_ptr<PictureDecoder>>(opened)) return nullptr;
    return std::move(std::get<std::unique_ptr<PictureDecoder>>(opened));
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
double processCpuSeconds() { return cpuSeconds(RUSAGE_SELF); }
double childrenCpuSeconds() { return cpuSeconds(RUSAGE_CHILDREN); }

// Frames decoded (and converted to RGB) per second; "xRealTime" is that over the picture's own rate. On a
// shared machine the wall clock says little, so "xRealTimePerCpuSecond" divides by the CPU time of all
// decoding threads.
void sequential(benchmark::State& state, const std::string& path) {
    std::int64_t frames = 0;
    double fps = 24;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        auto decoder = open(path);
        if (!decoder) {
            state.SkipWithError("could not make or open the picture");
            return;
        }
        fps = decoder->info().frameRate.fps();
        while (decoder->nextFrame()) ++frames;
    }
    state.counters["framesPerSecond"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(frames) / fps, benchmark::Counter::kIsRate);
    state.counters["xRealTimePerCpuSecond"] = static_cast<double>(frames) / fps / (processCpuSeconds() - cpuBefore);
}

void BM_DecodeH264_1080p(benchmark::State& state) { sequential(state, h264()); }
void BM_DecodeProRes_1080p(benchmark::State& state) { sequential(state, prores()); }

// Stepping forward one frame at a time with the decode-ahead thread running, as the stage does while playing.
void BM_ForwardStepFromCachedPosition(benchmark::State& state) {
    auto decoder = open(h264());
    if (!decoder) {
        state.SkipWithError("could not make or open the picture");
        return;
    }
    FrameCache cache(std::move(decoder));
    std::int64_t index = 10;
    (void)cache.frameAt(index);
    for (auto _ : state) {
        state.PauseTiming();
        if (index + 1 >= cache.info().frameCount) index = 10;
        (void)cache.frameAt(index);
        while (!cache.hasFramesAhead(index, 2)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache.frameAt(++index));
    }
}

// A seek to a random frame inside the second 250-frame keyframe interval, from somewhere far away.
void BM_RandomSeekInto250FrameGop(benchmark::State& state) {
    auto decoder = open(h264());
    if (!decoder) {
        state.SkipWithError("could not make or open the picture");
        return;
    }
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::int64_t> inGop(250, 250 + 249);
    for (auto _ : state) {
        state.PauseTiming();
        (void)decoder->frameAt(5); // park far from the target so the next call must seek
        state.ResumeTiming();
        benchmark::DoNotOptimize(decoder->frameAt(inGop(rng)));
    }
}

// The same seeks asked of a decoder opened just before (the first picture of a project opened far into a
// reel, `velvane-cli frame --index N`): it must cost what the parked decoder's seek costs, not a decode from
// the start of the file. Opening is timed too; "framesDecoded" is the decoder's own count per call.
void BM_FreshDecoderFirstFrameDeepInTheFile(benchmark::State& state) {
    const std::string path = h264();
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::int64_t> inGop(250, 250 + 12);
    std::int64_t decoded = 0;
    for (auto _ : state) {
        auto decoder = open(path);
        if (!decoder) {
            state.SkipWithError("could not make or open the picture");
            return;
        }
        benchmark::DoNotOptimize(decoder->frameAt(inGop(rng)));
        decoded += decoder->framesDecoded();
    }
    state.counters["framesDecoded"] =
        benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kAvgIterations);
}

// The 48 exact tiles of a 10-minute 1080p reel, and in the same run ffmpeg's own keyframe thumbnails of the
// same reel at the same size (its usual fast way: decode keyframes only). CPU seconds of each, and their
// ratio: the strip's target is within 3x of ffmpeg's.
void BM_FilmstripBesideFfmpegKeyframeThumbnails(benchmark::State& state) {
    const std::string path = reel();
    if (path.empty()) {
        state.SkipWithError("could not make the reel");
        return;
    }
    const std::filesystem::path thumbs = std::filesystem::path(VELVANE_BENCH_MEDIA_DIR) / "keyframe-thumbs";
    double stripCpu = 0;
    double ffmpegCpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        auto built = buildFilmstrip(path);
        stripCpu += processCpuSeconds() - before;
        if (!std::holds_alternative<std::vector<FilmstripFrame>>(built)) {
            state.SkipWithError("the filmstrip failed");
            return;
        }
        std::filesystem::remove_all(thumbs);
        std::filesystem::create_directories(thumbs);
        const double childBefore = childrenCpuSeconds();
        const std::string cmd = "ffmpeg -nostdin -v error -skip_frame nokey -i '" + path +
                                "' -an -vf scale=160:90 -fps_mode vfr -q:v 5 '" + (thumbs / "%03d.jpg").string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        ffmpegCpu += childrenCpuSeconds() - childBefore;
    }
    // Beside them, what the strip cost when every tile was decoded at its ideal time (up to a whole
    // keyframe interval per tile), with a decoder of its own.
    double idealCpu = 0;
    {
        const double before = processCpuSeconds();
        auto decoder = open(path);
        if (decoder) {
            const PictureInfo& info = decoder->info();
            decoder->setOutputSize(FILMSTRIP_TILE_WIDTH, filmstripTileHeight(info.displayWidth, info.displayHeight));
            for (double t : filmstripTimes(info.durationSeconds))
                benchmark::DoNotOptimize(decoder->frameAt(frameIndexAt(t, info.frameRate)));
        }
        idealCpu = processCpuSeconds() - before;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["idealTimesCpuSeconds"] = idealCpu;
    state.counters["stripCpuSeconds"] = stripCpu / n;
    state.counters["ffmpegKeyframeCpuSeconds"] = ffmpegCpu / n;
    state.counters["stripOverFfmpeg"] = ffmpegCpu > 0 ? stripCpu / ffmpegCpu : 0;
}

BENCHMARK(BM_DecodeH264_1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DecodeProRes_1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ForwardStepFromCachedPosition)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();
BENCHMARK(BM_RandomSeekInto250FrameGop)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();
BENCHMARK(BM_FreshDecoderFirstFrameDeepInTheFile)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();
BENCHMARK(BM_FilmstripBesideFfmpegKeyframeThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
