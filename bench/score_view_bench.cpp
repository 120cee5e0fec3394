// The score view over a 100-bar, two-staff score: the first engraving (the worker's start included) and a
// re-engraving after an edit, measured end to end through the worker; the aligned view's repaint at
// 1600 px wide while the timeline pans (only the bars on screen are sliced; the engraving is not redrawn),
// idle and while a re-engraving runs, so the two repaint figures compare side by side.
#include "model/cue_store.h"
#include "ui/score/engraver_client.h"
#include "ui/score/score_engravings.h"
#include "ui/score/score_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <optional>
#include <sstream>

namespace {

using namespace velvane;

// Violin and cello, 100 bars of 4/4 in quarters and eighths, a tempo text at bar 1.
std::string hundredBars(int tempo) {
    std::ostringstream x;
    x << R"(<?xml version="1.0" encoding="UTF-8"?><score-partwise version="3.1"><part-list>)"
      << R"(<score-part id="P1"><part-name>Violin</part-name></score-part>)"
      << R"(<score-part id="P2"><part-name>Cello</part-name></score-part></part-list>)";
    const char* steps = "CDEFGAB";
    for (int part = 1; part <= 2; ++part) {
        x << "<part id=\"P" << part << "\">";
        for (int bar = 1; bar <= 100; ++bar) {
            x << "<measure number=\"" << bar << "\">";
            // In MusicXML these attributes hold until changed, so bar 1 of each part sets them for
            // the other 99 bars.
            if (bar == 1)
                x << "<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                  << (part == 1 ? "<clef><sign>G</sign><line>2</line></clef>"
                                : "<clef><sign>F</sign><line>4</line></clef>")
                  << "</attributes>";
            // One part carries the tempo text. Since tempo is the only thing that varies between
            // calls, a new number is enough to make a different score.
            if (bar == 1 && part == 1)
                x << "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>" << tempo
                  << "</per-minute></metronome></direction-type></direction>";
            for (int n = 0; n < 6; ++n) {
                // With 2 divisions to a quarter, four eighths of 1 and two quarters of 2 add up to
                // 8, exactly one 4/4 bar. Changing either count means rebalancing the other.
                const bool eighth = n < 4;
                x << "<note><pitch><step>" << steps[(bar + n) % 7] << "</step><octave>" << (part == 1 ? 4 : 3)
                  << "</octave></pitch><duration>" << (eighth ? 1 : 2) << "</duration><voice>1</voice><type>"
                  << (eighth ? "eighth" : "quarter") << "</type></note>";
            }
            x << "</measure>";
        }
        x << "</part>";
    }
    x << "</score-partwise>";
    return x.str();
}

// Turns the callback into a blocking call by running the event loop until the result is in. The
// callback writes to a local by reference, so the function must not return before it has run.
bool engraveAndWait(EngraverClient& client, const std::string& xml) {
    std::optional<EngraveResult> got;
    client.engrave(EngraveMode::Aligned, xml, 0, [&](EngraveResult r) { got = std::move(r); });
    while (!got) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return got->ok();
}

void BM_FirstEngraving(benchmark::State& state) {
    const std::string xml = hundredBars(96);
    // The client is built and destroyed inside the loop, so each iteration pays for a fresh
    // worker.
    for (auto _ : state) {
        EngraverClient client;
        if (!engraveAndWait(client, xml)) state.SkipWithError("engraving failed");
    }
}

void BM_ReEngravingAfterAnEdit(benchmark::State& state) {
    EngraverClient client;
    // This first engraving falls outside the timed loop, which keeps the worker's start out of the
    // figure.
    engraveAndWait(client, hundredBars(96));
    // Raised before each use, so the five iterations send 97 to 101 and none repeats the text
    // before it.
    int tempo = 96;
    for (auto _ : state)
        if (!engraveAndWait(client, hundredBars(++tempo))) state.SkipWithError("engraving failed");
}

// The view is constructed on the store, so the store is declared first and destroyed last.
struct Rig {
    CueStore store;
    std::unique_ptr<ScoreView> view;
    QImage target;
    Rig() {
        store.addHit(store.tcAtSec(200)); // a grid of about 100 bars at 120
        view = std::make_unique<ScoreView>(nullptr, store);
        view->resize(1600, 400);
        view->show();
        store.setScoreViewOn(true);
        store.setTlWindow({20, 24});
        store.setScoreXml(hundredBars(96));
        while (!view->showsEngraving()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Sized once the engraving shows, so the image matches the canvas that panAndPaint
        // renders.
        target = QImage(view->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    double start = 20;
    void panAndPaint() {
        // Moves the window on every call, so no paint repeats the last: 20.7, 21.4 and so on to
        // 150.2, then back to 20. The 24 is a length, not an end, as it stays fixed while start
        // passes it.
        start = start > 150 ? 20 : start + 0.7;
        store.setTlWindow({start, 24});
        QPainter p(&target);
        view->canvas()->render(&p);
    }
};

void BM_AlignedRepaint1600(benchmark::State& state) {
    Rig r;
    for (auto _ : state) r.panAndPaint();
}

void BM_AlignedRepaint1600WhileReEngraving(benchmark::State& state) {
    Rig r;
    int tempo = 100;
    for (auto _ : state) {
        // Building the score text and handling events stay off the clock, leaving just the pan and
        // paint timed.
        state.PauseTiming();
        // A new score goes in only when the last engraving has finished, so requests do not pile
        // up.
        const auto& s = r.view->engravings().state(EngraveMode::Aligned);
        if (!s.busy) r.store.setScoreXml(hundredBars(++tempo)); // keeps a re-engraving running
        QCoreApplication::processEvents();
        state.ResumeTiming();
        r.panAndPaint();
    }
}

BENCHMARK(BM_FirstEngraving)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReEngravingAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AlignedRepaint1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignedRepaint1600WhileReEngraving)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each benchmark's widgets are locals of its function, so they are gone before app is
    // destroyed.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
