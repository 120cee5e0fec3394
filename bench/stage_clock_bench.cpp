// The stage playing a 1080p picture on the audio engine's clock (null output, as without a sound card):
// the window thread's work for each display frame (the clock step, choosing the frame and painting it into
// the picture view), side by side with the 16.7 ms a 60 Hz display frame allows, and the frames the clock
// passed that never reached the screen, per minute of playing. H.264 (long keyframe interval, B-frames) and
// ProRes 422. The pictures are made on first run by the frame-coded video script into the build tree.
#include "audio/audio_engine.h"
#include "media/picture_player.h"
#include "model/cue_store.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/picture_view.h"
#include "ui/stage/stage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace velvane;

std::string picture(const std::string& name, const std::string& extra) {
    const std::filesystem::path dir = VELVANE_BENCH_MEDIA_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / name;
    if (!std::filesystem::exists(out)) {
        const std::string tmp = (dir / ("tmp-" + name)).string();
        const std::string cmd =
            std::string("bash '") + VELVANE_FRAME_CODED_SCRIPT + "' 24 '" + tmp + "' 40 -- " + extra;
        if (std::system(cmd.c_str()) != 0) return {};
        std::filesystem::rename(tmp, out);
    }
    return out.string();
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Plays 30 s; each iteration is one display frame, timed from the clock step to the painted picture.
void playPicture(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("could not make the picture (is ffmpeg installed?)");
        return;
    }
    AudioEngineOptions options;
    options.output.useDevice = false;
    AudioEngine engine(options);
    CueStore store;
    QWidget window;
    window.resize(1280, 900);
    StageServices services;
    services.audio = &engine;
    Stage stage(&window, store, services);
    stage.resize(1280, 900);
    window.show();
    Cue cue = defaultCue();
    cue.videoPath = path;
    store.loadCue(cue, std::nullopt);
    QElapsedTimer ready;
    ready.start();
    while ((stage.shownFrameIndex() != 0 || !stage.player().hasEnoughData()) && ready.elapsed() < 20000) settle(10);

    std::set<std::int64_t> shown;
    stage.onFramePainted = [&](std::int64_t index, double) { shown.insert(index); };
    PictureView& view = *stage.pictureArea()->view();
    std::vector<double> workMs;
    const long rssBefore = residentKb();
    store.setPlaying(true);
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
        due += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(due);
        const auto start = std::chrono::steady_clock::now();
        stage.clockFrame();
        view.repaint();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        workMs.push_back(seconds * 1000);
        QApplication::processEvents(); // the decode thread's and the engine's posted work
    }
    const long rssAfter = residentKb();
    store.setPlaying(false);
    stage.onFramePainted = nullptr;
    std::sort(workMs.begin(), workMs.end());
    const double median = workMs[workMs.size() / 2];
    const double p99 = workMs[workMs.size() * 99 / 100];
    const double played = static_cast<double>(workMs.size()) / 60.0;
    const std::int64_t span = shown.empty() ? 0 : *shown.rbegin() - *shown.begin() + 1;
    const auto dropped = static_cast<double>(span - static_cast<std::int64_t>(shown.size()));
    state.counters["medianMs"] = median;
    state.counters["p99Ms"] = p99;
    state.counters["frameBudgetOverMedian"] = 16.667 / median;
    state.counters["droppedPerMinute"] = dropped * 60.0 / played;
    state.counters["rssGrowthMB"] = static_cast<double>(rssAfter - rssBefore) / 1024.0;
}

void BM_Stage1080pH264(benchmark::State& state) {
    playPicture(state, picture("stage-h264-1080p.mp4", "-c:v libx264 -preset veryfast -crf 20 -g 250 -bf 2 "
                                                       "-pix_fmt yuv420p -c:a aac"));
}
void BM_Stage1080pProRes(benchmark::State& state) {
    playPicture(state,
                picture("stage-prores-1080p.mov", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le"));
}

BENCHMARK(BM_Stage1080pH264)->UseManualTime()->Iterations(60 * 30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage1080pProRes)->UseManualTime()->Iterations(60 * 30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
