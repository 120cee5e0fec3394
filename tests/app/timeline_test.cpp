// The timeline in the real window: its menus, the hit editor, the music lane and the tempo curve, driven
// with the mouse and keys as a composer would, and checked by what the store and the drawing show.
#include "shell_fixture.h"
#include "ui/context_menu.h"
#include "ui/stage/stage.h"
#include "ui/theme.h"
#include "ui/timeline/bar_editor.h"
#include "ui/timeline/hit_editor.h"
#include "ui/timeline/scrub_timeline.h"
#include "ui/timeline/timeline_lanes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

// Each test builds its own window, changes the store or sends mouse and key events, and then
// checks the store, menu labels, toasts, widgets or grabbed pixels. Input reaches the timeline
// through pixel positions derived from seconds, while some menus are opened directly at an exact
// time. The event loop has to turn between an action and checks that depend on the interface, so
// this helper runs several short rounds of it, letting work queued by one round be handled in the
// next.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

// Dereferences the open menu, so one must be showing. Separators appear as empty strings and keep
// their place, which makes a position in this list the index that choose() takes.
std::vector<std::string> labels(const ContextMenu& menu) {
    std::vector<std::string> out;
    for (const CtxItem& item : menu.current()->items) out.push_back(item.label);
    return out;
}

// A label that is absent gives the list's size, one past the last item, rather than an error.
std::size_t indexOf(const ContextMenu& menu, const std::string& label) {
    const auto all = labels(menu);
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), label) - all.begin());
}

// The timeline pointer is borrowed from the fixture's window. The window is sized and shown first,
// so the positions computed by at() belong to the final layout.
struct Window {
    ShellFixture f;
    ScrubTimeline* timeline = nullptr;
    Window() {
        f.window->resize(1400, 1000);
        f.window->show();
        settle();
        timeline = f.window->stage().timeline();
    }
    // Seconds go through the timeline's own frame, and both coordinates are cut to whole pixels,
    // so a click can stand for a slightly earlier time than the one asked for.
    QPoint at(double seconds, double y) const {
        return {static_cast<int>(timeline->frame().xAt(seconds)), static_cast<int>(y)};
    }
};

TEST(TimelineWindow, TheBackgroundMenuLoopsAndShowsTheCurve) {
    Window w;
    ContextMenu& menu = w.f.window->contextMenu();
    QTest::mouseClick(w.timeline, Qt::RightButton, {}, w.at(3.0, tl::STAFF_Y + 40));
    settle();
    ASSERT_TRUE(menu.current());
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Add sync point here", "Play from here", "", "Loop from here",
                                                      "Loop to here", "", "Show the tempo curve"}));
    // Loop ends as the composer would expect them: without a loop, to here from 8 s before, never below 0.
    struct Case {
        double at;
        std::optional<LoopRegion> existing;
        const char* item;
        LoopRegion expected;
    };
    // At 3 s, eight seconds back would be -5, so the start is held at 0. At 10 s the old loop's
    // end of 4 lies before the new start, so the loop becomes one second long, 10 to 11.
    for (const Case& c :
         {Case{3, std::nullopt, "Loop to here", {0, 3}}, Case{0.5, std::nullopt, "Loop to here", {0, 0.5}},
          Case{10, LoopRegion{1, 4}, "Loop from here", {10, 11}}}) {
        SCOPED_TRACE(c.item);
        w.f.store.setLoopRegion(c.existing);
        // Opening the menu by time avoids pixel rounding, which the 1e-9 tolerance below would not
        // forgive.
        w.timeline->openBackgroundMenu(c.at, 100, 100);
        menu.choose(indexOf(menu, c.item));
        ASSERT_TRUE(w.f.store.loopRegion());
        EXPECT_NEAR(w.f.store.loopRegion()->start, c.expected.start, 1e-9);
        EXPECT_NEAR(w.f.store.loopRegion()->end, c.expected.end, 1e-9);
    }
    // The last case left a loop of 10 to 11 in the store, and that is what brings up the clear
    // item at index 5.
    w.timeline->openBackgroundMenu(5, 100, 100);
    EXPECT_EQ(labels(menu).at(5), "Clear the loop");
    menu.choose(indexOf(menu, "Show the tempo curve"));
    EXPECT_TRUE(w.f.store.prefs().tempoLane);

    // "Add sync point here" marks a hit at the snapped time under the pointer.
    w.timeline->openBackgroundMenu(6.0, 100, 100);
    menu.choose(0);
    ASSERT_EQ(w.f.store.report().reports.size(), 1u);
    EXPECT_NEAR(w.f.store.report().reports[0].relSeconds, 6.0, 1.0 / 24);
}

TEST(TimelineWindow, AHitsMenuAndEditorActOnThatHitInOneStepEach) {
    Window w;
    const std::string id = w.f.store.addHit(w.f.store.tcAtSec(8.0), "door");
    settle();
    ContextMenu& menu = w.f.window->contextMenu();
    QTest::mouseClick(w.timeline, Qt::RightButton, {}, w.at(8.0, tl::STAFF_Y));
    settle();
    ASSERT_TRUE(menu.current());
    // The right click selects the hit as well as opening its menu.
    EXPECT_EQ(w.f.store.selectedHitId(), id);
    const auto items = labels(menu);
    EXPECT_EQ(items.at(0), "Rehearse the approach");
    // Only the prefix is compared, because the bar number depends on the tempo map.
    EXPECT_EQ(items.at(2).rfind("Pin to bar ", 0), 0u) << items.at(2);
    EXPECT_EQ(items.back(), "Delete “door”");
    // The whole serialized state is kept, so the comparisons after each undo would also catch a
    // change outside the hit itself.
    const std::string before = w.f.store.serialize();
    menu.choose(items.size() - 1);
    settle();
    EXPECT_TRUE(w.f.store.cue().hits.empty());
    EXPECT_EQ(w.f.window->toastText().toStdString(), "Removed “door”. Undo brings it back");
    w.f.store.undo();
    EXPECT_EQ(w.f.store.serialize(), before);
    settle();

    // A click on its card opens the editor; a long rename typed there is one undo step.
    const double cardY = tl::CARD_TOP + 20;
    QTest::mouseClick(w.timeline, Qt::LeftButton, {}, w.at(8.0, cardY) + QPoint(30, 0));
    settle();
    HitEditor* editor = w.timeline->hitEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->heading(), "door");
    EXPECT_TRUE(w.timeline->rect().contains(editor->geometry()));
    // Taken once the editor is open, so only the focus changes that follow can alter it.
    const std::size_t depth = w.f.store.undoDepth();
    editor->noteField()->setFocus();
    editor->nameField()->setFocus();
    EXPECT_EQ(w.f.store.undoDepth(), depth) << "visiting the fields leaves no empty undo step";
    // With the old name selected, typing replaces "door" instead of adding to it.
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "door slams, then the long silence");
    settle();
    EXPECT_EQ(w.f.store.cue().hits[0].label, "door slams, then the long silence");
    EXPECT_EQ(editor->heading(), "door slams, then the long silence");
    // If each key were its own step, this single undo would remove just the final "e" and leave
    // "door slams, then the long silenc".
    w.f.store.undo();
    settle();
    EXPECT_EQ(w.f.store.cue().hits[0].label, "door") << "the whole rename is one step";
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(w.f.store.serialize(), before);
}

TEST(TimelineWindow, TheMusicLaneShowsTheTrackAndItsBadgeTogglesTheLock) {
    Window w;
    // All values are equal, so the wave has one height and a single column can stand for the rest.
    w.f.store.setMusicWave(WaveData{std::vector<float>(800, 0.8f), 40});
    settle();
    const LaneLayout lanes = laneLayout(w.f.store);
    EXPECT_EQ(w.timeline->height(), static_cast<int>(tl::LANES_TOP + 64 + 8)) << "the drawing grows by the lane";
    // The wave is drawn about the lane's centre line in the data colour.
    const QImage shot = w.timeline->grab().toImage();
    // The colour is judged by how far blue exceeds red, not by an exact value, so blending with
    // the background does not matter.
    const QColor wave = shot.pixelColor(w.at(10.0, lanes.musicMid() + 8));
    EXPECT_GT(wave.blue(), wave.red() + 60) << wave.name().toStdString();
    const QColor below = shot.pixelColor(w.at(10.0, lanes.musicMid() + lanes.musicAmp() + 6));
    EXPECT_LT(below.blue(), 60) << "nothing beyond the peaks: " << below.name().toStdString();

    // The lock must start on, or the unlocked state checked after the click would prove nothing.
    ASSERT_TRUE(w.f.store.cue().musicLocked);
    const QPoint badge(static_cast<int>(w.timeline->width() - tl::PAD - 20), static_cast<int>(lanes.musicTop + 2));
    QTest::mouseClick(w.timeline, Qt::LeftButton, {}, badge);
    settle();
    EXPECT_FALSE(w.f.store.cue().musicLocked);
    EXPECT_EQ(w.f.store.playheadSec(), 0) << "a press on the badge never scrubs";
}

TEST(TimelineWindow, ADoubleClickOnTheCurveSplitsItAndKeysStepThePlayhead) {
    Window w;
    w.f.store.setTempoLane(true);
    settle();
    const double at = w.f.store.timeAtBar(5);
    QTest::mouseDClick(w.timeline, Qt::LeftButton, {}, w.at(at + 0.2, 40));
    settle();
    bool split = false;
    // Looks for a node starting at bar 5 anywhere in the list, without relying on its position.
    for (const TempoEvent& e : w.f.store.cue().tempo.events) split = split || e.startBar == 5;
    EXPECT_TRUE(split);
    EXPECT_EQ(w.f.window->toastText().toStdString(), "Split the curve at bar 5. Drag the new node");
    // Again on the same bar: its node is there already, so its editor opens.
    QTest::mouseDClick(w.timeline, Qt::LeftButton, {}, w.at(at + 0.2, 40));
    settle();
    EXPECT_TRUE(w.timeline->barEditor()->isVisible());
    EXPECT_EQ(w.timeline->barEditor()->bar(), 5);
    QTest::keyClick(w.timeline->barEditor(), Qt::Key_Escape);
    settle();

    // With the timeline focused, the arrows step the playhead there and go no further.
    w.f.store.setScrubMode(ScrubMode::Bar);
    w.timeline->setFocus();
    QTest::keyClick(w.timeline, Qt::Key_Right);
    // From 0, one step right ends at bar 2. If the window handled the same key too, the playhead
    // would move twice and miss it.
    EXPECT_NEAR(w.f.store.playheadSec(), w.f.store.timeAtBar(2), 1e-3);
    QTest::keyClick(w.timeline, Qt::Key_Left);
    EXPECT_NEAR(w.f.store.playheadSec(), 0, 1e-3);
}

} // namespace
} // namespace velvane
