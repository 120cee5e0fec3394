// The hit list over a cue of 2,000 sync points: renaming one (the store's edit, the list's refresh and
// its paint) and scrolling by a page, beside the store's edit alone, for the share the list adds. Target:
// well within a display frame, however long the list.
#include "model/cue_store.h"
#include "ui/panels/hit_list.h"
#include "ui/qt_platform.h"
#include "ui/theme.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace velvane;

std::string twoThousandHits() {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        const int f = i * 6;
        char line[64];
        std::snprintf(line, sizeof line, "01:%02d:%02d:%02d hit %d\n", f / (24 * 60), f / 24 % 60, f % 24, i);
        text += line;
    }
    return text;
}

struct Rig {
    QtOneShotTimer timer;
    CueStore store{StorePlatform{nullptr, &timer, nullptr}};
    std::unique_ptr<HitList> list;
    explicit Rig(bool withList) {
        store.addHitsFromText(twoThousandHits());
        if (!withList) return;
        list = std::make_unique<HitList>(nullptr, store, HitListServices{});
        list->resize(640, 520);
        list->show();
        QApplication::processEvents();
    }
};

void BM_RenameStoreOnly(benchmark::State& state) {
    Rig rig(false);
    const std::string id = rig.store.cue().hits[1000].id;
    int n = 0;
    for (auto _ : state) rig.store.setHitLabel(id, "name " + std::to_string(++n));
}

void BM_RenameWithHitList(benchmark::State& state) {
    Rig rig(true);
    const std::string id = rig.store.cue().hits[1000].id;
    int n = 0;
    for (auto _ : state) {
        rig.store.setHitLabel(id, "name " + std::to_string(++n));
        rig.list->repaint();
    }
}

void BM_ScrollAPage(benchmark::State& state) {
    Rig rig(true);
    QScrollBar* bar = rig.list->findChild<QScrollBar*>();
    int page = 0;
    for (auto _ : state) {
        bar->setValue((++page % 60) * bar->pageStep());
        rig.list->repaint();
    }
}

BENCHMARK(BM_RenameStoreOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameWithHitList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAPage)->Unit(benchmark::kMillisecond);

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
