// The session-mode overlay over a 1080p picture: one paint of three active streamers with a punch's wash
// and ring, beside one paint of the 1080p frame itself into the same image (what every display frame
// already costs).
#include "ui/overlays/streamer_overlay.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace velvane;

std::vector<StreamerHit> threeHits() {
    std::vector<StreamerHit> hits;
    const QColor colours[] = {QColor(0xff, 0x5c, 0x40), QColor(0xe6, 0xe9, 0xec), QColor(0xff, 0xc0, 0x4d)};
    for (int i = 0; i < 3; ++i) {
        StreamerHit h;
        h.t = 5.0 + 0.8 * i;
        h.label = "sync point " + std::to_string(i + 1);
        h.bar = 3 + i;
        h.beat = 2;
        h.color = colours[i];
        hits.push_back(h);
    }
    return hits;
}

void BM_StreamersOver1080p(benchmark::State& state) {
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::darkGray);
    StreamerOverlay overlay;
    overlay.setHits(threeHits());
    for (auto _ : state) {
        QPainter p(&target);
        overlay.paint(p, QRectF(0, 0, 1920, 1080), 5.05); // a punch fading and two streamers
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_Frame1080pPaint(benchmark::State& state) {
    QImage frame(1920, 1080, QImage::Format_RGB888);
    frame.fill(Qt::blue);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(QRectF(0, 0, 1920, 1080), frame);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_StreamersOver1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1080pPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the faces need a running application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
