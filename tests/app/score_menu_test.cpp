// The Score menu in the real window: its three items, the watched-score indicator in the toolbar, what
// stops the watch, the update banner over the top edge and the blurred backdrop of the shortcuts overlay.
#include "app/toolbar.h"
#include "shell_fixture.h"
#include "ui/layers.h"
#include "ui/score_watch.h"
#include "ui/update_banner.h"
#include "ui/watch_indicator.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace velvane {
namespace {

namespace fs = std::filesystem;

// Shows the window and drains the event queue, so that the visibility checks and mouse clicks
// after it meet a window already laid out. The result of the wait for exposure is dropped: a
// timeout there does not fail the test by itself.
void showAndActivate(QWidget& w) {
    w.show();
    w.activateWindow();
    (void)QTest::qWaitForWindowExposed(&w);
    QApplication::processEvents();
}

// Copies a file from the source tree's fixtures into the test's temporary folder under a name the
// test picks, since that name is what the toast and the indicator show. Returns the full path; an
// earlier copy of the same name is overwritten, and a missing source throws.
std::string copyFixture(ShellFixture& f, const std::string& rel, const std::string& name) {
    const std::string to = f.tmp.filePath(QString::fromStdString(name)).toStdString();
    fs::copy_file(std::string(VELVANE_SOURCE_DIR) + "/tests/fixtures/" + rel, to, fs::copy_options::overwrite_existing);
    return to;
}

// Opens the menu, looks for a label whose text matches exactly, icon glyph included, and clicks
// the label's parent, which is the menu item itself. The choice must also close the menu.
void chooseFromScoreMenu(ShellFixture& f, const QString& label) {
    f.window->openLayer(ShellLayer::ScoreMenu);
    QFrame* panel = f.window->layer(ShellLayer::ScoreMenu)->panel();
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->text() == label) {
            QTest::mouseClick(l->parentWidget(), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::ScoreMenu));
            return;
        }
    // This failure is not fatal: the calling test runs on, so its later checks may fail as well.
    ADD_FAILURE() << "no menu item " << label.toStdString();
}

TEST(ScoreMenuTest, CheckOnceReadsTheChosenScoreAndShowsTheNotice) {
    ShellFixture f;
    showAndActivate(*f.window);
    // Set before the menu choice, because the click runs the whole read before it returns.
    f.pickedFile = copyFixture(f, "scores/sync_cues.mscz", "sync_cues.mscz");
    chooseFromScoreMenu(f, "⤓ Check once");
    // The whole list is compared, so a missing or an additional filter fails too.
    EXPECT_EQ(f.pickFilters, std::vector<std::string>{"Score (MuseScore / MusicXML)"});
    EXPECT_EQ(f.window->toastText(), "Read sync_cues.mscz: 7 bars · sync points re-checked");
    EXPECT_FALSE(f.store.watching());
    EXPECT_FALSE(f.window->toolbar().buttons().watched->isVisible());
}

TEST(ScoreMenuTest, TheIndicatorShowsTheWatchedFileAndAClickStopsTheWatch) {
    ShellFixture f(false); // motion allowed: the dot pulses (no session, so no splash)
    showAndActivate(*f.window);
    const ToolbarButtons& b = f.window->toolbar().buttons();
    EXPECT_FALSE(b.watched->isVisible());
    EXPECT_TRUE(b.score->isVisible());

    // The copy gets a name with spaces; the toast and the indicator must show that name without
    // its folder.
    f.pickedFile = copyFixture(f, "scores/sync_cues.musicxml", "1M1 main title.musicxml");
    chooseFromScoreMenu(f, "⟳ Keep in sync");
    EXPECT_EQ(f.window->toastText(),
              "Read 1M1 main title.musicxml: 7 bars · sync points re-checked · ⚠ 1 warning (show)");
    // Fatal if hidden, as the click that stops the watch needs the indicator on screen.
    ASSERT_TRUE(b.watched->isVisible());
    EXPECT_EQ(b.watched->text(), "1M1 main title.musicxml");
    EXPECT_EQ(b.watched->toolTip(), "Save-to-sync is on. Click to stop");
    EXPECT_TRUE(b.watched->pulsing());
    EXPECT_FALSE(b.score->isVisible()); // the Score menu is offered only while nothing is watched
    // The timer is checked on both sides of the click, running here and stopped after it: a hidden
    // indicator alone would not prove that the watch has ended.
    EXPECT_TRUE(f.window->scoreWatch().timerRunning());

    QTest::mouseClick(b.watched, Qt::LeftButton);
    EXPECT_EQ(f.window->toastText(), "Stopped save-to-sync");
    EXPECT_FALSE(f.store.watching());
    EXPECT_FALSE(b.watched->isVisible());
    EXPECT_FALSE(b.watched->pulsing());
    EXPECT_TRUE(b.score->isVisible());
    EXPECT_FALSE(f.window->scoreWatch().timerRunning());
}

TEST(ScoreMenuTest, WithReduceMotionTheDotStaysStill) {
    ShellFixture f(true);
    showAndActivate(*f.window);
    // Starts the watch directly, without the menu or a file choice.
    f.window->scoreWatch().watchPath(copyFixture(f, "scores/sync_cues.mscz", "a.mscz"));
    WatchIndicator* dot = f.window->toolbar().buttons().watched;
    ASSERT_TRUE(dot->isVisible());
    EXPECT_FALSE(dot->pulsing());
    // A still dot rests at full opacity, not part-way through a pulse.
    EXPECT_DOUBLE_EQ(dot->dotOpacity(), 1.0);

    // A long name is cut in the middle and never pushes the toolbar's other controls away.
    const std::string longName =
        "1M1 Main Title - orchestral version with the extended ending for the festival cut.mscz";
    f.window->scoreWatch().watchPath(copyFixture(f, "scores/sync_cues.mscz", longName));
    EXPECT_TRUE(dot->text().contains("…"));
    EXPECT_TRUE(dot->text().endsWith("cut.mscz"));
    // The cut applies only to the visible text; the accessible name keeps the file name whole.
    EXPECT_EQ(dot->accessibleName(), QString::fromStdString("Watching " + longName));
}

TEST(ScoreMenuTest, NewOpenAndAnotherWatchEachStopTheWatch) {
    ShellFixture f;
    showAndActivate(*f.window);
    const std::string a = copyFixture(f, "scores/sync_cues.musicxml", "a.musicxml");
    const std::string b = copyFixture(f, "scores/compound.mscz", "b.mscz");

    f.window->scoreWatch().watchPath(a);
    f.pickedFile = b;
    // Starts a second watch while the first still runs: the store and the toolbar must both move
    // from a to b.
    f.window->watchMuseScore();
    EXPECT_EQ(f.store.watching()->name, "b.mscz");
    EXPECT_EQ(f.window->toolbar().buttons().watched->text(), "b.mscz");

    // Marked clean so that New goes ahead without its question.
    f.store.setDirty(false);
    f.window->toolbar().buttons().newProject->click();
    EXPECT_FALSE(f.store.watching());
    EXPECT_FALSE(f.window->scoreWatch().active());

    // New ended the last watch, so Open needs a fresh one to stop.
    f.window->scoreWatch().watchPath(a);
    f.store.setDirty(false);
    f.window->toolbar().buttons().open->click(); // the dialog is cancelled, yet the watch has ended
    EXPECT_FALSE(f.store.watching());
    EXPECT_FALSE(f.window->toolbar().buttons().watched->isVisible());

    // Declining New's question leaves the project and the watch alone.
    f.window->scoreWatch().watchPath(a);
    // The added hit leaves unsaved work, which makes New ask; the answer below then declines.
    f.store.addHit(Timecode{1, 0, 2, 0}, "door");
    f.answer = false;
    f.window->toolbar().buttons().newProject->click();
    EXPECT_TRUE(f.store.watching());
}

TEST(ScoreMenuTest, MidiMockupFillsTheNoteLane) {
    ShellFixture f;
    showAndActivate(*f.window);
    // Switched off first, so that the last check proves the read itself turns the notes on.
    f.store.setShowNotes(false);
    f.pickedFile = copyFixture(f, "midi/sync_cues.mid", "mockup.mid");
    chooseFromScoreMenu(f, "♪ Read a MIDI mockup");
    EXPECT_EQ(f.pickFilters, std::vector<std::string>{"MIDI"});
    // Only the start and the end of the message are compared, which leaves the note count free.
    EXPECT_TRUE(f.window->toastText().startsWith("Read "));
    EXPECT_TRUE(f.window->toastText().endsWith(
        " notes from 2 tracks. The ♪ score lane shows where they fall on the solved timing"));
    EXPECT_TRUE(f.store.scoreNotes());
    EXPECT_TRUE(f.store.prefs().showNotes);
}

TEST(ScoreMenuTest, TheUpdateBannerLiesOverTheTopEdge) {
    ShellFixture f;
    showAndActivate(*f.window);
    UpdateBanner& banner = f.window->updateBanner();
    EXPECT_FALSE(banner.isVisible());
    // Noted before the banner appears, to compare once it shows.
    const QPoint toolbarAt = f.window->toolbar().pos();

    f.window->setUpdBanner(UpdBanner{UpdPhase::downloading, "1.4.0"});
    ASSERT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.text(), "Downloading version 1.4.0…");
    // While downloading there is nothing to restart into or put off, so both buttons stay hidden
    // until the ready phase.
    EXPECT_FALSE(banner.restartButton()->isVisible());
    EXPECT_FALSE(banner.laterButton()->isVisible());
    EXPECT_EQ(banner.pos(), QPoint(0, 0));
    EXPECT_EQ(banner.width(), f.window->canvas()->width());
    EXPECT_EQ(f.window->toolbar().pos(), toolbarAt); // it takes no room of its own

    f.window->setUpdBanner(UpdBanner{UpdPhase::ready, "1.4.0"});
    EXPECT_EQ(banner.text(), "Version 1.4.0 is installed and ready.");
    EXPECT_TRUE(banner.restartButton()->isVisible());
    EXPECT_EQ(banner.restartButton()->text(), "Restart Velvane");
    EXPECT_EQ(banner.laterButton()->text(), "Later");
    EXPECT_EQ(banner.laterButton()->toolTip(), "The new version takes over the next time you open the app");
    banner.restartButton()->click();
    // The fixture counts the request to relaunch, so the test carries on and can press Later.
    EXPECT_EQ(f.relaunches, 1);
    banner.laterButton()->click();
    EXPECT_FALSE(banner.isVisible());
    // Later must clear the window's banner state as well as hide the widget.
    EXPECT_FALSE(f.window->updBanner());
}

TEST(ScoreMenuTest, TheShortcutsOverlayBlursWhatLiesUnderIt) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.window->openLayer(ShellLayer::Shortcuts);
    const QPixmap& under = f.window->layer(ShellLayer::Shortcuts)->blurredBackdrop();
    ASSERT_FALSE(under.isNull());
    // A pixmap's size is in device pixels and a widget's in logical ones, so this expects a
    // backdrop of one pixel per logical unit.
    EXPECT_EQ(under.size(), f.window->canvas()->size());
    // Menus lie over a clear backdrop.
    f.window->openLayer(ShellLayer::ExportMenu);
    // A null pixmap means that no blurred copy was made for this layer.
    EXPECT_TRUE(f.window->layer(ShellLayer::ExportMenu)->blurredBackdrop().isNull());
}

} // namespace
} // namespace velvane
