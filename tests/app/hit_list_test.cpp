// The hit list in the real window: typing a sync point in, the parser's reasons, the time order, the
// rate warning, renaming as one undo step, bringing in a spotting list (pasted, dropped, unreadable),
// selection shared with the tools panel, the row menu, and a cue of thousands of sync points.
#include "app/work_row.h"
#include "shell_fixture.h"
#include "ui/context_menu.h"
#include "ui/panels/hit_row.h"
#include "ui/panels/tools_panel.h"
#include "ui/timecode_input.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace velvane {
namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

std::vector<std::string> labelsInOrder(const HitList& list) {
    std::vector<std::string> out;
    for (const HitRowModel& m : list.models()) out.push_back(m.label);
    return out;
}

std::string readFixture(const std::string& rel) {
    QFile f(QString::fromStdString(std::string(VELVANE_SOURCE_DIR) + "/tests/fixtures/" + rel));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

void dropFile(QWidget* target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

struct HitListWindow : ShellFixture {
    HitList* list = nullptr;
    HitListWindow() {
        window->resize(1320, 1200);
        window->show();
        list = window->workRow().hitList();
        settle();
    }
    void type(const QString& tc, const QString& label) {
        list->newTcField()->clear();
        list->newLabelField()->clear();
        QTest::keyClicks(list->newTcField(), tc);
        QTest::keyClicks(list->newLabelField(), label);
        QTest::keyClick(list->newLabelField(), Qt::Key_Return);
        settle();
    }
};

TEST(HitList, TypingSyncPointsInListsThemInTimeOrderWithTheirLanding) {
    HitListWindow w;
    ASSERT_TRUE(w.list->emptyView()->isVisible());
    w.type("01:00:12:05", "door");
    w.type("01:00:03:00", "  glass  ");
    ASSERT_EQ(labelsInOrder(*w.list), (std::vector<std::string>{"glass", "door"})) << "the earlier one first, trimmed";
    EXPECT_EQ(w.store.cue().hits.front().label, "door") << "the stored order is left alone";
    EXPECT_FALSE(w.list->emptyView()->isVisible());
    EXPECT_TRUE(w.list->newTcField()->text().isEmpty());
    EXPECT_TRUE(w.list->newLabelField()->text().isEmpty());
    EXPECT_EQ(w.store.selectedHitId(), w.store.cue().hits.back().id) << "the new hit is the selected one";

    // At 120 to the quarter in 4/4 from the cue's start, 3 s is bar 2, beat 3 and lands exactly.
    HitRow* glass = w.list->row(w.store.cue().hits.back().id);
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->landsOn()->text(), "bar 2, beat 3");
    EXPECT_EQ(glass->closeness()->text(), "spot-on");
    EXPECT_EQ(glass->look(), "selected");
    EXPECT_EQ(glass->timeField()->text(), "01:00:03:00");
    EXPECT_EQ(glass->starButton()->text(), "☆");

    // The star and the pin act on the hit without selecting its row.
    HitRow* door = w.list->row(w.store.cue().hits.front().id);
    QTest::mouseClick(door->starButton(), Qt::LeftButton);
    QTest::mouseClick(door->pinButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(w.store.cue().hits.front().important);
    EXPECT_TRUE(w.store.cue().hits.front().lock.has_value());
    EXPECT_EQ(door->starButton()->text(), "★");
    EXPECT_TRUE(door->pinButton()->toolTip().startsWith("Pinned to bar "));
    EXPECT_EQ(w.store.selectedHitId(), w.store.cue().hits.back().id);
}

TEST(HitList, BadInputShowsTheReasonAndChangesNothing) {
    HitListWindow w;
    w.type("01:00:04:00", "ok");
    const std::string before = w.store.serialize();
    struct Case {
        QString tc;
        std::string reason;
    };
    for (const Case& c : {Case{"01:00:75:00", parseAndValidateTC("01:00:75:00", RateKey::R24).reason},
                          Case{"01:00:04:30", parseAndValidateTC("01:00:04:30", RateKey::R24).reason},
                          Case{"door", parseAndValidateTC("door", RateKey::R24).reason}}) {
        SCOPED_TRACE(c.tc.toStdString());
        ASSERT_FALSE(c.reason.empty());
        w.type(c.tc, "half typed");
        EXPECT_EQ(w.list->addError().toStdString(), c.reason);
        EXPECT_EQ(w.list->newTcField()->text(), c.tc) << "both fields stay as typed";
        EXPECT_EQ(w.list->newLabelField()->text(), "half typed");
        EXPECT_EQ(w.store.serialize(), before);
    }
    w.type("01:00:05:00", "fixed");
    EXPECT_TRUE(w.list->addError().isEmpty());

    // A spotting file that is not text is named in the drawer, and nothing is added.
    const std::string after = w.store.serialize();
    const QString junk = w.tmp.filePath("markers.csv");
    QFile out(junk);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray("01:00:06:00,\xff\xfe bad\n", 19));
    out.close();
    w.list->addFile(junk.toStdString());
    EXPECT_TRUE(w.list->drawerOpen());
    EXPECT_TRUE(w.list->pasteMessage().startsWith("Couldn't read markers.csv: "))
        << w.list->pasteMessage().toStdString();
    EXPECT_EQ(w.store.serialize(), after);
}

TEST(HitList, TheWarningSignShowsWhenTheRateNoLongerHasTheFrame) {
    HitListWindow w;
    w.store.setRate(RateKey::R30);
    w.type("01:00:02:29", "late frame");
    HitRow* row = w.list->row(w.store.cue().hits.front().id);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->warnSign()->isVisible());
    w.store.setRate(RateKey::R24);
    settle();
    EXPECT_TRUE(row->warnSign()->isVisible());
    EXPECT_EQ(row->warnSign()->toolTip(), "Invalid for current rate");
}

TEST(HitList, RenamingIsOneUndoStep) {
    HitListWindow w;
    w.type("01:00:04:00", "door");
    HitRow* row = w.list->row(w.store.cue().hits.front().id);
    QLineEdit* name = row->labelField();
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "car door slams");
    settle();
    EXPECT_EQ(w.store.cue().hits.front().label, "car door slams") << "every key reaches the store";
    EXPECT_EQ(name->text(), "car door slams");
    EXPECT_EQ(name->cursorPosition(), 14) << "a refresh never moves the cursor while typing";
    w.list->newTcField()->setFocus();
    w.store.undo();
    settle();
    EXPECT_EQ(w.store.cue().hits.front().label, "door");
    EXPECT_EQ(name->text(), "door");
}

TEST(HitList, SpottingListsComePastedOrDroppedAndEmptyOnesSaySo) {
    HitListWindow w;
    QTest::mouseClick(w.list->drawerToggle(), Qt::LeftButton);
    ASSERT_TRUE(w.list->drawerOpen());
    QTest::keyClicks(w.list->pasteBox(), "door slam at the end");
    QTest::mouseClick(w.list->addListButton(), Qt::LeftButton);
    EXPECT_TRUE(w.list->drawerOpen());
    EXPECT_EQ(w.list->pasteMessage(), "No timecodes found in the pasted list (at 24 fps)");
    EXPECT_TRUE(w.store.cue().hits.empty());

    // An editor's CMX3600 EDL with locator comments, pasted.
    const std::string edl = readFixture("spotting/locators.edl");
    w.list->pasteBox()->setPlainText(QString::fromStdString(edl));
    const std::size_t expected = static_cast<std::size_t>(CueStore().addHitsFromText(edl));
    ASSERT_GT(expected, 1u);
    QTest::mouseClick(w.list->addListButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.store.cue().hits.size(), expected);
    // Its locator with a frame past the rate is not read: the notice says so and the report names it.
    EXPECT_EQ(w.window->toastText().toStdString(), "Added 2 of 3 lines · 1 not read (show)");
    w.window->openReadReport();
    EXPECT_TRUE(w.window->readReportOpen());
    EXPECT_EQ(w.window->readReportText().toStdString(),
              "line 10: frame 27 is past 23 at 24 · * LOC: 01:00:05:27 YELLOW bad frame count at 25");
    EXPECT_FALSE(w.list->drawerOpen());
    EXPECT_TRUE(w.list->pasteBox()->toPlainText().isEmpty());
    EXPECT_EQ(labelsInOrder(*w.list).front(), "car door");

    // The same file dropped on the drawer's text area is read, not pasted as its path. Its sync points are
    // in the cue already: the composer is asked, and skipping (the default) adds nothing twice.
    w.list->setDrawerOpen(true);
    const QString path =
        QString::fromStdString(std::string(VELVANE_SOURCE_DIR) + "/tests/fixtures/spotting/locators.edl");
    w.pick = "Skip them";
    dropFile(w.list->pasteBox()->viewport(), path);
    settle();
    EXPECT_EQ(w.questions.back().rfind("2 sync points of this list are already in the cue (01:00:02:05 car door, "
                                       "01:00:05:00 gun shot).",
                                       0),
              0u)
        << w.questions.back();
    EXPECT_EQ(w.store.cue().hits.size(), expected);
    EXPECT_EQ(w.window->toastText().toStdString(), "Added 0 of 3 lines · 1 not read · 2 already there, skipped (show)");
    w.pick = "Add anyway";
    dropFile(w.list->pasteBox()->viewport(), path);
    settle();
    EXPECT_EQ(w.store.cue().hits.size(), 2 * expected);
    EXPECT_EQ(w.window->toastText().toStdString(), "Added 2 of 3 lines · 1 not read (show)");
    EXPECT_TRUE(w.list->pasteBox()->toPlainText().isEmpty());
}

TEST(HitList, SelectionMenuAndDeleteWorkFromTheRows) {
    HitListWindow w;
    w.type("01:00:02:00", "one");
    w.type("01:00:04:00", "two");
    w.type("01:00:06:00", "three");
    ToolsPanel* tools = w.window->workRow().tools();
    tools->showTab(ToolsTab::TimingSheet);
    const auto idOf = [&](std::size_t i) { return w.list->models()[i].id; };

    // Control-click puts rows in the multi-selection; the tools panel turns to the tempo finder.
    QTest::mouseClick(w.list->row(idOf(0)), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 5));
    QTest::mouseClick(w.list->row(idOf(2)), Qt::LeftButton, Qt::ControlModifier, QPoint(300, 5));
    settle();
    EXPECT_EQ(w.store.selectedHitIds(), (std::vector<std::string>{idOf(0), idOf(2)}));
    EXPECT_EQ(tools->tab(), ToolsTab::FindTempo);
    EXPECT_EQ(w.list->row(idOf(2))->look(), "multi");

    // Enter on a focused row selects it; a double-click jumps the playhead to it.
    w.list->focusRow(1);
    QTest::keyClick(w.list->row(idOf(1)), Qt::Key_Return);
    EXPECT_EQ(w.store.selectedHitId(), idOf(1));
    QTest::mouseDClick(w.list->row(idOf(1)), Qt::LeftButton, Qt::NoModifier, QPoint(300, 5));
    EXPECT_NEAR(w.store.playheadSec(), 4.0, 1e-9);

    // The row menu, then deleting from it.
    w.list->openRowMenu(idOf(2), QPoint(100, 100));
    const auto& menu = w.window->contextMenu().current();
    ASSERT_TRUE(menu);
    std::vector<std::string> labels;
    for (const CtxItem& i : menu->items) labels.push_back(i.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Rehearse the approach", "Jump the playhead here", "Pin to bar 4",
                                                "Mark as must-land", "", "Delete “three”"}));
    w.window->contextMenu().choose(5);
    settle();
    EXPECT_EQ(labelsInOrder(*w.list), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(w.window->toastText().toStdString(), "Removed “three”. Undo brings it back");

    // The ✕ of a row, and undo brings it back.
    QTest::mouseClick(w.list->row(idOf(0))->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.window->toastText().toStdString(), "Removed “one”. Ctrl+Z brings it back");
    w.store.undo();
    settle();
    EXPECT_EQ(labelsInOrder(*w.list), (std::vector<std::string>{"one", "two"}));
}

TEST(HitList, ThousandsOfSyncPointsKeepAScreenfulOfRowsAndTabWalksThemAll) {
    HitListWindow w;
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        const int f = i * 6; // a quarter of a second apart at 24 fps
        char line[64];
        std::snprintf(line, sizeof line, "01:%02d:%02d:%02d hit %d\n", f / (24 * 60), f / 24 % 60, f % 24, i);
        text += line;
    }
    ASSERT_EQ(w.store.addHitsFromText(text), 2000);
    settle();
    ASSERT_EQ(w.list->models().size(), 2000u);
    const auto rowWidgets = w.list->findChildren<HitRow*>();
    EXPECT_LT(rowWidgets.size(), 60) << "only the rows in view have widgets ";

    // From row 10's name, Tab walks to the next rows, scrolled into view.
    w.list->focusRow(10, true);
    // The window draws its widgets through a scaled scene, so the keyboard's widget is the canvas's own.
    const auto focusedWidget = [&] { return w.list->window()->focusWidget(); };
    for (int i = 0; i < 30 * 3; ++i) QTest::keyClick(focusedWidget(), Qt::Key_Tab);
    settle();
    HitRow* focused = nullptr;
    for (HitRow* r : w.list->findChildren<HitRow*>())
        if (r->isVisible() && r->isAncestorOf(focusedWidget())) focused = r;
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->model().label, "hit 40");
    EXPECT_TRUE(focused->labelField()->hasFocus());
    EXPECT_GE(focused->y(), 0);
    EXPECT_LE(focused->y() + focused->height(), focused->parentWidget()->height());
}

} // namespace
} // namespace velvane
