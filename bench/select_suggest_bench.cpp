// Selecting a sync point on the feature cue (bench/fixtures/feature-cue.velvane: 900 bars, 200 sync points)
// with "Find the tempo" showing: the store's selection, the suggestion search, the rebuilt card and list,
// the timeline preview, and the panel's paint, beside the suggestion search alone. Target: within one
// display frame (16.7 ms) for the whole path.
#include "feature_cue.h"
#include "model/cue_store.h"
#include "timing-core/project_file.h"
#include "ui/panels/segment_inspector.h"
#include "ui/panels/segment_inspector_rules.h"
#include "ui/qt_platform.h"
#include "ui/theme.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velvane;

// What the event loop does between two selections: layout requests, and deleting the widgets of the list
// that was replaced (left alone, they would pile up and be painted on every pass).
void runPostedEvents() {
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Rig {
    QtOneShotTimer timer;
    CueStore store{StorePlatform{nullptr, &timer, nullptr}};
    std::unique_ptr<SegmentInspector> inspector;
    explicit Rig(bool withPanel) {
        store.loadProject({featureCue()}, 0, std::string("feature-cue.velvane"));
        if (!withPanel) return;
        inspector = std::make_unique<SegmentInspector>(nullptr, store, [](const std::string&) { return true; });
        inspector->resize(640, 520);
        inspector->show();
        QApplication::processEvents();
    }
    // Sync points in the middle of the cue, one after another, so no selection repeats the last.
    [[nodiscard]] const std::string& hitAt(int n) const {
        return store.cue().hits[static_cast<std::size_t>(60 + n % 80)].id;
    }
};

void BM_SuggestionSearchOnly(benchmark::State& state) {
    Rig rig(false);
    int n = 0;
    for (auto _ : state) {
        rig.store.selectHit(rig.hitAt(++n));
        const Segment seg = *rig.store.selectedSegment();
        benchmark::DoNotOptimize(stretchSuggestions(rig.store.cue(), seg, 0, std::nullopt));
    }
}

void BM_SelectToPaintedSuggestions(benchmark::State& state) {
    Rig rig(true);
    int n = 0;
    for (auto _ : state) {
        rig.store.selectHit(rig.hitAt(++n));
        runPostedEvents();
        rig.inspector->repaint();
        if (rig.inspector->suggestions().empty()) state.SkipWithError("no suggestions shown");
    }
}

// The same panel painted again with nothing changed: the share of the paint in the whole path.
void BM_RepaintUnchanged(benchmark::State& state) {
    Rig rig(true);
    rig.store.selectHit(rig.hitAt(1));
    runPostedEvents();
    for (auto _ : state) rig.inspector->repaint();
}

void BM_SelectWithoutPaint(benchmark::State& state) {
    Rig rig(true);
    int n = 0;
    for (auto _ : state) {
        rig.store.selectHit(rig.hitAt(++n));
        runPostedEvents();
    }
}

BENCHMARK(BM_RepaintUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectWithoutPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestionSearchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectToPaintedSuggestions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
