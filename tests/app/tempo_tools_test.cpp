// "By hand" and "Timing sheet" in the real window: typing meters, tempi and ramps at bars as the
// composer numbers them, the lists that load back into the fields and remove, the stair-step fix; and
// the sheet of downbeats with its timecodes, feet and frames, the sync point each bar catches, and the
// selection it shares with the rest of the window.
#include "app/work_row.h"
#include "shell_fixture.h"
#include "ui/panels/measure_table.h"
#include "ui/panels/meter_tempo_rules.h"
#include "ui/panels/meter_tempo_tools.h"
#include "ui/panels/recut_panel.h"
#include "ui/panels/tools_panel.h"
#include "ui/timecode_input.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <cstdlib>
#include <gtest/gtest.h>

namespace velvane {
namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

// What each visible label reads, rich text as plain words.
QStringList textsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w))
            out << (l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                                                    : l->text());
    return out;
}

QPushButton* buttonNear(QWidget* w, const QString& lineText, const QString& buttonText) {
    for (QPushButton* line : w->findChildren<QPushButton*>()) {
        const auto labels = line->findChildren<QLabel*>();
        if (labels.isEmpty() || !labels.front()->text().contains(lineText)) continue;
        if (buttonText.isEmpty()) return line;
        // The remove cross sits beside the line, in the same row of its section.
        for (QPushButton* b : line->parentWidget()->findChildren<QPushButton*>())
            if (b->text() == buttonText && std::abs(b->geometry().center().y() - line->geometry().center().y()) < 8)
                return b;
    }
    return nullptr;
}

void type(QLineEdit* e, const QString& s) {
    e->setText(s);
    emit e->textChanged(s);
}

struct ToolsWindow : ShellFixture {
    ToolsPanel* tools = nullptr;
    ToolsWindow() {
        window->resize(1400, 1100);
        window->show();
        tools = window->workRow().tools();
        settle();
    }
};

TEST(ByHandRules, FieldsReadAsTheStoreCountsAndPhraseTheRamp) {
    CueStore store;
    EXPECT_EQ(fieldBar(store, ""), 1);
    EXPECT_EQ(fieldBar(store, " 7 "), 7);
    EXPECT_EQ(fieldBar(store, "4.6"), 5);
    EXPECT_EQ(fieldBar(store, "-3"), 1);
    EXPECT_EQ(fieldBar(store, "seven"), 1);
    store.setVideoStartBar(3); // two pickup bars: display bar 1 is the third bar
    EXPECT_EQ(fieldBar(store, "1"), 3);
    EXPECT_EQ(fieldBar(store, "0"), 2);
    EXPECT_EQ(typedTempo(12), 20);
    EXPECT_EQ(typedTempo(1000), 400);
    EXPECT_DOUBLE_EQ(typedTempo(96.44), 96.4);
    EXPECT_EQ(typedMeterValue(0), 1);
    EXPECT_EQ(typedMeterValue(6.4), 6);
    EXPECT_FALSE(fieldNumber("12x"));
    EXPECT_EQ(rampLine("♩", "5", "9", 100, 120).text, "speeding up: ♩=100→120 over bars 5–9");
    EXPECT_EQ(rampLine("♩", "5", "9", 100, 12).text, "slowing down: ♩=100→20 over bars 5–9");
    EXPECT_EQ(rampLine("♪", "", "3", 90, 90).text, "no change: ♪=90→90 over bars –3");
    EXPECT_EQ(holdText(12, Hold{12, 3, 2, HoldKind::Fermata}), "𝄐 bar 12, beat 3 · hold 2s");
    EXPECT_EQ(holdText(4, Hold{6, 1, 0.5, HoldKind::Caesura}), "// bar 4, beat 1 · break 0.5s");
    EXPECT_EQ(rampCandidateText(9, 17, "♩", RampCandidate{9, 17, 100, 124, 5}),
              "bars 9–17 step ♩=100→124 in 5 moves. Written accel.?");
    EXPECT_EQ(rampCandidateText(9, 17, "♩", RampCandidate{9, 17, 124, 100, 5}),
              "bars 9–17 step ♩=124→100 in 5 moves. Written rit.?");
}

TEST(ByHand, TypesMetersTempiAndRampsAndListsThemToLoadAndRemove) {
    ToolsWindow w;
    w.tools->tabButton(ToolsTab::ByHand)->click();
    settle();
    MeterTempoTools* tools = w.tools->byHand();
    ASSERT_TRUE(tools->isVisible());
    const auto& f = tools->fields();

    // A meter at bar 5, typed and set with Enter.
    type(f.tsBar, "5");
    type(f.tsNum, "3");
    type(f.tsDen, "4");
    QTest::keyClick(f.tsDen, Qt::Key_Return);
    settle();
    ASSERT_EQ(w.store.cue().timeSignatures.size(), 2u);
    EXPECT_EQ(w.store.cue().timeSignatures[1], (TimeSignature{5, 3, 4}));
    EXPECT_TRUE(textsOf(tools->meterList()).contains("bar 5 · 3/4"));
    EXPECT_EQ(w.tools->tab(), ToolsTab::ByHand) << "an edit on this tab leaves the tab where it is";

    // Loading a listed meter fills the three fields; the first meter has no cross.
    type(f.tsBar, "");
    buttonNear(tools->meterList(), "bar 5 · 3/4", {})->click();
    EXPECT_EQ(f.tsBar->text(), "5");
    EXPECT_EQ(f.tsNum->text(), "3");
    EXPECT_FALSE(buttonNear(tools->meterList(), "bar 1 · 4/4", "✕"));

    // A mid-bar tempo, a ramp, and the list of tempo changes with the ramp's word.
    type(f.tBar, "9");
    type(f.tBeat, "3");
    type(f.tBpm, "96.44");
    tools->setTempo();
    type(f.rFrom, "2");
    type(f.rTo, "4");
    type(f.rStart, "100");
    type(f.rEnd, "130");
    EXPECT_EQ(tools->rampLineText(), "speeding up: ♩=100→130 over bars 2–4");
    tools->setRamp();
    settle();
    const QStringList lists = textsOf(tools->listsBox());
    EXPECT_TRUE(lists.contains("Tempo changes"));
    EXPECT_TRUE(lists.contains("bar 2 · ♩=100 → 130 accel.")) << lists.join(" | ").toStdString();
    EXPECT_TRUE(lists.contains("bar 9 · ♩=96.4"));
    bool midBar = false;
    for (const TempoEvent& e : w.store.cue().tempo.events)
        if (e.startBar == 9) midBar = e.beat == 3.0 && e.tempo == 96.4;
    EXPECT_TRUE(midBar) << "the beat field puts the change mid-bar";

    // Clicking the ramp loads the ramp fields; the cross removes that change as one undo step.
    type(f.rFrom, "1");
    buttonNear(tools->listsBox(), "bar 2 · ♩=100", {})->click();
    EXPECT_EQ(f.rFrom->text(), "2");
    EXPECT_EQ(f.rEnd->text(), "130");
    const std::size_t events = w.store.cue().tempo.events.size();
    buttonNear(tools->listsBox(), "bar 9 · ♩=96.4", "✕")->click();
    settle();
    EXPECT_EQ(w.store.cue().tempo.events.size(), events - 1);
    EXPECT_FALSE(textsOf(tools->listsBox()).contains("bar 9 · ♩=96.4"));
    w.store.undo();
    settle();
    EXPECT_TRUE(textsOf(tools->listsBox()).contains("bar 9 · ♩=96.4"));

    // An edit made while the tab is hidden is listed when it shows again.
    w.tools->showTab(ToolsTab::FindTempo);
    settle();
    w.store.setTempoEventAtBar(11, 84, false);
    settle();
    w.tools->showTab(ToolsTab::ByHand);
    settle();
    EXPECT_TRUE(textsOf(tools->listsBox()).contains("bar 11 · ♩=84"))
        << textsOf(tools->listsBox()).join(" | ").toStdString();

    // A tempo field that is no number says so and changes nothing.
    const std::string before = w.store.serialize();
    type(f.tBpm, "fast");
    tools->setTempo();
    EXPECT_EQ(w.store.serialize(), before);
    EXPECT_EQ(w.window->toastText(), "Type a tempo between 20 and 400");
}

TEST(ByHand, ChipsTakeThePlayheadsBarAndFermatasAndStairStepsAreListed) {
    ToolsWindow w;
    w.tools->showTab(ToolsTab::ByHand);
    settle();
    MeterTempoTools* tools = w.tools->byHand();
    w.store.setTempoEventAtBar(1, 90, false);
    w.store.seek(w.store.timeAtBar(6) + 0.1);
    settle();
    QPushButton* chip = nullptr;
    for (QPushButton* b : tools->findChildren<QPushButton*>())
        if (b->toolTip() == "Use the current measure & tempo") chip = b;
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "@ bar 6");
    chip->click();
    EXPECT_EQ(tools->fields().tBar->text(), "6");
    EXPECT_EQ(tools->fields().tBpm->text(), "90");

    w.store.addHold(3, 2, 1.5);
    // A stair-step run as notation software exports a written accel.
    for (int bar = 9, tempo = 100; bar <= 13; ++bar, tempo += 6) w.store.setTempoEventAtBar(bar, tempo, false);
    settle();
    const QStringList lists = textsOf(tools->listsBox());
    EXPECT_TRUE(lists.contains("𝄐 bar 3, beat 2 · hold 1.5s"));
    ASSERT_FALSE(w.store.rampCandidates().empty());
    QPushButton* make = nullptr;
    for (QPushButton* b : tools->listsBox()->findChildren<QPushButton*>())
        if (b->text() == "Make it one ramp") make = b;
    ASSERT_TRUE(make);
    make->click();
    settle();
    EXPECT_TRUE(w.store.rampCandidates().empty());
    EXPECT_FALSE(textsOf(tools->listsBox()).contains("Looks like a ramp"));
    QPushButton* removeHold = nullptr;
    for (QPushButton* b : tools->listsBox()->findChildren<QPushButton*>())
        if (b->toolTip() == "Remove fermata") removeHold = b;
    ASSERT_TRUE(removeHold);
    removeHold->click();
    settle();
    EXPECT_TRUE(w.store.cue().holds.empty());
}

TEST(TimingSheet, ListsEveryDownbeatWithItsSyncPointAndSharesTheSelection) {
    ToolsWindow w;
    w.store.setTempoEventAtBar(1, 120, false);                             // a bar of 4/4 every 2 s
    w.store.setVideoStartBar(3);                                           // two pickup bars before the picture
    const std::string door = w.store.addHit(Timecode{1, 0, 8, 1}, "door"); // bar 5's downbeat (8 s), a frame late
    const std::string bare = w.store.addHit(Timecode{1, 0, 12, 0});
    w.tools->showTab(ToolsTab::TimingSheet);
    settle();
    MeasureTable* sheet = w.tools->sheet();
    const auto& rows = sheet->rows();
    ASSERT_EQ(rows.size(), w.store.report().grid.downbeats.size());
    EXPECT_EQ(sheet->subtitle().toStdString(), std::to_string(rows.size()) + " bars · where every downbeat falls");
    // Bars as the composer numbers them: the pickups are -1 and 0, the picture starts at bar 1.
    EXPECT_EQ(rows[0].bar, -1);
    EXPECT_EQ(rows[0].timecode, "01:00:00:00");
    EXPECT_EQ(rows[0].feetFrames, "—");
    EXPECT_EQ(rows[1].feetFrames, "—");
    EXPECT_EQ(rows[2].bar, 1);
    EXPECT_EQ(rows[2].feetFrames, "0+00");
    EXPECT_EQ(rows[3].feetFrames, "3+00") << "2 s at 24 fps is 48 frames, three feet";
    EXPECT_EQ(rows[4].seconds, "8.000");
    EXPECT_EQ(rows[4].timecode, "01:00:08:00");
    EXPECT_EQ(rows[4].hitLabel, "door");
    EXPECT_EQ(rows[4].closeness, "spot-on") << "one frame is within the two-frame tolerance";
    EXPECT_EQ(rows[6].hitLabel, "—");
    EXPECT_FALSE(rows[5].hitId);

    // Ft+fr shows only with the feet and frames preference.
    EXPECT_TRUE(sheet->table()->isColumnHidden(MEASURE_COLUMN_FEET_FRAMES));
    w.store.setFeetFrames(true);
    settle();
    EXPECT_FALSE(sheet->table()->isColumnHidden(MEASURE_COLUMN_FEET_FRAMES));

    // Clicking a row with a sync point selects it; Enter on a row does the same.
    QTableView* view = sheet->table();
    const QRect cell = view->visualRect(view->model()->index(4, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    EXPECT_EQ(w.store.selectedHitId(), door);
    EXPECT_EQ(w.tools->tab(), ToolsTab::FindTempo) << "selecting a sync point brings the tempo finder forward";
    w.tools->showTab(ToolsTab::TimingSheet);
    settle();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(6, 1));
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    EXPECT_EQ(w.store.selectedHitId(), bare);
    EXPECT_TRUE(view->model()->index(6, 0).data(Qt::BackgroundRole).isValid()) << "its row is lit";
    EXPECT_FALSE(view->model()->index(4, 0).data(Qt::BackgroundRole).isValid());

    // An edit on the sheet's tab moves the downbeats and leaves the tab alone.
    w.tools->showTab(ToolsTab::TimingSheet);
    w.store.setTempoEventAtBar(1, 60, false);
    settle();
    EXPECT_EQ(w.tools->tab(), ToolsTab::TimingSheet);
    EXPECT_EQ(sheet->rows()[1].seconds, "4.000");
}

} // namespace
} // namespace velvane

namespace velvane {
namespace {

TEST(ToolsPanel, EachPanelFollowsTheCueSwitchedTo) {
    ToolsWindow w;
    w.store.setMeterAtBar(5, 3, 4);
    w.store.addHit(Timecode{1, 0, 8, 0}, "door");
    w.store.addCue();
    w.store.setStartTC(Timecode{1, 2, 0, 0});
    w.store.setMeterAtBar(2, 6, 8);
    w.store.addHit(Timecode{1, 2, 3, 0}, "sting");
    w.store.switchCue(0);
    w.tools->showTab(ToolsTab::ByHand);
    settle();
    EXPECT_TRUE(textsOf(w.tools->byHand()->meterList()).contains("bar 5 · 3/4"));
    w.tools->showTab(ToolsTab::TimingSheet);
    settle();
    const auto hitLabels = [&] {
        QStringList out;
        for (const MeasureRow& r : w.tools->sheet()->rows())
            if (!r.hitLabel.empty()) out << QString::fromStdString(r.hitLabel);
        return out;
    };
    EXPECT_EQ(hitLabels(), QStringList{"door"});
    EXPECT_EQ(w.tools->sheet()->rows().front().timecode, "01:00:00:00");

    w.store.switchCue(1);
    settle();
    EXPECT_EQ(hitLabels(), QStringList{"sting"});
    EXPECT_EQ(w.tools->sheet()->rows().front().timecode, "01:02:00:00");
    w.tools->showTab(ToolsTab::ByHand);
    settle();
    const QStringList meters = textsOf(w.tools->byHand()->meterList());
    EXPECT_TRUE(meters.contains("bar 2 · 6/8"));
    EXPECT_FALSE(meters.contains("bar 5 · 3/4"));
    w.window->openLayer(ShellLayer::Recut);
    settle();
    EXPECT_EQ(w.window->recut()->fields().editTC->text(), "01:02:00:00") << "the recut dialog opens on this cue";
}

} // namespace
} // namespace velvane
