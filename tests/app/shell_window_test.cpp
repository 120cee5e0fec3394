/*
 * Drives a complete shell window from the outside, with key presses, clicks, resizes and direct
 * calls, and reads the outcome from the window, the store, the preferences or the files written.
 * Each test builds its own ShellFixture, so the project, settings file and temporary folder start
 * empty. Questions and save dialogs are answered by fixture fields that are read at the moment the
 * window asks, so a test sets them before the action that asks. Changes of size, scale or open
 * layers reach the layout through the event loop, which is why events are processed before
 * geometry is read.
 */
#include "app/toolbar.h"
#include "shell_fixture.h"
#include "ui/context_menu.h"
#include "ui/documents.h"
#include "ui/layers.h"
#include "ui/splash.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/stage.h"
#include "ui/stage/stage_mtc.h"
#include "ui/timeline/scrub_timeline.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

// The result of the wait is dropped on purpose, so a window that is slow to appear does not fail
// here but in the checks that follow. The last call delivers the queued layout and focus events
// before the test sends any input.
void showAndActivate(QWidget& w) {
    w.show();
    w.activateWindow();
    (void)QTest::qWaitForWindowExposed(&w);
    QApplication::processEvents();
}

// Keys go to the graphics view and not to the window: the interface lives on a canvas inside that
// view, which passes the key on to whatever holds focus there.
QWidget* keys(ShellWindow& w) { return w.view(); }

TEST(ShellWindowTest, OpensAtItsDesignSizeWithTitleAndMinimum) {
    // The fixture's defaults ask for reduced motion, and the window is not shown, so this checks
    // what the constructor alone sets up.
    ShellFixture f;
    EXPECT_EQ(f.window->windowTitle(), "Velvane");
    EXPECT_EQ(f.window->size(), QSize(1320, 860));
    EXPECT_EQ(f.window->minimumSize(), QSize(640, 480));
    EXPECT_DOUBLE_EQ(f.window->effectiveScale(), 1.0);
    EXPECT_EQ(f.window->toolbar().fileName()->text(), "not saved yet");
    EXPECT_FALSE(f.window->toolbar().buttons().undo->isEnabled());
}

TEST(ShellWindowTest, KeysDuringTheSplashOnlyEndIt) {
    // The argument turns reduced motion off, so that the session starts with an animated splash.
    ShellFixture f(false);
    showAndActivate(*f.window);
    f.window->startSession();
    ASSERT_TRUE(f.window->splashUp());
    EXPECT_TRUE(f.store.splashActive());
    // Holding the animation at one moment makes the key the only thing that can take the splash
    // down before the next check.
    f.window->splash()->holdAt(0.8);
    QTest::keyClick(keys(*f.window), Qt::Key_Question);
    EXPECT_FALSE(f.window->splashUp());
    EXPECT_FALSE(f.store.splashActive());
    EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::Shortcuts)); // the key did nothing else
    // The same key again, now with its usual effect. This shows that the key is bound and that the
    // first press was used up by the splash.
    QTest::keyClick(keys(*f.window), Qt::Key_Question);
    EXPECT_TRUE(f.window->isLayerOpen(ShellLayer::Shortcuts));
}

TEST(ShellWindowTest, EscapeClosesOneLayerPerPressInOrder) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.window->openLayer(ShellLayer::Shortcuts);
    f.window->openLayer(ShellLayer::ExportMenu);
    EXPECT_TRUE(f.store.uiModal());
    QTest::keyClick(keys(*f.window), Qt::Key_Escape);
    EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::ExportMenu));
    EXPECT_TRUE(f.window->isLayerOpen(ShellLayer::Shortcuts));
    QTest::keyClick(keys(*f.window), Qt::Key_Escape);
    EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::Shortcuts));
    // The store's modal flag drops only once the second layer is gone as well; it was checked as
    // set while both were open.
    EXPECT_FALSE(f.store.uiModal());

    // A context menu takes the Escape before anything else.
    f.window->openLayer(ShellLayer::DisplayMenu);
    f.window->contextMenu().open(100, 100, {CtxItem{"Delete", "✕", true, false, {}, false}});
    QTest::keyClick(keys(*f.window), Qt::Key_Escape);
    EXPECT_FALSE(f.window->contextMenu().current());
    EXPECT_TRUE(f.window->isLayerOpen(ShellLayer::DisplayMenu));
}

TEST(ShellWindowTest, TextFieldsKeepTheirQuestionMarkAndTheirUndo) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.store.addHit(Timecode{1, 0, 2, 0}); // something the project could undo
    // The canvas is the parent and therefore owns the field, so the test does not delete it.
    auto* field = new QLineEdit(f.window->canvas());
    field->setGeometry(20, 200, 200, 28);
    field->show();
    // Two focuses are needed: the view's, because the keys are sent to it, and the field's,
    // because the view forwards them to the focused widget on the canvas.
    f.window->view()->setFocus();
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(keys(*f.window), "ab");
    QTest::keyClick(keys(*f.window), Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "ab?");
    EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::Shortcuts));
    QTest::keyClick(keys(*f.window), Qt::Key_Z, Qt::ControlModifier);
    // The check is for a changed text and not for an exact one, since how many characters one undo
    // takes back is up to QLineEdit.
    EXPECT_NE(field->text(), "ab?");          // the field's own undo
    EXPECT_EQ(f.store.cue().hits.size(), 1u); // not the project's
}

TEST(ShellWindowTest, ScaleKeysStepAndStopAtTheEnds) {
    ShellFixture f;
    showAndActivate(*f.window);
    // With the first member false the second is a fixed scale. 1.4 is the top step, so a further
    // enlarging press has to leave it where it is; 0.75 below is the bottom step.
    f.store.setUiScale(UiScale{false, 1.4});
    QTest::keyClick(keys(*f.window), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.window->effectiveScale(), 1.4);
    EXPECT_EQ(f.store.notice(), std::optional<std::string>("App size 140%"));
    f.store.setUiScale(UiScale{false, 0.75});
    QTest::keyClick(keys(*f.window), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.window->effectiveScale(), 0.75);
    QTest::keyClick(keys(*f.window), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.window->effectiveScale(), 1.0);
    EXPECT_EQ(f.store.notice(), std::optional<std::string>("App size 100%"));

    // Auto-fit at 0.9: "+" goes to 100%, "−" to 85%.
    f.store.setUiScale(UiScale{true, 1});
    // Nine tenths of the design size on both axes: 1188 / 1320 = 774 / 860 = 0.9. Neither width
    // nor height pulls the fit to another value.
    f.window->resize(1188, 774);
    QApplication::processEvents();
    EXPECT_NEAR(f.window->effectiveScale(), 0.9, 1e-9);
    QTest::keyClick(keys(*f.window), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f.window->effectiveScale(), 1.0);
    // The press before left a fixed 100%. Auto-fit is switched back on so that the minus key
    // starts from 0.9 again; from 1.0 it would not test the step down from an in-between value.
    f.store.setUiScale(UiScale{true, 1});
    QTest::keyClick(keys(*f.window), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.window->effectiveScale(), 0.85);
    // The store has to report the same scale as the window, for code that reads it from there.
    EXPECT_DOUBLE_EQ(f.store.uiEffectiveScale(), 0.85);
}

TEST(ShellWindowTest, TheShortcutsOverlayFitsItsContentAndScrollsOnlyWhenTheWindowIsShorter) {
    ShellFixture f;
    f.window->resize(1320, 860);
    showAndActivate(*f.window);
    struct Case {
        QSize window;
        bool scrolls;
    };
    // Only the height differs between the two cases, and 480 is the window's minimum height, so
    // the second case is the shortest window a user can get.
    for (const Case& c : {Case{{1320, 860}, false}, Case{{1320, 480}, true}}) {
        SCOPED_TRACE(c.window.height());
        f.window->resize(c.window);
        // The scale is fixed at 1 so that the overlay's content has the same size in both cases.
        // Under auto-fit the shorter window could shrink the content instead of making it scroll.
        f.store.setUiScale(UiScale{false, 1});
        QApplication::processEvents();
        f.window->openLayer(ShellLayer::Shortcuts);
        QApplication::processEvents();
        const QFrame* panel = f.window->layer(ShellLayer::Shortcuts)->panel();
        const auto* scroll = panel->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // A scroll bar's maximum is 0 when the content fits its viewport, so a value above 0 means
        // there is something to scroll to.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
        if (!c.scrolls) { // no stretched gaps between the key groups: the panel is as tall as what it shows
            EXPECT_LE(panel->height() - scroll->widget()->sizeHint().height(), 4);
        }
        f.window->closeLayer(ShellLayer::Shortcuts);
    }
}

TEST(ShellWindowTest, MenusStayOnScreenAtOnePointFour) {
    ShellFixture f;
    showAndActivate(*f.window);
    // At a scale of 1.4 this leaves about 500 by 357 logical pixels, a tight space for the menus.
    f.window->resize(700, 500);
    f.store.setUiScale(UiScale{false, 1.4});
    QApplication::processEvents();
    for (ShellLayer l :
         {ShellLayer::ScoreMenu, ShellLayer::ExportMenu, ShellLayer::DisplayMenu, ShellLayer::Shortcuts}) {
        SCOPED_TRACE(static_cast<int>(l));
        f.window->openLayer(l);
        QApplication::processEvents();
        QFrame* panel = f.window->layer(l)->panel();
        // Canvas coordinates are logical pixels. The checks multiply them by the scale to compare
        // with the window's real 700 by 500 pixels and an inset of 8. For the right edge the limit
        // is 692: a panel ending at logical 495 lands on 693, which the tolerance of 1.5 still
        // accepts.
        const QRect logical(panel->mapTo(f.window->canvas(), QPoint(0, 0)), panel->size());
        const double s = f.window->effectiveScale();
        // Positions are whole logical pixels, so the edges land within a pixel and a half of the inset.
        EXPECT_GE(logical.left() * s, 8 - 1.5);
        EXPECT_GE(logical.top() * s, 8 - 1.5);
        EXPECT_LE((logical.left() + logical.width()) * s, 700 - 8 + 1.5);
        EXPECT_LE((logical.top() + logical.height()) * s, 500 - 8 + 1.5);
        f.window->closeLayer(l);
    }
    // The context menu near the bottom-right corner too.
    f.window->contextMenu().open(
        690, 490, {CtxItem{"Edit", "✎", false, false, {}, false}, CtxItem{"Delete", "✕", true, false, {}, false}});
    QWidget* panel = f.window->contextMenu().panel();
    const QPoint at = panel->mapTo(f.window->canvas(), QPoint(0, 0));
    // Nearness is checked here and not just an upper limit: a menu opened in the corner has to end
    // at the inset, 692 across and 492 down, and not be pushed further in than needed.
    EXPECT_NEAR((at.x() + panel->width()) * 1.4, 700 - 8, 1.5);
    EXPECT_NEAR((at.y() + panel->height()) * 1.4, 500 - 8, 1.5);
}

TEST(ShellWindowTest, NarrowWindowsStackTheWorkRow) {
    ShellFixture f;
    showAndActivate(*f.window);
    EXPECT_FALSE(f.window->workRowStacked());
    // The design width of 1320 keeps the row side by side and 860 stacks it. The exact width at
    // which it changes is left open by this test.
    f.window->resize(860, 700);
    QApplication::processEvents();
    EXPECT_TRUE(f.window->workRowStacked());
}

TEST(ShellWindowTest, CloseGuardAsksOnlyForADirtyNeverSavedProject) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.store.addHit(Timecode{1, 0, 2, 0});
    // With no pick set, a false answer makes the fixture press the last button of a several-answer
    // question, which is Cancel.
    f.answer = false;
    // close() returns false when the window refuses its close event, so this is the cancelled
    // close itself and not a side effect of it.
    EXPECT_FALSE(f.window->close());
    EXPECT_TRUE(f.window->isVisible());
    ASSERT_EQ(f.questions.size(), 1u);
    EXPECT_EQ(f.questions[0], "This project has never been saved to a file. Save it before closing?");
    // Cancelling keeps the window and the snapshot written on the way; Discard is the composer's choice to
    // lose it, so the next launch does not bring it back.
    EXPECT_TRUE(f.prefs.read("vl:projectSnapshot"));
    // From here the fixture presses Discard when such a question comes up again.
    f.answer = true;
    EXPECT_TRUE(f.window->close());
    EXPECT_FALSE(f.prefs.read("vl:projectSnapshot"));
}

TEST(ShellWindowTest, NewAsksFirstAndDecliningKeepsEverything) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.store.addHit(Timecode{1, 0, 2, 0});
    // A watched score is set so that both outcomes can be told apart: declining has to keep the
    // watch, and a new project has to end it.
    f.store.setWatching(WatchedScore{"Score.mscz"});
    f.answer = false;
    f.window->toolbar().buttons().newProject->click();
    // The whole list is compared, so a second question from the same click would fail the test
    // too.
    EXPECT_EQ(f.questions, std::vector<std::string>{"You have unsaved changes. Save them first?"});
    EXPECT_EQ(f.store.cue().hits.size(), 1u);
    EXPECT_TRUE(f.store.watching());
    f.answer = true;
    f.window->toolbar().buttons().newProject->click();
    EXPECT_TRUE(f.store.cue().hits.empty());
    EXPECT_FALSE(f.store.watching());
}

TEST(ShellWindowTest, ToolbarAndCoachFollowTheStore) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.store.addHit(Timecode{1, 0, 2, 0});
    EXPECT_TRUE(f.window->toolbar().buttons().undo->isEnabled());
    // The dot after the name marks unsaved changes; the untouched project in the first test shows
    // the same name without it.
    EXPECT_EQ(f.window->toolbar().fileName()->text(), "not saved yet •");
    EXPECT_EQ(f.window->coachLine().toStdString().find("Play your cut"), std::string::npos);
    f.window->toolbar().buttons().undo->click();
    EXPECT_TRUE(f.store.cue().hits.empty());
}

TEST(ShellWindowTest, ErrorLogViewerShowsTheLogOrAHealthyWord) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.window->openErrorLog();
    EXPECT_EQ(f.window->errorLogText(), "No errors recorded. Clean bill of health.");
    f.window->reportGlitch("boom @ ?:0");
    EXPECT_EQ(f.store.notice(), std::optional<std::string>("Something glitched: boom @ ?:0"));
    // The viewer is still open from the first call. Calling again has to show the entry logged in
    // between, without closing the viewer first.
    f.window->openErrorLog();
    // Only the end is compared, which leaves whatever precedes the message in the log free to
    // vary.
    EXPECT_TRUE(f.window->errorLogText().endsWith("boom @ ?:0"));
    EXPECT_TRUE(f.window->errorLogOpen());
    QTest::keyClick(keys(*f.window), Qt::Key_Escape);
    EXPECT_FALSE(f.window->errorLogOpen());
}

} // namespace
} // namespace velvane

namespace velvane {
namespace {

TEST(ShellWindowTest, StartingWithAFileOpensThatProject) {
    ShellFixture f;
    const std::string path = std::string(VELVANE_SOURCE_DIR) + "/tests/fixtures/project/golden-project.velvane";
    f.window->startSession(path);
    // The store keeps the bare file name for display, while the documents object keeps the full
    // path that was passed in.
    EXPECT_EQ(f.store.fileName(), std::optional<std::string>("golden-project.velvane"));
    EXPECT_TRUE(f.store.notice()->starts_with("Opened golden-project.velvane · "));
    EXPECT_EQ(f.window->documents().currentProjectPath(), std::optional<std::string>(path));
    // This literal has to change together with the application's version, or the test fails.
    EXPECT_EQ(f.window->appVersion(), "0.2.13");
}

} // namespace
} // namespace velvane

#include "audio/audio_engine.h"

namespace velvane {
namespace {

// Without a sound card the one output runs on the steady clock: silent, and its clock advances.
TEST(ShellWindowTest, WithoutADeviceTheOutputRunsSilentlyAndItsClockAdvances) {
    AudioEngineOptions options;
    // Ruling the device out by option makes the result the same on machines with and without a
    // sound card.
    options.output.useDevice = false;
    AudioEngine audio(options);
    ShellFixture f;
    EXPECT_FALSE(audio.usingDevice());
    const double start = audio.now();
    // Polls while events are processed. The clock needs to move by only 50 ms, and the three
    // seconds are slack for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(audio.now() > start + 0.05, 3000);
}

} // namespace
} // namespace velvane

#include <QLabel>

namespace velvane {
namespace {

// Finds the first descendant label whose text matches exactly, or returns null. isHidden()
// concerns the label itself, so a label inside a layer that is not on screen can still be found,
// while one hidden in its own right is passed over.
QLabel* labelWith(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && !l->isHidden()) return l;
    return nullptr;
}

// Without a MIDI system to open the port on, the send switch says why and springs back.
TEST(ShellWindowTest, SendingMtcWithoutAMidiSystemSaysWhyAndStaysOff) {
    ShellFixture f;
    f.prefs.write(MTC_SYSTEM_PREF, "jack"); // no server of that name runs outside the JACK tests
    // The variable holds for the whole process, so it has to be set before the click that opens
    // the port and removed at the end, or later tests in this run would inherit it.
    qputenv("JACK_DEFAULT_SERVER", "velvane-none");
    // A rate chosen by the test, so that the label read below must come from the project's rate.
    f.store.setRate(RateKey::R25);
    f.window->show();
    f.window->openLayer(ShellLayer::DisplayMenu);
    QCheckBox* send = nullptr;
    for (QCheckBox* c : f.window->layer(ShellLayer::DisplayMenu)->findChildren<QCheckBox*>())
        if (c->text() == "Send MTC on “Velvane MTC”") send = c;
    ASSERT_TRUE(send);
    EXPECT_TRUE(labelWith(f.window->layer(ShellLayer::DisplayMenu), "Sends MTC at 25 fps"));
    // The click itself switches the box on, so finding it unchecked afterwards means the failed
    // opening switched it back.
    send->click();
    EXPECT_FALSE(send->isChecked());
    EXPECT_FALSE(f.window->stage().mtc().sending());
    ASSERT_TRUE(f.store.notice());
    EXPECT_TRUE(f.store.notice()->starts_with("MTC output not opened: ")) << *f.store.notice();
    qunsetenv("JACK_DEFAULT_SERVER");
}

TEST(ShellWindowTest, SwappingTheClickRateKeepsTheExportMenuOpen) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.window->openLayer(ShellLayer::ExportMenu);
    QFrame* panel = f.window->layer(ShellLayer::ExportMenu)->panel();
    ASSERT_TRUE(labelWith(panel, ".wav · the click in the conductor's ear · 48 kHz"));
    QLabel* swap = labelWith(panel, "deliver clicks at 44.1 kHz instead (music-only sessions)");
    ASSERT_TRUE(swap);
    // The label only carries the text; its parent is the row that reacts to the mouse.
    QTest::mouseClick(swap->parentWidget(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(f.window->isLayerOpen(ShellLayer::ExportMenu));
    // The new text may arrive a little after the click, so it is polled for. It is looked up in
    // the panel fetched before the click, which therefore has to be updated and not replaced.
    QTRY_VERIFY(labelWith(panel, ".wav · the click in the conductor's ear · 44.1 kHz"));
    EXPECT_TRUE(labelWith(panel, "deliver clicks at 48 kHz instead (picture sessions)"));
    // The choice is written to the preferences as plain hertz in text form.
    EXPECT_EQ(f.prefs.read("vl:clickSampleRate"), std::optional<std::string>("44100"));
}

} // namespace
} // namespace velvane

namespace velvane {
namespace {

TEST(ShellWindowTest, CompactModeKeepsTheStripAndFloatsOnTop) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.window->toolbar().buttons().compact->click();
    EXPECT_TRUE(f.window->compact());
    EXPECT_TRUE(f.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.window->toolbar().buttons().compact->isChecked());
    EXPECT_EQ(f.window->toolbar().buttons().compact->toolTip(), "Back to the full workspace");
    f.window->toolbar().buttons().compact->click();
    // The window floats only while compact mode lasts, so the same button has to take the flag off
    // again.
    EXPECT_FALSE(f.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
} // namespace velvane

#include "timing-core/export_package.h"

#include <QDir>
#include <QFile>

namespace velvane {
namespace {

// An unreadable file gives an empty array, which then fails a comparison with any signature that
// is not empty.
QByteArray head(const QString& path, int n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}

// The assertion ends this helper alone, not the test that called it: when the entry is missing the
// failure is recorded, nothing is clicked and the caller carries on.
void clickEntry(QFrame* panel, const QString& label) {
    QLabel* l = labelWith(panel, label);
    ASSERT_TRUE(l) << label.toStdString();
    QTest::mouseClick(l->parentWidget(), Qt::LeftButton);
}

TEST(ShellWindowTest, ExportItemsWriteRealFilesThroughTheHost) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.store.addHit(Timecode{1, 0, 4, 0}, "door");
    // Taken once, before the menu is first opened, and used for every export below, so the panel
    // must outlive each closing and opening of its layer.
    QFrame* panel = f.window->layer(ShellLayer::ExportMenu)->panel();
    struct Case {
        QString item;
        const char* file;
        QByteArray magic;
        ExportWhat what;
    };
    // The empty signature of the CSV case matches any content, so that case rests on the file's
    // existence and on the notice.
    const Case cases[] = {{"MIDI tempo track", "tempo.mid", "MThd", ExportWhat::midi},
                          {"Click track", "click.wav", "RIFF", ExportWhat::click},
                          {"Sync points", "hits.csv", "", ExportWhat::hitsCsv}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = f.tmp.filePath(c.file);
        // The fixture's save dialog returns this path when the entry is clicked, so it has to be
        // set before that.
        f.dialogPath = path.toStdString();
        f.window->openLayer(ShellLayer::ExportMenu);
        clickEntry(panel, c.item);
        // Choosing an entry closes the menu, which is why each round opens it again.
        EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::ExportMenu));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(head(path, 4).startsWith(c.magic));
        EXPECT_EQ(f.store.notice(), std::optional<std::string>(exportNotice(c.what, 48000)));
    }
    // The click with the cue's timecode beside it: two channels, and the notice names the code at the file's
    // first sample, the count-off's (two bars at ♩=120 before 01:00:00:00).
    const QString stereo = f.tmp.filePath("click-ltc.wav");
    f.dialogPath = stereo.toStdString();
    f.window->openLayer(ShellLayer::ExportMenu);
    clickEntry(panel, "Click track + LTC");
    const QByteArray header = head(stereo, 4096);
    // The chunk is searched for, not assumed at a fixed offset. It cannot be at 0, where the
    // file's own RIFF mark stands.
    const qsizetype fmt = header.indexOf("fmt ");
    ASSERT_GT(fmt, 0);
    // Counted from the chunk's name: 4 bytes of name, 4 of size and 2 of format tag put the
    // channel count at offset 10. It is stored low byte first, so two channels read as 2 here.
    EXPECT_EQ(static_cast<int>(header[fmt + 10]), 2) << "click left, LTC right";
    // Two bars of four beats at 120 are 8 × 0.5 = 4 seconds, and 4 seconds before 01:00:00:00 is
    // 00:59:56:00.
    EXPECT_EQ(f.store.notice(), std::optional<std::string>(exportNotice(ExportWhat::click, 48000) +
                                                           ", LTC on the right channel from 00:59:56:00"));
    const QString folder = f.tmp.filePath("delivery");
    QDir().mkpath(folder);
    // The same field also answers the folder dialog, so here it names a directory, created just
    // above.
    f.dialogPath = folder.toStdString();
    f.window->openLayer(ShellLayer::ExportMenu);
    clickEntry(panel, "Export every cue…");
    // Four files per cue, the LTC track beside the click, the cue's DAWproject, and the master list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 7);
    const QStringList ltc = QDir(folder).entryList({"*-ltc.wav"}, QDir::Files);
    ASSERT_EQ(ltc.size(), 1);
    EXPECT_TRUE(head(QDir(folder).filePath(ltc.front()), 4).startsWith("RIFF"));
    const QStringList daw = QDir(folder).entryList({"*.dawproject"}, QDir::Files);
    ASSERT_EQ(daw.size(), 1);
    EXPECT_TRUE(head(QDir(folder).filePath(daw.front()), 2).startsWith("PK")) << "a zip archive";
    // Seven files for one cue, the same total as the folder listing above.
    EXPECT_EQ(f.store.notice(), std::optional<std::string>(packageNotice(7, 1)));
}

// What a new picture frame costs the window: the viewport repaints the picture's rectangle, not itself whole.
TEST(ShellWindowTest, ANewPictureFrameRepaintsOnlyThePicture) {
    // Adds up the regions of the paint events it sees. Returning false lets each event go on to
    // the viewport, so watching does not change what is painted.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    };
    ShellFixture f;
    showAndActivate(*f.window);
    // The splash is ended first so that its own repaints do not enter the measurement.
    f.window->splash()->finish();
    QWidget* viewport = f.window->view()->viewport();
    Painted painted;
    viewport->installEventFilter(&painted);
    QTest::qWait(50);
    // The wait before this lets paints still pending from opening the window run out; the record
    // then starts empty.
    painted.region = QRegion();
    // The picture's area, as a new frame updates it (without a reel it shows its empty face).
    QWidget* picture = f.window->stage().pictureArea();
    ASSERT_TRUE(picture->isVisible());
    picture->update();
    // update() only schedules a repaint, so the event loop has to run before anything is recorded.
    QTest::qWait(50);
    const QRect shown = painted.region.boundingRect();
    ASSERT_FALSE(shown.isEmpty());
    // Canvas coordinates are compared with viewport pixels as they are, which relies on the view
    // showing the canvas at scale 1 and unscrolled.
    const QRect pictureInViewport(picture->mapTo(f.window->canvas(), QPoint(0, 0)), picture->size());
    EXPECT_TRUE(shown.adjusted(-4, -4, 4, 4).contains(pictureInViewport)) << "the picture is repainted";
    // The bounding rectangle is measured, so small repaints far apart would count as one large
    // one. It has to stay under 60% of the viewport's area.
    EXPECT_LT(static_cast<double>(shown.width()) * shown.height(),
              0.6 * static_cast<double>(viewport->width()) * viewport->height())
        << "the rest of the window is not";
}

// Reopening a project comes back to where the composer left it: the playhead, the timeline's window and the
// window's size, kept for each project file; another project keeps its own.
TEST(ShellWindowTest, ReopeningAProjectComesBackToWhereTheComposerLeftIt) {
    ShellFixture f;
    showAndActivate(*f.window);
    f.store.addHit(Timecode{1, 0, 40, 0}, "far");
    const std::string first = f.tmp.filePath("first.velvane").toStdString();
    const std::string second = f.tmp.filePath("second.velvane").toStdString();
    // Saving under the second name and then the first puts the same project in both files and
    // leaves the first as the current one.
    f.dialogPath = second;
    f.window->documents().saveProjectAs();
    f.dialogPath = first;
    f.window->documents().saveProjectAs();

    // Sizes within the test screen (800x600): a kept size is put back within the screen it opens on.
    ScrubTimeline* timeline = f.window->stage().timeline();
    f.window->resize(700, 500);
    QApplication::processEvents();
    f.store.seek(23.5);
    // Zoom 4, window start at 12 seconds, not following the playhead: the three values read back
    // after the first project is reopened.
    timeline->setView(TimelineWindowState{4, 12, false});
    f.window->documents().saveProject();

    f.window->documents().openProjectPath(second);
    EXPECT_EQ(f.window->documents().currentProjectPath(), std::optional<std::string>(second));
    // The second project gets values that all differ from the first's, so a place carried over
    // from one to the other would show. They are not followed by a save, so they have to be kept
    // when the other project is opened.
    f.window->resize(760, 540);
    f.store.seek(2);
    timeline->setView(TimelineWindowState{2, 1, false});

    f.window->documents().openProjectPath(first);
    // Lets the restored window size pass through the event loop before it is read.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.store.playheadSec(), 23.5);
    EXPECT_DOUBLE_EQ(timeline->view().zoom, 4);
    EXPECT_DOUBLE_EQ(timeline->view().viewStart, 12);
    EXPECT_FALSE(timeline->view().followView);
    EXPECT_EQ(f.window->size(), QSize(700, 500));

    f.window->documents().openProjectPath(second);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.store.playheadSec(), 2) << "the second project's own place, kept when the first opened";
    EXPECT_DOUBLE_EQ(timeline->view().zoom, 2);
    EXPECT_EQ(f.window->size(), QSize(760, 540));
}

} // namespace
} // namespace velvane
