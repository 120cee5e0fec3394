// The score view in the real window, judged by what the composer sees: a grab of the view scanned for
// its barlines against the timeline's own mapping, the washes of good and off bars, a click that seeks,
// scrolling that moves the timeline, and notes of a MIDI mock-up drawn on hand-made staves.
#include "app/work_row.h"
#include "shell_fixture.h"
#include "tests/formats/fixture_files.h"
#include "tests/ui/event_loop_support.h"
#include "ui/score/score_engravings.h"
#include "ui/score/score_view.h"
#include "ui/score_commands.h"
#include "ui/stage/stage.h"
#include "ui/timeline/scrub_timeline.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace velvane {
namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

int brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

// The column of the brightest pixel of row y within `slack` of x.
int brightestNear(const QImage& img, int x, int y, int slack) {
    int best = x, bestB = -1;
    for (int i = std::max(0, x - slack); i <= std::min(img.width() - 1, x + slack); ++i)
        if (brightness(img.pixel(i, y)) > bestB) {
            bestB = brightness(img.pixel(i, y));
            best = i;
        }
    return best;
}

struct ScoreFixture : ShellFixture {
    ScrubTimeline* timeline = nullptr;
    ScoreView* view = nullptr;
    ScoreFixture() {
        window->resize(1400, 1000);
        window->show();
        settle();
        // A hit past bar 20 makes the grid reach it; bar 13 gets one hit on its downbeat and one well off.
        store.addHit(store.tcAtSec(40));
        store.addHit(store.tcAtSec(store.timeAtBar(13)));
        store.addHit(store.tcAtSec(store.timeAtBar(13) + 0.2));
        store.setScoreViewOn(true);
        settle();
        timeline = window->stage().timeline();
        view = window->workRow().scoreView();
    }
    // Zooms the timeline so that bars 12-14 fill its window.
    void zoomOnBars12To14() {
        const double from = store.timeAtBar(12) - 0.3;
        const double span = store.timeAtBar(15) + 0.3 - from;
        TimelineWindowState state;
        state.zoom = timeline->frame().maxTime / span;
        state.viewStart = from;
        state.followView = false;
        timeline->setView(state);
        settle();
    }
    // The timeline's x for a time, in the score canvas's coordinates.
    [[nodiscard]] double canvasXAt(double sec) const {
        QWidget* top = view;
        while (top->parentWidget()) top = top->parentWidget();
        const QPointF inTop = timeline->mapTo(top, QPointF(timeline->frame().xAt(sec), 0));
        return view->canvas()->mapFrom(top, inTop).x();
    }
};

TEST(ScoreView, BarlinesLieUnderTheTimelinesAndBarsShowTheirState) {
    ScoreFixture f;
    ASSERT_NE(f.view, nullptr);
    ASSERT_TRUE(f.view->isVisible());
    f.zoomOnBars12To14();
    const QImage img = f.view->canvas()->grab().toImage();
    const int row = 24; // under the bar numbers, above the first staff: only barlines and washes
    for (int bar = 12; bar <= 15; ++bar) {
        SCOPED_TRACE(bar);
        const double want = f.canvasXAt(f.store.timeAtBar(bar));
        ASSERT_GT(want, 0);
        ASSERT_LT(want, img.width());
        const int got = brightestNear(img, static_cast<int>(std::lround(want)), row, 6);
        EXPECT_LE(std::abs(got - want), 1.0) << "barline at " << got << ", timeline's at " << want;
    }
    // Bar 13 holds a hit off its beat: coral; bar 14 holds none.
    const int in13 = static_cast<int>(f.canvasXAt(f.store.timeAtBar(13) + 1));
    const int in14 = static_cast<int>(f.canvasXAt(f.store.timeAtBar(14) + 1));
    EXPECT_GT(qRed(img.pixel(in13, row)), qRed(img.pixel(in14, row)) + 4);
    EXPECT_EQ(f.view->statusText().toStdString(),
              "every barline lines up with the timeline above; zoom & pan move both together");

    // A click seeks to the snapped time under the pointer and marks a scrub.
    const std::uint64_t nonce = f.store.scrubNonce();
    const double x = f.canvasXAt(f.store.timeAtBar(13) + 0.26);
    QTest::mouseClick(f.view->canvas(), Qt::LeftButton, {}, QPoint(static_cast<int>(std::lround(x)), 60));
    EXPECT_GT(f.store.scrubNonce(), nonce);
    EXPECT_NEAR(f.store.playheadSec(), f.store.snapTime(f.view->alignedMap().timeAtX(std::lround(x))), 1e-9);

    // Control with a wheel zooms the timeline about the pointer; a sideways scroll pans it.
    const double span = f.store.tlWindow().span;
    QWheelEvent zoom(QPointF(x, 60), f.view->canvas()->mapToGlobal(QPointF(x, 60)), QPoint(0, 40), QPoint(0, 120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->canvas(), &zoom);
    EXPECT_LT(f.store.tlWindow().span, span * 0.9);
    const double start = f.store.tlWindow().start;
    QWheelEvent pan(QPointF(x, 60), f.view->canvas()->mapToGlobal(QPointF(x, 60)), QPoint(-30, 0), QPoint(-90, 0),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->canvas(), &pan);
    EXPECT_GT(f.store.tlWindow().start, start);
}

TEST(ScoreView, AMockupsNotesLandOnHandDrawnStaves) {
    ScoreFixture f;
    ASSERT_NE(f.view, nullptr);
    const QWidget* hint = f.view->findChild<QLabel*>("scoreHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible()) << "no notes yet: an empty staff and the hint";
    // Bar 13: C#4, C#4, C4 as quarters on the first staff, a low note on a second.
    std::vector<ScoreNote> notes;
    for (int i = 0; i < 3; ++i)
        notes.push_back(ScoreNote{13, static_cast<double>(i), 1, i < 2 ? 61 : 60, 0, {}, false, {}, {}, {}});
    notes.push_back(ScoreNote{13, 0, 4, 40, 1, {}, false, {}, {}, {}});
    f.store.setScoreNotes(notes);
    f.zoomOnBars12To14();
    EXPECT_FALSE(hint->isVisible());
    const QImage img = f.view->canvas()->grab().toImage();
    EXPECT_GE(img.height(), 30 + 2 * 86) << "two staves";
    // Each quarter's notehead sits just right of its beat, a line below the treble staff (C4, y 30 + 40).
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int x = static_cast<int>(std::lround(f.canvasXAt(f.store.timeAtBar(13) + 0.5 * i) + 3 + 4.6));
        EXPECT_GT(brightness(img.pixel(x, 30 + 40)), 3 * 180) << "a notehead at C4";
    }
    // Bar 12 of the first staff is empty: its whole-bar rest is the only ink between its barlines on the staff.
    int ink = 0;
    for (int x = static_cast<int>(f.canvasXAt(f.store.timeAtBar(12)) + 3);
         x < static_cast<int>(f.canvasXAt(f.store.timeAtBar(13)) - 3); ++x)
        for (int y = 31; y < 62; ++y)
            if (brightness(img.pixel(x, y)) > 3 * 180) ++ink;
    EXPECT_GT(ink, 4);
}

} // namespace
} // namespace velvane

namespace velvane {
namespace {

// The composer's score read: its engraving replaces the hand-drawn staves once the worker answers.
struct EngravedFixture : ScoreFixture {
    std::string xml = testing::fixtureText("scores/slur_meter.musicxml");
    EngravedFixture() {
        store.setScoreXml(xml);
        EXPECT_TRUE(test::waitFor([&] { return view->showsEngraving(); }, 20000)) << view->statusText().toStdString();
        settle();
    }
    [[nodiscard]] const Engraving& engraving() const {
        return *view->engravings().state(EngraveMode::Aligned).engraving;
    }
    // A row between the first staff's top two lines, where barlines and stems cross.
    [[nodiscard]] int staffRow() const {
        const auto& lines = engraving().staffLines;
        return static_cast<int>(score::ENG_TOP + (lines[0] + lines[1]) / 2 * score::ENG_VSCALE);
    }
};

// Engraved ink, brighter than the panel's own thin barlines (the text colour at 28 %).
bool inked(const QImage& img, int x, int y) { return brightness(img.pixel(x, y)) > 3 * 120; }

TEST(ScoreView, TheComposersEngravingIsSlicedOntoTheTimelinesBars) {
    EngravedFixture f;
    ASSERT_TRUE(f.view->showsEngraving());
    EXPECT_EQ(f.view->statusText().toStdString(),
              "your engraving, bar-locked to the picture; zoom & pan move with the timeline");
    EXPECT_EQ(f.view->canvas()->minimumHeight(),
              static_cast<int>(std::ceil(engravedPanelHeight(f.engraving().height))));

    // Zoomed on bars 4-6, each bar wider than its engraving; then the whole cue, every bar narrower than
    // its engraving: either way every engraved barline stands within 1 px of the timeline's.
    auto barlinesLineUp = [&](int from, int to, int threshold) {
        const QImage grab = f.view->canvas()->grab().toImage();
        for (int bar = from; bar <= to; ++bar) {
            SCOPED_TRACE(bar);
            const double want = f.canvasXAt(f.store.timeAtBar(bar));
            int nearest = 99;
            for (int x = static_cast<int>(want) - 4; x <= static_cast<int>(want) + 4; ++x)
                if (brightness(grab.pixel(x, f.staffRow())) > threshold)
                    nearest = std::min(nearest, static_cast<int>(std::abs(x + 0.5 - want)));
            EXPECT_LE(nearest, 1) << "an engraved barline within 1 px of the timeline's at " << want;
        }
    };
    TimelineWindowState zoomed;
    zoomed.zoom = f.timeline->frame().maxTime / (f.store.timeAtBar(7) + 0.3 - f.store.timeAtBar(4));
    zoomed.viewStart = f.store.timeAtBar(4) - 0.15;
    zoomed.followView = false;
    f.timeline->setView(zoomed);
    settle();
    barlinesLineUp(5, 7, 3 * 120);
    f.timeline->fit();
    settle();
    // Squeezed several times over, a barline is thinner than a pixel: brighter than the panel's own
    // thin barline (the text colour at 28 %) is enough.
    barlinesLineUp(2, 8, 280);
    QImage img = f.view->canvas()->grab().toImage();
    // The slur from bar 4 into bar 5 crosses the seam whole: ink in every column around the barline,
    // above the first staff.
    const int seam = static_cast<int>(std::lround(f.canvasXAt(f.store.timeAtBar(5))));
    const int staffTop = static_cast<int>(score::ENG_TOP + f.engraving().staffLines[0] * score::ENG_VSCALE);
    for (int x = seam - 3; x <= seam + 3; ++x) {
        SCOPED_TRACE(x);
        bool ink = false;
        for (int y = static_cast<int>(score::ENG_TOP); y < staffTop - 2 && !ink; ++y) ink = inked(img, x, y);
        EXPECT_TRUE(ink) << "the slur's ink is continuous across the seam";
    }

    // Zoomed in, bar 3 (one whole note) is far wider than its engraving: the engraving keeps its shape
    // (at most 10 % wider) and the staff lines run on to the next barline.
    f.zoomOnBars12To14();
    TimelineWindowState state = f.timeline->view();
    state.viewStart = f.store.timeAtBar(3) - 0.2;
    f.timeline->setView(state);
    settle();
    img = f.view->canvas()->grab().toImage();
    const double x3 = f.canvasXAt(f.store.timeAtBar(3));
    const double x4 = f.canvasXAt(f.store.timeAtBar(4));
    const auto& byBar = f.view->engravings().state(EngraveMode::Aligned).measureOfBar;
    ASSERT_EQ(byBar.count(3), 1u);
    const EngravedMeasure& m3 = f.engraving().measures[byBar.at(3)];
    const SlicePlacement slice = placeSlice(x3, x4, m3.box, m3.ink);
    EXPECT_LE(slice.boxW, m3.box.w * score::ENG_VSCALE * 1.1 + 1e-9);
    EXPECT_TRUE(slice.continueStaves);
    const int lineY = static_cast<int>(std::lround(score::ENG_TOP + f.engraving().staffLines[0] * score::ENG_VSCALE));
    int lit = 0;
    for (int dy = -1; dy <= 1; ++dy) lit += brightness(img.pixel(static_cast<int>(x4) - 4, lineY + dy)) > 3 * 70;
    EXPECT_GE(lit, 1) << "the staff reaches the next barline";
    // Nothing of bar 3's own ink lies between the slice's end and the next barline but the staff lines.
    int ink = 0;
    for (int x = static_cast<int>(slice.staffFrom) + 4; x < static_cast<int>(x4) - 4; ++x)
        ink += inked(img, x, f.staffRow()) ? 1 : 0;
    EXPECT_EQ(ink, 0);
}

TEST(ScoreView, ThePageSendsThePlayheadToABarAndReEngravesOnceAfterEdits) {
    ScoreFixture f;
    f.view->setMode(ScoreMode::Page);
    const EngravingState& page = f.view->engravings().state(EngraveMode::Page);
    ASSERT_TRUE(test::waitFor([&] { return page.engraving.has_value() && !page.busy; }, 20000))
        << f.view->statusText().toStdString() << " " << f.view->pageErrorText().toStdString();
    EXPECT_EQ(f.view->statusText().toStdString(),
              "the timing skeleton: bars, meters & sync marks; sync a MusicXML score to see your own music here");
    const auto boxes = f.view->pageBoxes();
    const auto seven = std::find_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.bar == 7; });
    ASSERT_NE(seven, boxes.end());
    QTest::mouseClick(f.view->canvas(), Qt::LeftButton, {}, seven->rect.center().toPoint());
    EXPECT_NEAR(f.store.playheadSec(), std::max(0.0, f.store.timeAtBar(7)), 1e-9);

    // Three quick edits: one engraving, half a second after the last.
    const int before = page.requests;
    for (int bpm : {100, 104, 108}) {
        f.store.setTempoEventAtBar(1, bpm, false);
        QTest::qWait(60);
    }
    QTest::qWait(300);
    EXPECT_EQ(page.requests, before) << "not before 500 ms";
    EXPECT_TRUE(test::waitFor([&] { return page.requests == before + 1 && !page.busy; }, 10000));
    QTest::qWait(700);
    EXPECT_EQ(page.requests, before + 1) << "once";
}

// A score opening with a pickup: the engraved measure the score numbers 1 is the cue's second bar, so a
// click on it sends the playhead to its downbeat and the composer reads it as bar 1; the aligned view puts
// the pickup's engraving on the cue's first bar.
TEST(ScoreView, APickupScoresMeasuresAreTheBarsTheScoreNumbers) {
    ScoreFixture f;
    const std::string xml = testing::fixtureText("scores/pickup_dotted.musicxml");
    ASSERT_TRUE(takeScoreFile(f.store, "pickup_dotted.musicxml", ScoreFile{false, xml, {}}));
    EXPECT_TRUE(test::waitFor([&] { return f.view->showsEngraving(); }, 20000)) << f.view->statusText().toStdString();
    const auto& aligned = f.view->engravings().state(EngraveMode::Aligned);
    ASSERT_TRUE(aligned.engraving);
    EXPECT_EQ(aligned.engraving->measures[aligned.measureOfBar.at(1)].bar, 0) << "the pickup over the cue's bar 1";
    EXPECT_EQ(aligned.engraving->measures[aligned.measureOfBar.at(2)].bar, 1);

    f.view->setMode(ScoreMode::Page);
    const EngravingState& page = f.view->engravings().state(EngraveMode::Page);
    ASSERT_TRUE(test::waitFor([&] { return page.engraving.has_value() && !page.busy; }, 20000))
        << f.view->pageErrorText().toStdString();
    settle();
    const auto boxes = f.view->pageBoxes();
    const auto two = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) {
        return page.engraving->measures[static_cast<std::size_t>(&b - boxes.data())].bar == 2;
    });
    ASSERT_NE(two, boxes.end());
    EXPECT_EQ(two->bar, 3);
    const QPoint at = two->rect.center().toPoint();
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), f.view->canvas()->mapToGlobal(QPointF(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->canvas(), &hover);
    EXPECT_EQ(f.view->canvas()->toolTip().toStdString(), "bar 2: click to send the playhead here");
    QTest::mouseClick(f.view->canvas(), Qt::LeftButton, {}, at);
    EXPECT_NEAR(f.store.playheadSec(), f.store.timeAtBar(3), 1e-9) << "the score's measure 2";
    EXPECT_EQ(f.store.displayBar(f.store.playheadPos().bar), 2);
}

} // namespace
} // namespace velvane
