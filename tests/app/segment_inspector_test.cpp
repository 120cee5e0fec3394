// "Find the tempo" in the real window: what it says with nothing selected, the suggestions for a
// selected stretch with their live preview, cycling, applying (the next stretch is selected and the
// sync point lands), a pinned target, a region fit over three sync points, the manual tab, and the
// marking a composer copies, with its pivot when the meter family changes.
#include "app/work_row.h"
#include "shell_fixture.h"
#include "timing-core/tempo.h"
#include "ui/panels/segment_inspector.h"
#include "ui/panels/segment_inspector_rules.h"
#include "ui/panels/tools_panel.h"

#include <QApplication>
#include <QLabel>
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

QStringList labelsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    return out;
}

const HitReport& reportOf(const CueStore& store, const std::string& id) {
    for (const HitReport& r : store.report().reports)
        if (r.hitId == id) return r;
    throw std::logic_error("no report for " + id);
}

struct InspectorWindow : ShellFixture {
    SegmentInspector* inspector = nullptr;
    std::vector<std::string> copied;
    InspectorWindow() {
        window->resize(1320, 1100);
        window->show();
        inspector = window->workRow().tools()->inspector();
        settle();
    }
};

TEST(SegmentInspector, SuggestsPreviewsCyclesAndAppliesAStretch) {
    InspectorWindow w;
    EXPECT_TRUE(labelsOf(w.inspector)
                    .contains("Click a sync point on the timeline and Velvane will find a tempo & "
                              "time signature that catches it, then just pick the one you like."));
    const std::string door = w.store.addHit(Timecode{1, 0, 4, 7}, "door");
    const std::string glass = w.store.addHit(Timecode{1, 0, 9, 15}, "glass");
    w.store.selectHit(door);
    settle();
    EXPECT_EQ(w.window->workRow().tools()->tab(), ToolsTab::FindTempo);
    EXPECT_TRUE(labelsOf(w.inspector).contains("From start (bar 1) to door"));
    const auto& suggestions = w.inspector->suggestions();
    ASSERT_GE(suggestions.size(), 6u);
    EXPECT_TRUE(labelsOf(w.inspector).contains("option 1 of 6"));
    ASSERT_TRUE(w.store.previewCue()) << "the shown suggestion is previewed on the timeline";

    // "Show me another" walks the first six and wraps.
    for (int i = 0; i < 6; ++i) w.inspector->showAnother();
    EXPECT_EQ(w.inspector->shownIndex(), 0);
    w.inspector->showAnother();
    EXPECT_EQ(w.inspector->shownIndex(), 1);
    const Suggestion chosen = suggestions[1];

    const std::string before = w.store.serialize();
    w.inspector->useThis();
    settle();
    EXPECT_NE(w.store.serialize(), before);
    EXPECT_EQ(reportOf(w.store, door).target.bar, chosen.landsBar);
    EXPECT_EQ(reportOf(w.store, door).target.framesOff.rounded, chosen.framesOff);
    EXPECT_TRUE(w.window->toastText().startsWith(QString("Bars 1–%1: ").arg(chosen.landsBar)))
        << w.window->toastText().toStdString();
    EXPECT_TRUE(w.window->toastText().endsWith("· pinned ⌖"));
    ASSERT_TRUE(w.store.selectedSegmentIndex());
    EXPECT_EQ(*w.store.selectedSegmentIndex(), 1) << "the next stretch comes up";
    EXPECT_TRUE(labelsOf(w.inspector).contains("From door to glass"));

    // Applying on the last stretch clears the selection; leaving the panel drops the preview.
    w.inspector->useThis();
    settle();
    EXPECT_FALSE(w.store.selectedSegmentIndex());
    w.store.selectHit(glass);
    settle();
    w.window->workRow().tools()->showTab(ToolsTab::WriteIn);
    settle();
    EXPECT_FALSE(w.store.previewCue());
}

TEST(SegmentInspector, APinnedTargetOnlyGetsSuggestionsLandingOnItsBar) {
    InspectorWindow w;
    const std::string hit = w.store.addHit(Timecode{1, 0, 15, 0}, "impact");
    w.store.setHitLock(hit, HitLock{9, 1});
    w.store.selectHit(hit);
    settle();
    ASSERT_FALSE(w.inspector->suggestions().empty());
    for (const Suggestion& s : w.inspector->suggestions()) EXPECT_EQ(s.landsBar, 9);
    EXPECT_TRUE(labelsOf(w.inspector).contains("⌖ pinned to bar 9"));

    // A bar nothing sensible reaches: the pinned message names it.
    w.store.setHitLock(hit, HitLock{200, 1});
    settle();
    EXPECT_TRUE(w.inspector->suggestions().empty());
    EXPECT_TRUE(
        labelsOf(w.inspector)
            .contains("No sensible tempo lands this sync point at bar 200. Unpin it, or set the tempo yourself."));
}

TEST(SegmentInspector, ARegionFitLandsEverySelectedSyncPoint) {
    InspectorWindow w;
    // The first on bar 3's downbeat (the fit's anchor), then two more that a steady 3/4 at ♩=96 from there
    // would catch two and four bars later.
    std::vector<std::string> ids;
    for (double sec : {4.0, 7.75, 11.5}) { // at ♩=96 a 3/4 bar lasts 1.875 s
        const double frames = static_cast<double>(tcToFrames(Timecode{1, 0, 0, 0}, RateKey::R24)) + sec * 24;
        ids.push_back(w.store.addHit(framesToTC(frames, RateKey::R24)));
    }
    for (const std::string& id : ids) w.store.toggleHitSelection(id);
    settle();
    ASSERT_TRUE(w.store.regionTarget());
    EXPECT_EQ(w.store.regionTarget()->fromBar, 3);
    ASSERT_FALSE(w.inspector->regionFits().empty());
    EXPECT_TRUE(labelsOf(w.inspector).contains("Fit <b>3</b> sync points with one tempo"));
    EXPECT_TRUE(w.store.previewCue());
    ASSERT_TRUE(w.inspector->regionFits().front().allWithinTolerance);
    w.inspector->useThis();
    settle();
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(reportOf(w.store, id).target.framesOff.withinTolerance);
    }
}

TEST(SegmentInspector, TheManualTabAppliesTheTypedTempoAndMeter) {
    InspectorWindow w;
    const std::string hit = w.store.addHit(Timecode{1, 0, 6, 0}, "door");
    w.store.selectHit(hit);
    settle();
    w.inspector->setMode(InspectorMode::Manual);
    settle();
    EXPECT_TRUE(labelsOf(w.inspector).contains("Tempo ♩="));
    w.inspector->setManual(90, 3, 4);
    ASSERT_TRUE(w.store.previewCue());
    w.inspector->useThis();
    settle();
    const Cue& cue = w.store.cue();
    EXPECT_EQ(cue.timeSignatures.front().numerator, 3);
    EXPECT_NEAR(tempoAtBeat(w.store.tempoSegments(), 0.5), 90, 1e-9);
    EXPECT_FALSE(cue.hits.front().lock) << "a typed tempo names no bar to pin";
}

TEST(SegmentInspectorRules, MarkingsReadAsAComposerWritesThem) {
    Cue cue = defaultCue(); // 4/4 at ♩=120
    const TempoSegments tempo = compileTempo(cue.tempo, cue.timeSignatures, cue.beatUnit);
    Suggestion sixEight;
    sixEight.numerator = 6;
    sixEight.denominator = 8;
    sixEight.tempo = 360; // eighths: the dotted quarter keeps the quarter's 120
    Suggestion threeFour;
    threeFour.numerator = 3;
    threeFour.denominator = 4;
    threeFour.tempo = 104;
    Suggestion rit = threeFour;
    rit.endTempo = 88.44;
    struct Case {
        const Suggestion& s;
        std::string text;
    };
    for (const Case& c : {Case{sixEight, "6/8 · ♪ = 360 (pivot: ♩.=♩)"}, Case{threeFour, "3/4 · ♩ = 104"},
                          Case{rit, "3/4 · rit. ♩=104→88.4"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(markingText(cue, tempo, 3, c.s), c.text);
    }
}

} // namespace
} // namespace velvane
