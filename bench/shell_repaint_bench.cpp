// The window after an edit of a feature-length cue (bench/fixtures/feature-cue.velvane): the store
// recomputes, the toolbar, coach line and title follow, and the window paints. Target: within one frame
// at 60 Hz (16.7 ms). Beside it, the same paint with no edit, for the share the edit itself costs.
#include "shell_fixture.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsView>
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

using namespace velvane;

// The window the app tests use (a fresh store, a host in a temporary folder, questions answered "no"),
// holding the feature cue.
struct Rig {
    ShellFixture f;
    CueStore& store = f.store;
    ShellWindow* window = f.window.get();

    Rig() {
        std::ifstream in(VELVANE_BENCH_FIXTURES "/feature-cue.velvane", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        ProjectRead read = deserializeProjectFile(ss.str());
        if (!read.project) throw std::runtime_error("feature-cue.velvane did not read");
        store.loadProject(std::move(read.project->cues), read.project->activeCue, std::string("feature-cue.velvane"));
        window->resize(1320, 860);
        window->show();
        QApplication::processEvents();
    }

    // Everything the event loop would do before the next frame is shown.
    void paint() {
        QApplication::processEvents();
        window->view()->viewport()->repaint();
    }
};

// Made on first use and owned by main, which ends it before the application object: the window takes its
// event filter off qApp when it goes, so it must not outlive qApp as a function-local static would.
std::optional<Rig>* rigSlot = nullptr;

Rig& rig() {
    if (!rigSlot->has_value()) rigSlot->emplace();
    return **rigSlot;
}

void BM_EditThenRepaint(benchmark::State& state) {
    Rig& r = rig();
    double tempo = 100;
    for (auto _ : state) {
        tempo = tempo == 100 ? 101 : 100; // moves every later sync point, so the coach line and status change
        r.store.setTempoEventAtBar(40, tempo, false);
        r.paint();
    }
    state.counters["hits"] = static_cast<double>(r.store.cue().hits.size());
}

void BM_RepaintWithoutEdit(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) r.paint();
}

BENCHMARK(BM_EditThenRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWithoutEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTheme(app);
    std::optional<Rig> theRig;
    rigSlot = &theRig;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
