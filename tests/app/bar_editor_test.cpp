// The bar editor in the real window: a click on a bar number opens it filled from that bar; steady, accel.
// and fermata each apply as one undo step that undo takes back to the project text it had; "Remove" takes
// the bar's own change away; Escape closes it.
#include "shell_fixture.h"
#include "ui/context_menu.h"
#include "ui/stage/stage.h"
#include "ui/timeline/bar_editor.h"
#include "ui/timeline/bar_editor_rules.h"
#include "ui/timeline/scrub_timeline.h"
#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/timeline_gestures.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

TEST(BarEditorRules, FillsFromTheBarAndNudgesTheTargetByMode) {
    CueStore store;
    store.setTempoEventAtBar(1, 100, false);
    store.setTempoRamp(5, 100, 9, 120);
    store.setMeterAtBar(3, 3, 4);
    const BarEditorFields atRamp = barEditorFieldsAt(store, 5);
    EXPECT_EQ(atRamp.mode, BarEditorMode::Accel);
    EXPECT_EQ(atRamp.tempo, 100);
    EXPECT_EQ(atRamp.target, 120);
    EXPECT_EQ(atRamp.endBar, 9);
    EXPECT_EQ(atRamp.numerator, 3);
    const BarEditorFields steady = barEditorFieldsAt(store, 2);
    EXPECT_EQ(steady.mode, BarEditorMode::Steady);
    EXPECT_EQ(steady.target, 100);
    EXPECT_EQ(steady.endBar, 6);
    EXPECT_EQ(barEditorFieldsAt(store, 2, true).mode, BarEditorMode::Fermata);
    EXPECT_EQ(withMode(steady, BarEditorMode::Accel).target, 125);
    EXPECT_EQ(withMode(steady, BarEditorMode::Rit).target, 80);
    EXPECT_EQ(barEditorHeading(5), "Bar 5");
    EXPECT_EQ(barEditorHeading(0), "Bar 0 · pickup");
    EXPECT_TRUE(barHasOwnChange(store.cue(), 3));
    EXPECT_FALSE(barHasOwnChange(store.cue(), 4));
    EXPECT_FALSE(barHasOwnChange(store.cue(), 1)) << "bar 1's tempo and meter always stay";
}

TEST(BarEditor, AClickOnABarNumberShapesThatBarInOneStepEach) {
    ShellFixture f;
    f.window->resize(1400, 1000);
    f.window->show();
    settle();
    ScrubTimeline* timeline = f.window->stage().timeline();
    BarEditor* editor = timeline->barEditor();
    const std::vector<double> downs = f.store.report().grid.downbeatTimes;
    ASSERT_GT(downs.size(), 6u);
    const double mid = (timeline->frame().xAt(downs[3]) + timeline->frame().xAt(downs[4])) / 2;
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(static_cast<int>(mid), static_cast<int>(tl::BAR_NUM_Y - 4)));
    settle();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->bar(), 4);
    EXPECT_EQ(editor->heading(), "Bar 4");
    EXPECT_EQ(editor->fields().mode, BarEditorMode::Steady);
    EXPECT_TRUE(timeline->rect().contains(editor->geometry())) << "kept inside the timeline";

    // Steady: tempo and meter at bar 4.
    const std::string before = f.store.serialize();
    BarEditorFields fields = editor->fields();
    fields.tempo = 90;
    fields.numerator = 3;
    editor->setFields(fields);
    editor->set();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(timeSignatureAtBar(f.store.cue().timeSignatures, 4).numerator, 3);
    f.store.undo();
    EXPECT_EQ(f.store.serialize(), before) << "one step";

    // accel. to bar 8: the meter and the ramp are one step too.
    timeline->openBarEditor(4);
    editor->setMode(BarEditorMode::Accel);
    EXPECT_GT(editor->fields().target, editor->fields().tempo);
    editor->set();
    bool ramp = false;
    for (const TempoEvent& e : f.store.cue().tempo.events) ramp = ramp || (e.startBar == 4 && e.ramp);
    EXPECT_TRUE(ramp);
    f.store.undo();
    EXPECT_EQ(f.store.serialize(), before);

    // A fermata on beat 2 of bar 4, then "Remove" on a bar with its own change.
    timeline->openBarEditor(4, true);
    fields = editor->fields();
    fields.holdBeat = 2;
    fields.holdSeconds = 1.5;
    editor->setFields(fields);
    editor->set();
    ASSERT_EQ(f.store.cue().holds.size(), 1u);
    const Hold& hold = f.store.cue().holds[0];
    EXPECT_EQ(hold.bar, 4);
    EXPECT_EQ(hold.beat, 2);
    EXPECT_EQ(hold.seconds, 1.5);
    EXPECT_EQ(hold.kind.value_or(HoldKind::Fermata), HoldKind::Fermata);
    f.store.setMeterAtBar(6, 5, 8);
    const std::string withMeter = f.store.serialize();
    timeline->openBarEditor(6);
    editor->remove();
    EXPECT_EQ(timeSignatureAtBar(f.store.cue().timeSignatures, 6).numerator,
              timeSignatureAtBar(f.store.cue().timeSignatures, 5).numerator);
    f.store.undo();
    EXPECT_EQ(f.store.serialize(), withMeter);

    // A right-click on a bar number offers the bar menu; "Add a fermata…" opens the editor in fermata mode.
    const double mid2 = (timeline->frame().xAt(downs[1]) + timeline->frame().xAt(downs[2])) / 2;
    const QPoint at(static_cast<int>(mid2), static_cast<int>(tl::BAR_NUM_Y - 4));
    ASSERT_EQ(barNumberAt(f.store, timeline->frame(), at.x(), at.y()), 2);
    QTest::mouseClick(timeline, Qt::RightButton, {}, at);
    settle();
    ContextMenu& menu = f.window->contextMenu();
    ASSERT_TRUE(menu.current());
    std::vector<std::string> labels;
    for (const CtxItem& item : menu.current()->items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Shape bar 2…", "Add a fermata…", "", "Free (no click) from bar 2"}))
        << "the split is offered only while the tempo curve shows";
    menu.choose(1);
    settle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->bar(), 2);
    EXPECT_EQ(editor->fields().mode, BarEditorMode::Fermata);
    editor->close();

    // A sync point's stem crossing the number band keeps its drag: a press there opens no editor.
    const std::string door = f.store.addHit(f.store.tcAtSec((downs[2] + downs[3]) / 2), "door");
    settle();
    double doorX = 0;
    for (const HitReport& r : f.store.report().reports)
        if (r.hitId == door) doorX = timeline->frame().xAt(r.relSeconds);
    ASSERT_FALSE(barNumberAt(f.store, timeline->frame(), doorX, tl::BAR_NUM_Y - 4));
    const std::string withDoor = f.store.serialize();

    // Escape closes it and changes nothing.
    timeline->openBarEditor(2);
    settle();
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClick(editor->window()->focusWidget() ? editor->window()->focusWidget() : editor, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(f.store.serialize(), withDoor);
}

} // namespace
} // namespace velvane
