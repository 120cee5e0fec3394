// The "Write in" tab in the real window: what it says before a score was read and when the score agrees,
// the checklist after an edit the score lacks (tick, copy, the tab's badge), and, while following the
// notation program, each item handed to the plugin through the real follow server.
#include "../ui/event_loop_support.h"
#include "app/work_row.h"
#include "shell_fixture.h"
#include "ui/panels/tools_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace velvane {
namespace {

namespace fs = std::filesystem;

QStringList labelsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    return out;
}

QPushButton* buttonNamed(QWidget* w, const QString& text, int nth = 0) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisibleTo(w) && b->text() == text && nth-- == 0) return b;
    return nullptr;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

TEST(WriteInTab, FromNeverReadToAChecklistTheComposerTicksCopiesAndSends) {
    ShellFixture f(true, test::freePort());
    f.window->show();
    ToolsPanel* tools = f.window->workRow().tools();
    tools->showTab(ToolsTab::WriteIn);
    WriteInPanel* panel = tools->writeIn();
    settle();
    EXPECT_TRUE(labelsOf(panel).contains(
        "Once Velvane has read your score, this becomes your transcription checklist: every tempo and meter you "
        "solve here that your score doesn't have yet, phrased ready to type in."));
    ASSERT_TRUE(buttonNamed(panel, "⟳ Sync score"));

    // Read the composer's score: everything agrees.
    const std::string score = f.tmp.filePath("sync_cues.mscz").toStdString();
    fs::copy_file(std::string(VELVANE_SOURCE_DIR) + "/tests/fixtures/scores/sync_cues.mscz", score);
    f.pickedFile = score;
    QTest::mouseClick(buttonNamed(panel, "⤓ Read score"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(labelsOf(panel).contains("Your score says everything Velvane solved.\nNothing to write in."));
    EXPECT_EQ(tools->badgeText(), "");

    // A meter solved here that the score lacks.
    f.store.setMeterAtBar(3, 3, 4);
    settle();
    const auto& items = f.store.writeInItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(tools->badgeText(), QString::number(items.size()));
    EXPECT_EQ(tools->tab(), ToolsTab::WriteIn) << "an edit never moves the tab";
    const QString lede = QString::number(items.size()) + (items.size() == 1 ? " change" : " changes") +
                         " to write into your score. They clear themselves when your next save matches.";
    EXPECT_TRUE(labelsOf(panel).contains(lede));
    const QString first = QString::fromStdString(items.front().text);
    ASSERT_TRUE(labelsOf(panel).contains(first));
    EXPECT_EQ(buttonNamed(panel, "→ apply"), nullptr) << "offered only while following";

    QTest::mouseClick(buttonNamed(panel, "☐"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(panel->done().contains(items.front().key));
    ASSERT_TRUE(buttonNamed(panel, "☑"));
    EXPECT_EQ(buttonNamed(panel, "☑")->toolTip(), "Not typed in yet");
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (l->text() == first) {
            EXPECT_TRUE(l->font().strikeOut());
        }
    }

    if (!items.front().copyText.empty()) {
        QTest::mouseClick(buttonNamed(panel, "⧉"), Qt::LeftButton);
        EXPECT_EQ(f.window->toastText(), QString::fromStdString("Copied “" + items.front().copyText + "”"));
    }

    // While following, the items the plugin can write go to it.
    f.window->followClient().startFollow();
    QElapsedTimer t;
    t.start();
    while (!f.store.following() && t.elapsed() < 3000) settle();
    ASSERT_TRUE(f.store.following());
    settle();
    QPushButton* apply = buttonNamed(panel, "→ apply");
    ASSERT_TRUE(apply);
    QTest::mouseClick(apply, Qt::LeftButton);
    settle();
    EXPECT_EQ(f.window->toastText().toStdString(),
              "Sent to MuseScore. It applies as one undo step there, then saves; the "
              "checklist clears when the score comes back matching.");
    EXPECT_EQ(panel->sent().size(), 1u);
    EXPECT_TRUE(buttonNamed(panel, "sent…"));

    // Selecting a stretch brings the tempo finder forward.
    f.store.selectSegment(0);
    EXPECT_EQ(tools->tab(), ToolsTab::FindTempo);
}

} // namespace
} // namespace velvane
