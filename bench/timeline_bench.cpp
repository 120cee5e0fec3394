// The scrub timeline at 1600 x 300 px over the feature cue (bench/fixtures/feature-cue.velvane: 900 bars,
// ramps, holds, 200 sync points) with the picture's sound and film tiles on: a full repaint at zoom 1 and
// zoom 8, one move of a barline drag (the store's live change, the report and the repaint), and the same
// cue stretched to 5,000 bars at zoom 8, whose repaint should cost about what the 900-bar one does; and
// the repaint with every lane and the tempo curve on.
#include "feature_cue.h"
#include "model/cue_store.h"
#include "timing-core/project_file.h"
#include "ui/timeline/scrub_timeline.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace velvane;

std::string jpegTile(int i) {
    QImage img(160, 90, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 120, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 70);
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

struct Rig {
    CueStore store;
    std::unique_ptr<ScrubTimeline> timeline;
    QImage target{1600, 300, QImage::Format_ARGB32_Premultiplied};

    // `stretch`: the cue made about that many times longer by a sync point far out.
    explicit Rig(double stretch) {
        Cue cue = featureCue();
        store.loadProject({cue}, 0, std::string("feature-cue.velvane"));
        if (stretch > 1) {
            // The grid reaches the last sync point: one far out makes the cue that many times longer.
            const double start = framesToSeconds(static_cast<double>(tcToFrames(cue.startTC, cue.rate)), cue.rate);
            const double far = start + store.report().grid.downbeatTimes.back() * stretch;
            cue.hits.push_back(makeHit("far", secondsToTC(far, cue.rate), "far"));
            store.loadProject({cue}, 0, std::string("feature-cue.velvane"));
        }
        const double duration = store.report().grid.downbeatTimes.back();
        WaveData wave;
        wave.duration = duration;
        for (int i = 0; i < 20000; ++i) wave.peaks.push_back(static_cast<float>(0.5 + 0.5 * std::sin(i * 0.01)));
        store.setWave(wave);
        Filmstrip strip;
        for (int i = 0; i < 120; ++i) strip.tiles.push_back({duration * i / 120, jpegTile(i)});
        store.setFilmstrip(strip);
        store.setShowWave(true);
        store.setShowFilm(true);
        timeline = std::make_unique<ScrubTimeline>(nullptr, store, [] { return 0.0; });
        timeline->resize(1600, 300);
    }
    // Straight into the image, as the window's backing store is painted (no intermediate pixmap).
    void paint() { timeline->render(&target, QPoint(), QRegion(), QWidget::DrawChildren); }
};

void zoomTo(Rig& r, double zoom) {
    TimelineWindowState v;
    v.zoom = zoom;
    v.followView = false;
    v.viewStart = r.store.report().grid.downbeatTimes.at(400);
    r.timeline->setView(v);
}

void BM_Repaint900Bars(benchmark::State& state) {
    Rig r(1);
    zoomTo(r, static_cast<double>(state.range(0)));
    r.paint();
    for (auto _ : state) r.paint();
    state.counters["bars"] = static_cast<double>(r.store.report().grid.downbeatTimes.size());
}

void BM_Repaint5000Bars(benchmark::State& state) {
    Rig r(5.6);
    zoomTo(r, 8);
    r.paint();
    for (auto _ : state) r.paint();
    state.counters["bars"] = static_cast<double>(r.store.report().grid.downbeatTimes.size());
}

void BM_BarlineDragMove(benchmark::State& state) {
    Rig r(1);
    zoomTo(r, 8);
    r.store.beginHistory();
    r.store.solidifyTempo();
    double tempo = 100;
    for (auto _ : state) {
        tempo = tempo == 100 ? 100.5 : 100; // the pointer's next position
        r.store.liveSetConstTempoAtBar(400, tempo);
        r.paint();
    }
}

// Every lane on besides: the music track (20,000 peaks), the score roll with 12,000 notes (it draws at
// most 8,000) and the tempo curve through every beat.
void BM_RepaintAllLanes(benchmark::State& state) {
    Rig r(1);
    const double duration = r.store.report().grid.downbeatTimes.back();
    WaveData music;
    music.duration = duration;
    for (int i = 0; i < 20000; ++i) music.peaks.push_back(static_cast<float>(0.5 + 0.4 * std::cos(i * 0.013)));
    r.store.setMusicWave(music);
    std::vector<ScoreNote> notes;
    for (int i = 0; i < 12000; ++i) {
        ScoreNote n;
        n.bar = 1 + i / 12;
        n.offBeats = (i % 12) / 4 * 1.0;
        n.durBeats = 1;
        n.midi = 48 + (i * 7) % 36;
        n.staff = i % 4 == 3 ? 1 : 0;
        notes.push_back(n);
    }
    r.store.setScoreNotes(notes);
    r.store.setTempoLane(true);
    r.timeline->resize(1600, r.timeline->drawingHeight());
    r.target = QImage(1600, r.timeline->drawingHeight(), QImage::Format_ARGB32_Premultiplied);
    zoomTo(r, static_cast<double>(state.range(0)));
    r.paint();
    for (auto _ : state) r.paint();
}

BENCHMARK(BM_Repaint900Bars)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAllLanes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint5000Bars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarlineDragMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
