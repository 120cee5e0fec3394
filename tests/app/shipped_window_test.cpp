// The window as the program ships it, built by the same factory as the program's entry: no stand-in but
// the file dialog and the composer's answers. Every question the shipped program puts must reach the
// composer, and each answer must do what it says.
#include "app/shell_factory.h"
#include "app/toolbar.h"
#include "app/work_row.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/panels/cue_setup.h"
#include "ui/panels/hit_list.h"
#include "ui/panels/hit_row.h"
#include "ui/panels/recut_panel.h"
#include "ui/qt_platform.h"
#include "ui/shell_rules.h"
#include "ui/stage/stage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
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

struct Shipped {
    QTemporaryDir tmp;
    SettingsPreferences prefs{tmp.filePath("settings.ini")};
    QtOneShotTimer noticeTimer;
    CueStore store{StorePlatform{&prefs, &noticeTimer, nullptr}};
    Host host{HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}}};
    std::vector<std::string> questions;
    std::string pick = "Cancel"; // the button the composer presses
    bool yes = false;
    std::optional<std::string> savePath;
    std::unique_ptr<ShellWindow> window;

    Shipped() {
        ComposerAnswers answers;
        answers.ask = [this](const std::string& q) {
            questions.push_back(q);
            return yes;
        };
        answers.choose = [this](const std::string& q, const std::vector<std::string>& options) {
            questions.push_back(q);
            const auto at = std::find(options.begin(), options.end(), pick);
            return static_cast<int>(at == options.end() ? options.size() - 1 : at - options.begin());
        };
        answers.saveDialog = [this](const std::string&) { return savePath; };
        answers.openDialog = [] { return std::optional<std::string>(); };
        window = makeShellWindow(ShellParts{&store, &host, &prefs, nullptr, nullptr}, std::move(answers));
        window->show();
        settle();
    }
};

QPushButton* deleteCueButton(CueSetup& setup) {
    for (QPushButton* b : setup.cueMenu()->findChildren<QPushButton*>())
        if (!b->isHidden() && b->text() == "✕") return b;
    return nullptr;
}

TEST(ShippedWindow, DeletesACueAndAHitRevertsAndAsksBeforeQuittingWithUnsavedChanges) {
    Shipped s;
    ShellWindow& w = *s.window;

    // A cue is deleted from the cue menu once the composer says yes.
    s.store.addHit(Timecode{1, 0, 4, 0}, "door");
    s.store.addCue();
    ASSERT_EQ(s.store.cues().size(), 2u);
    w.cueSetup().openCueMenu();
    settle();
    ASSERT_TRUE(deleteCueButton(w.cueSetup()));
    s.yes = true;
    QTest::mouseClick(deleteCueButton(w.cueSetup()), Qt::LeftButton);
    settle();
    ASSERT_EQ(s.questions.size(), 1u);
    EXPECT_EQ(s.questions[0], "Delete the cue “Untitled cue” (1 sync point)? This can't be undone.");
    EXPECT_EQ(s.store.cues().size(), 1u) << "the answer yes deletes the cue";

    // A hit is deleted from its row.
    const std::string glass = s.store.addHit(Timecode{1, 0, 6, 0}, "glass");
    s.store.addHit(Timecode{1, 0, 8, 0}, "car");
    settle();
    HitRow* row = w.workRow().hitList()->row(glass);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(s.store.cue().hits.size(), 1u);
    EXPECT_EQ(s.store.cue().hits[0].label, "car");

    // Reverting to a kept version asks, and yes restores it.
    w.recut()->keepVersion();
    s.store.addHit(Timecode{1, 0, 9, 0}, "later");
    s.yes = true;
    w.recut()->restoreVersion(0);
    settle();
    EXPECT_EQ(s.questions.back().rfind("Restore “", 0), 0u) << s.questions.back();
    ASSERT_EQ(s.store.cue().hits.size(), 1u) << "the kept version comes back";

    // Quitting a never-saved project with changes: Cancel keeps the window, Save writes the file and closes.
    ASSERT_TRUE(s.store.dirty());
    s.pick = "Cancel";
    EXPECT_FALSE(w.close());
    EXPECT_EQ(s.questions.back(), "This project has never been saved to a file. Save it before closing?");
    EXPECT_TRUE(w.isVisible());
    s.pick = "Save";
    s.savePath = s.tmp.filePath("Reel 2.velvane").toStdString();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    QFile saved(QString::fromStdString(*s.savePath));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"car\""));
}

TEST(ShippedWindow, DiscardClosesAndCancelOnTheSaveDialogKeepsTheWindow) {
    Shipped s;
    s.store.addHit(Timecode{1, 0, 4, 0}, "door");
    // Save, but the save dialog is cancelled: nothing was saved, so nothing may be thrown away.
    s.pick = "Save";
    s.savePath.reset();
    EXPECT_FALSE(s.window->close());
    EXPECT_TRUE(s.store.dirty());
    s.pick = "Discard";
    EXPECT_TRUE(s.window->close());
    EXPECT_FALSE(s.prefs.read("vl:projectSnapshot")) << "discarded work does not come back at the next launch";
}

// The window opens within the screen. On a 1024x700 and a 1320x860 screen every control of the toolbar, the
// cue setup and the stage lies inside the window, and the panels' controls below them are never cut at the
// side and are reached by scrolling the column.
TEST(ShippedWindow, OpensWithinTheScreenWithEveryControlInReach) {
    Shipped s;
    ShellWindow& w = *s.window;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(w.frameGeometry().topLeft())) << "opens on the screen";
    EXPECT_LE(w.width(), area.width());
    EXPECT_LE(w.height(), area.height());
    const auto inRow = [](QWidget* c) {
        for (QWidget* p = c->parentWidget(); p; p = p->parentWidget())
            if (dynamic_cast<HitRow*>(p)) return true;
        return false;
    };
    const auto within = [](QWidget* c, QWidget* outer) {
        for (QWidget* p = c; p; p = p->parentWidget())
            if (p == outer) return true;
        return false;
    };
    for (const ScreenRect screen : {ScreenRect{0, 0, 1024, 700}, ScreenRect{0, 0, 1320, 860}}) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        const ScreenRect at = openingPlacement(screen);
        EXPECT_LE(at.x + at.w, screen.w);
        EXPECT_LE(at.y + at.h, screen.h);
        w.resize(at.w, at.h);
        settle();
        QWidget* canvas = w.canvas();
        QWidget* column = canvas->findChild<QScrollArea*>()->widget();
        int controls = 0;
        for (QWidget* c : canvas->findChildren<QWidget*>()) {
            const bool control =
                qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c);
            // A list's rows scroll within the list, which is what must be in reach.
            if (!control || !c->isVisible() || inRow(c)) continue;
            ++controls;
            const auto* button = qobject_cast<QAbstractButton*>(c);
            const std::string name = std::string(c->metaObject()->className()) + " " +
                                     (button ? button->text().toStdString() : std::string());
            const QRect shown(c->mapTo(canvas, QPoint(0, 0)), c->size());
            const bool mustShow = !within(c, &w.workRow());
            if (mustShow)
                EXPECT_TRUE(canvas->rect().contains(shown)) << name << " at " << shown.x() << "," << shown.y();
            else
                EXPECT_TRUE(column->rect().contains(QRect(c->mapTo(column, QPoint(0, 0)), c->size())) &&
                            shown.left() >= 0 && shown.right() <= canvas->rect().right())
                    << name << " out of reach";
        }
        EXPECT_GT(controls, 30);
    }
}

} // namespace
} // namespace velvane
