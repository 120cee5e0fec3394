// The cue setup strip in the real window: the switcher and its menu (new, duplicate, switch, delete with
// its question), the name as one undo step, the summary and the settings section driving the store.
#include "shell_fixture.h"
#include "ui/panels/cue_setup.h"
#include "ui/timecode_input.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

// Drives the cue strip with real clicks and key presses in a shown window, then checks the
// widgets' text and the store against each other. An edit goes from widget to store and comes back
// as new label text, so settle() runs the event loop for a few short rounds before results that
// may arrive late are read. Menu buttons are found by their text and looked up afresh for each
// use, not kept across a change to the menu.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

// The menu's rows, one per cue, in order: each reads its name over its start and sync points.
std::vector<QPushButton*> cueRows(CueSetup& setup) {
    std::vector<QPushButton*> out;
    // The line break in the text is what tells a cue's row from the menu's other buttons, such as
    // ✕ and New cue.
    for (QPushButton* b : setup.cueMenu()->findChildren<QPushButton*>())
        if (!b->isHidden() && b->text().contains('\n')) out.push_back(b);
    return out;
}

// nth goes down only on a visible button whose text matches, because && stops at the first false
// test: nth = 1 passes over one match and returns the second. Too few matches give nullptr, so
// callers assert before they click.
QPushButton* menuButton(CueSetup& setup, const QString& startsWith, int nth = 0) {
    for (QPushButton* b : setup.cueMenu()->findChildren<QPushButton*>())
        if (!b->isHidden() && b->text().startsWith(startsWith) && nth-- == 0) return b;
    return nullptr;
}

TEST(CueSetup, TheSwitcherAddsDuplicatesSwitchesAndDeletesCues) {
    ShellFixture f;
    f.window->show();
    CueSetup& setup = f.window->cueSetup();
    EXPECT_EQ(setup.switcher()->text(), "≣ cue 1/1 ▾");
    setup.openCueMenu();
    settle();
    ASSERT_TRUE(menuButton(setup, "＋ New cue"));
    EXPECT_FALSE(menuButton(setup, "✕")) << "the only cue cannot be deleted";
    QTest::mouseClick(menuButton(setup, "＋ New cue"), Qt::LeftButton);
    settle();
    EXPECT_EQ(f.store.cues().size(), 2u);
    EXPECT_EQ(setup.switcher()->text(), "≣ cue 2/2 ▾");
    EXPECT_FALSE(setup.cueMenu()->isVisible());

    // Back to the first through the menu; its row reads its start and its sync points.
    f.store.switchCue(0);
    // This one sync point marks the first cue: the row and the delete question both count it, and
    // its absence at the end shows which cue went.
    f.store.addHit(Timecode{1, 0, 4, 0}, "door");
    setup.openCueMenu();
    settle();
    ASSERT_EQ(cueRows(setup).size(), 2u);
    EXPECT_EQ(cueRows(setup)[0]->text(), "Untitled cue\n01:00:00:00 · 1 sync point");
    EXPECT_TRUE(cueRows(setup)[0]->isChecked());
    QTest::mouseClick(cueRows(setup)[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(f.store.activeIndex(), 1);

    // Deleting asks first; "no" changes nothing.
    const std::string before = f.store.serialize();
    setup.openCueMenu();
    settle();
    // The reply is set before the click that raises the question.
    f.answer = false;
    ASSERT_TRUE(menuButton(setup, "✕"));
    QTest::mouseClick(menuButton(setup, "✕"), Qt::LeftButton);
    settle();
    // An assert, since back() on an empty vector is undefined.
    ASSERT_EQ(f.questions.size(), 1u);
    EXPECT_EQ(f.questions.back(), "Delete the cue “Untitled cue” (1 sync point)? This can't be undone.")
        << "the first row's ✕ names the first cue";
    EXPECT_EQ(f.store.serialize(), before);
    setup.openCueMenu();
    settle();
    f.answer = true;
    ASSERT_TRUE(menuButton(setup, "✕"));
    QTest::mouseClick(menuButton(setup, "✕"), Qt::LeftButton);
    settle();
    EXPECT_EQ(f.store.cues().size(), 1u);
    EXPECT_TRUE(f.store.cue().hits.empty()) << "the cue with the sync point is gone";
}

TEST(CueSetup, TheNameAndTheSettingsEditTheCue) {
    ShellFixture f;
    f.window->show();
    CueSetup& setup = f.window->cueSetup();
    QLineEdit* name = setup.nameField();
    name->setFocus();
    // With the old name selected, the first key typed replaces it.
    name->selectAll();
    QTest::keyClicks(name, "Chase");
    EXPECT_EQ(f.store.cue().name, "Chase");
    f.window->setFocus();
    // Five keys were typed, yet a single undo has to bring back the whole old name.
    f.store.undo();
    settle();
    EXPECT_EQ(f.store.cue().name, "Untitled cue") << "the rename is one undo step";
    EXPECT_EQ(name->text(), "Untitled cue");

    EXPECT_TRUE(setup.summary()->text().endsWith("⚙ settings"));
    QTest::mouseClick(setup.summary(), Qt::LeftButton);
    EXPECT_TRUE(setup.settingsOpen());
    EXPECT_TRUE(setup.summary()->text().endsWith("⚙ close"));
    QComboBox* rate = setup.rateBox();
    rate->setCurrentIndex(rate->findData(static_cast<int>(RateKey::R25)));
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it by hand.
    emit rate->activated(rate->currentIndex());
    EXPECT_EQ(f.store.cue().rate, RateKey::R25);
    EXPECT_TRUE(setup.summary()->text().startsWith("25"));
    EXPECT_TRUE(setup.summary()->text().contains("4/4")) << setup.summary()->text().toStdString();
    // At 29.97 the strip says which labelling the cue counts in.
    rate->setCurrentIndex(rate->findData(static_cast<int>(RateKey::R29_97df)));
    emit rate->activated(rate->currentIndex());
    EXPECT_TRUE(setup.summary()->text().startsWith("29.97 fps DF")) << setup.summary()->text().toStdString();
    rate->setCurrentIndex(rate->findData(static_cast<int>(RateKey::R25)));
    emit rate->activated(rate->currentIndex());
    setup.toleranceBox()->setValue(3);
    EXPECT_EQ(f.store.cue().toleranceFrames, 3);
    QComboBox* unit = setup.beatUnitBox();
    // findData searches the items' stored values, so 8 is the beat unit and not a row number.
    unit->setCurrentIndex(unit->findData(8));
    emit unit->activated(unit->currentIndex());
    EXPECT_EQ(f.store.cue().beatUnit, 8);
    // Only the two ends of the hint are checked, which leaves the duration's own text open.
    EXPECT_TRUE(setup.endHint()->text().startsWith("Duration "));
    EXPECT_TRUE(setup.endHint()->text().endsWith(" · from the last bar (set an out-point to override)"));
}

} // namespace
} // namespace velvane
