// The recut dialog in the real window: a shift across cues asks first and moves every cue, a shift of
// the open cue is one undo step, a shift of 0 only reminds; respotting shows its difference (a name given
// twice is left alone) and applies what the composer approves; a change list conforms every cue; kept
// versions are named and restored. Each flow compares the project text before and after.
#include "shell_fixture.h"
#include "ui/layers.h"
#include "ui/panels/recut_panel.h"
#include "ui/panels/recut_rules.h"
#include "ui/timecode_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace velvane {
namespace {

// Runs four rounds of event handling with 5 ms waits between them, because handling one event can
// post others or start short timers. Expectations on widgets and toasts come after this call, once
// the queued refreshes have had a chance to run.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

// Collects the text of the labels under w that are not hidden relative to it, so it works whether
// or not w itself is on screen. Rich text, or text holding a <b> tag, is flattened to plain words,
// which lets the tests compare without markup. A label with other tags and no rich format set
// comes back raw.
QStringList textsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w))
            out << (l->textFormat() == Qt::RichText || l->text().contains("<b>")
                        ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                        : l->text());
    return out;
}

// Returns the timecode of the first hit with this label in the cue at the zero-based index, which
// is not range-checked. A missing label throws, and the tests below use that with EXPECT_THROW to
// prove a hit is gone.
Timecode tcOf(const CueStore& store, int cue, const std::string& label) {
    for (const HitPoint& h : store.cues()[static_cast<std::size_t>(cue)].hits)
        if (h.label == label) return h.tc;
    throw std::logic_error("no hit " + label);
}

// Two cues: the first at 01:00:00:00 with a door at 4 s and a glass at 20 s, the second at 01:02:00:00
// with a sting at 01:02:05:00; the first is open.
struct RecutWindow : ShellFixture {
    // Stays null until the constructor's last line; the window owns the panel.
    RecutPanel* recut = nullptr;
    // The order of the store calls matters: a hit goes into the open cue, so the second cue is
    // added before its start and its sting are set, and the first is reopened before the window is
    // shown.
    RecutWindow() {
        store.addHit(Timecode{1, 0, 4, 0}, "door");
        store.addHit(Timecode{1, 0, 20, 0}, "glass");
        store.addCue();
        store.setStartTC(Timecode{1, 2, 0, 0});
        store.addHit(Timecode{1, 2, 5, 0}, "sting");
        store.switchCue(0);
        window->resize(1400, 1000);
        window->show();
        settle();
        recut = window->recut();
    }
    void open() {
        window->openLayer(ShellLayer::Recut);
        settle();
    }
    // Types an edit point as a user would: selecting everything first makes the keys replace the
    // old timecode, and Return commits the entry before the panel is read again.
    void setEditPoint(const QString& tc) {
        TimecodeInput* field = recut->fields().editTC;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, tc);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
};

// Checks the wording functions directly on hand-built cues, with no window, so a failure here
// points at the phrasing rather than at the dialog.
TEST(RecutRules, PhrasesThePreviewTheQuestionAndTheDifference) {
    Cue a = defaultCue();
    a.hits = {makeHit("1", Timecode{1, 0, 4, 0}, "door"), makeHit("2", Timecode{1, 0, 20, 0}, "glass")};
    Cue b = defaultCue();
    b.startTC = Timecode{1, 2, 0, 0};
    b.hits = {makeHit("3", Timecode{1, 2, 5, 0}, "sting")};
    // The door at 4 s lies before the edit point at 10 s, so only the glass at 20 s is counted.
    EXPECT_EQ(shiftPreview({&a}, Timecode{1, 0, 10, 0}, RateKey::R24).text,
              "1 sync point on or after 01:00:10:00 will move");
    // The second cue starts after the edit point, so it adds its sting to the count and is also
    // reported as sliding whole.
    EXPECT_EQ(shiftPreview({&a, &b}, Timecode{1, 0, 10, 0}, RateKey::R24).text,
              "2 sync points on or after 01:00:10:00 will move · 1 cue slides whole (timing intact, nothing to "
              "re-solve)");
    EXPECT_EQ(shiftAcrossQuestion(2, 2, -2, RateKey::R24, false),
              "Shift 2 sync points across 2 cues by -2 frames?\n\nThis moves sync points in every cue, and undo "
              "only covers this one. Your last save is kept as a backup you can reopen.");
    // The last argument adds the paragraph about differing rates. It turns the frames into picture
    // time: 12 frames at 23.976 fps last about half a second.
    EXPECT_EQ(shiftAcrossQuestion(2, 2, 12, RateKey::R23_976, true),
              "Shift 2 sync points across 2 cues by +12 frames?\n\nThe frames are this cue's, at 23.976 fps "
              "(+0.500 s of picture); cues at other rates move by the same picture time, to the nearest frame.\n\n"
              "This moves sync points in every cue, and undo only covers this one. Your last save is kept as a "
              "backup you can reopen.");
    EXPECT_EQ(keptVersionName("  Director's Cut v3 ", 0), "Director's Cut v3");
    // A blank name falls back to a numbered one, counting from one: two versions already kept
    // gives (3).
    EXPECT_EQ(keptVersionName(" ", 2), "before recut (3)");
    const std::vector<SpottedHit> added = {{Timecode{1, 0, 1, 0}, "a"},
                                           {Timecode{1, 0, 2, 0}, ""},
                                           {Timecode{1, 0, 3, 0}, "c"},
                                           {Timecode{1, 0, 4, 0}, "d"}};
    // A hit without a name is shown by its timecode, and the list stops after three entries with
    // an ellipsis, although the count still covers all four.
    EXPECT_EQ(respotAddText(added, RateKey::R24), "Add 4 new sync points (a, 01:00:02:00, c…)");
    EXPECT_EQ(respotRemoveText({MissingHit{"1", "old cut", Timecode{1, 0, 1, 0}}}, RateKey::R24),
              "Remove 1 sync point not in the new list (old cut)");
    // The counts are moved, added and removed, in that order; the zero in the middle is left out
    // of the sentence.
    EXPECT_EQ(respotNotice({2, 0, 1}), "Respotted: 2 moved, 1 removed. Check the landings");
    EXPECT_EQ(changeListSummary({{1, 1.25, "a"}, {2, -0.5, "b"}}), "2 matched events · shifts +1.25s, -0.50s");
    EXPECT_EQ(conformNotice(1), "Conformed to the change list: 1 sync point moved across all cues");
}

TEST(Recut, ShiftAcrossCuesAsksFirstAndAShiftOfTheOpenCueIsOneUndoStep) {
    RecutWindow w;
    w.open();
    ASSERT_TRUE(w.window->isLayerOpen(ShellLayer::Recut));
    EXPECT_TRUE(textsOf(w.recut).contains("✂ The picture changed"));
    // The reference is kept across closing and reopening the dialog, so the second half of the
    // test reads the same widgets again.
    const auto& f = w.recut->fields();
    EXPECT_EQ(f.editTC->text(), "01:00:00:00") << "the edit point starts at the cue's start";
    EXPECT_TRUE(f.allCues->isChecked());
    EXPECT_EQ(f.allCues->text(),
              "Apply across all 2 cues (a recut shifts the whole picture, so every cue moves together)");

    // Nothing to shift by: a reminder, and the dialog stays.
    w.setEditPoint("01:00:10:00");
    EXPECT_EQ(f.preview->text(), "2 sync points on or after 01:00:10:00 will move · 1 cue slides whole (timing "
                                 "intact, nothing to re-solve)");
    w.recut->shift();
    settle();
    EXPECT_EQ(w.window->toastText(), "Set how many frames the picture moved (±)");
    EXPECT_TRUE(w.window->isLayerOpen(ShellLayer::Recut));

    // Across both cues: asked first; declining changes nothing.
    f.delta->setValue(3);
    // Taken after the delta is set, so the comparison covers only what the declined shift does to
    // the project.
    const std::string before = w.store.serialize();
    // This is the reply the fixture gives when the panel asks; the text of each question is
    // appended to w.questions.
    w.answer = false;
    w.recut->shift();
    settle();
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.questions[0], "Shift 2 sync points across 2 cues by +3 frames?\n\nThis moves sync points in every "
                              "cue, and undo only covers this one. Your last save is kept as a backup you can "
                              "reopen.");
    EXPECT_EQ(w.store.serialize(), before);
    EXPECT_TRUE(w.window->isLayerOpen(ShellLayer::Recut));
    w.answer = true;
    w.recut->shift();
    settle();
    EXPECT_FALSE(w.window->isLayerOpen(ShellLayer::Recut));
    EXPECT_EQ(tcOf(w.store, 0, "door"), (Timecode{1, 0, 4, 0})) << "before the edit point";
    EXPECT_EQ(tcOf(w.store, 0, "glass"), (Timecode{1, 0, 20, 3}));
    EXPECT_EQ(tcOf(w.store, 1, "sting"), (Timecode{1, 2, 5, 3}));
    EXPECT_EQ(w.store.cues()[1].startTC, (Timecode{1, 2, 0, 3})) << "the later cue slides whole";
    EXPECT_TRUE(w.window->toastText().startsWith("Recut applied: 2 sync points in 2 cues moved +3 frames"));
    EXPECT_FALSE(w.store.canUndo()) << "as the question warned, a project-wide shift leaves no history";

    // The open cue alone: one step, which undo takes back to the text it had.
    w.open();
    EXPECT_EQ(f.delta->value(), 0) << "each opening starts afresh";
    f.allCues->setChecked(false);
    // At 2 s the edit point is before both the door and the glass, so this time both move.
    w.setEditPoint("01:00:02:00");
    f.delta->setValue(-2);
    const std::string beforeOne = w.store.serialize();
    // The earlier questions are still in the list, so the test compares its size rather than
    // expecting it to be empty.
    const std::size_t asked = w.questions.size();
    w.recut->shift();
    settle();
    EXPECT_EQ(w.questions.size(), asked) << "one cue: no question";
    // 01:00:04:00 less 2 frames borrows a second: at 24 fps 4 s is frame 96, and frame 94 is 3 s
    // and 22 frames.
    EXPECT_EQ(tcOf(w.store, 0, "door"), (Timecode{1, 0, 3, 22}));
    // The toast writes a true minus sign, while the question built by shiftAcrossQuestion uses a
    // plain hyphen; the two strings are not interchangeable.
    EXPECT_EQ(w.window->toastText().toStdString(), "2 sync points moved −2 frames. Check their landings");
    w.store.undo();
    EXPECT_EQ(w.store.serialize(), beforeOne);
}

TEST(Recut, RespotShowsTheDifferenceAndAppliesWhatIsApproved) {
    RecutWindow w;
    // Absent from the list pasted below, this hit gives the comparison something to offer for
    // removal.
    w.store.addHit(Timecode{1, 0, 30, 0}, "old cut");
    w.open();
    const auto& f = w.recut->fields();
    f.respotText->setPlainText("nothing timed here");
    settle();
    EXPECT_EQ(w.recut->respotMessage(), "No timecodes found at 24 fps.");
    EXPECT_FALSE(f.applyRespot->isVisibleTo(w.recut));

    // One line for each outcome: the door is a second later, the glass is unchanged and "sting
    // two" is new. The second cue's "sting" is not in the list either, yet is not reported missing
    // below, because only the open cue is compared.
    f.respotText->setPlainText("01:00:05:00 door\n01:00:20:00 glass\n01:00:40:00 sting two\n");
    settle();
    EXPECT_TRUE(w.recut->respotMessage().isEmpty());
    const QStringList lines = textsOf(f.respotDiff);
    EXPECT_TRUE(lines.contains("Moved"));
    EXPECT_TRUE(lines.contains("door 01:00:04:00 → 01:00:05:00 (+24f)")) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.contains("1 unchanged"));
    EXPECT_EQ(f.addNew->text(), "Add 1 new sync point (sting two)");
    EXPECT_TRUE(f.addNew->isChecked());
    EXPECT_EQ(f.removeMissing->text(), "Remove 1 sync point not in the new list (old cut)");
    // Adding is ticked from the start but removing is not, so existing hits are deleted only when
    // the composer asks for it.
    EXPECT_FALSE(f.removeMissing->isChecked());

    f.removeMissing->setChecked(true);
    const std::string before = w.store.serialize();
    f.applyRespot->click();
    settle();
    // Without this check the undo comparison below would prove little, since it would also hold if
    // applying had changed nothing.
    EXPECT_NE(w.store.serialize(), before);
    EXPECT_EQ(w.window->toastText(), "Respotted: 1 moved, 1 added, 1 removed. Check the landings");
    EXPECT_EQ(tcOf(w.store, 0, "door"), (Timecode{1, 0, 5, 0}));
    EXPECT_EQ(tcOf(w.store, 0, "sting two"), (Timecode{1, 0, 40, 0}));
    EXPECT_THROW((void)tcOf(w.store, 0, "old cut"), std::logic_error);
    w.store.undo();
    EXPECT_EQ(w.store.serialize(), before) << "one step";

    // A name given twice is left alone and listed.
    w.open();
    // With two times for one name there is no telling which one the existing door should take, so
    // the name is reported instead of matched.
    f.respotText->setPlainText("01:00:06:00 door\n01:00:07:00 door\n");
    settle();
    EXPECT_TRUE(textsOf(f.respotDiff).contains("Left alone (name appears more than once): door"));
}

TEST(Recut, AChangeListConformsEveryCueAndVersionsAreKeptAndRestored) {
    RecutWindow w;
    w.open();
    const auto& f = w.recut->fields();
    EXPECT_FALSE(f.restore->isVisible()) << "nothing kept yet";
    w.recut->keepVersion();
    f.versionName->setText("  Director's Cut v3 ");
    w.recut->keepVersion();
    // The name field is not touched before this call, so the fallback name expected for the third
    // version shows that keeping one clears the field. Its number counts every kept version, named
    // ones included.
    w.recut->keepVersion();
    settle();
    ASSERT_EQ(w.store.versions().size(), 3u);
    EXPECT_EQ(w.store.versions()[0].name, "before recut (1)");
    EXPECT_EQ(w.store.versions()[1].name, "Director's Cut v3");
    EXPECT_EQ(w.store.versions()[2].name, "before recut (3)");
    EXPECT_TRUE(f.restore->isVisible());
    EXPECT_EQ(f.restore->itemText(0), "restore…");

    // Old and new lists: the region after the second event moved a second later.
    f.oldList->setPlainText("01:00:00:00 head\n01:00:10:00 reel cut\n");
    f.newList->setPlainText("01:00:00:00 head\n01:00:11:00 reel cut\n");
    settle();
    EXPECT_EQ(f.changeSummary->text(), "2 matched events · shifts +0.00s, +1.00s");
    const std::string before = w.store.serialize();
    f.conform->click();
    settle();
    EXPECT_EQ(tcOf(w.store, 0, "door"), (Timecode{1, 0, 4, 0}));
    EXPECT_EQ(tcOf(w.store, 0, "glass"), (Timecode{1, 0, 21, 0}));
    EXPECT_EQ(tcOf(w.store, 1, "sting"), (Timecode{1, 2, 6, 0}));
    // Only hits whose time changed are counted, so the door is left out.
    EXPECT_EQ(w.window->toastText(), "Conformed to the change list: 2 sync points moved across all cues");
    w.store.undo();
    EXPECT_EQ(w.store.serialize(), before) << "undo takes every cue back";

    // Restoring asks first; declining keeps the state.
    w.store.addHit(Timecode{1, 0, 50, 0}, "late");
    w.open();
    const std::string withLate = w.store.serialize();
    w.answer = false;
    // The index is the position in versions(), counted from zero, so 1 is the named version. It is
    // not the row in the picker, whose row 0 is the prompt.
    w.recut->restoreVersion(1);
    EXPECT_EQ(w.questions.back(), "Restore “Director's Cut v3”? The current state stays one undo away.");
    EXPECT_EQ(w.store.serialize(), withLate);
    w.answer = true;
    w.recut->restoreVersion(1);
    settle();
    EXPECT_FALSE(w.window->isLayerOpen(ShellLayer::Recut));
    EXPECT_THROW((void)tcOf(w.store, 0, "late"), std::logic_error);
    // The picker is back on its prompt after a restore rather than resting on a version.
    EXPECT_EQ(f.restore->currentText(), "restore…");
}

} // namespace
} // namespace velvane
