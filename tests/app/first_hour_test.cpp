// The composer's first hour in the real shell, every count and verdict read from what the window shows:
// three cues at 23.976, 25 and 29.97 drop-frame; a pasted list with two bad lines and two duplicates; an
// editor's marker list; two stretches solved left to right and the first again; the score template out and
// back in; a change-list conform; a cue deleted.
#include "app/work_row.h"
#include "formats/conform.h"
#include "formats/musicxml_reader.h"
#include "model/score_sync.h"
#include "shell_fixture.h"
#include "tests/formats/fixture_files.h"
#include "timing-core/export_musicxml.h"
#include "timing-core/suggest.h"
#include "ui/panels/cue_setup.h"
#include "ui/panels/hit_list.h"
#include "ui/panels/hit_row.h"
#include "ui/panels/segment_inspector_rules.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// What each row of the hit list says of its hit, by label.
std::map<std::string, std::string> verdictsShown(HitList& list) {
    std::map<std::string, std::string> out;
    for (const HitRowModel& m : list.models())
        if (HitRow* row = list.row(m.id))
            out[row->labelField()->text().toStdString()] = row->closeness()->text().toStdString();
    return out;
}

// Solves the stretch that ends at this hit with the stretch finder's first suggestion.
std::optional<std::string> solveTo(CueStore& store, const std::string& hitId, std::size_t option = 0) {
    store.selectHit(hitId);
    const std::optional<Segment> seg = store.selectedSegment();
    if (!seg) return "no stretch";
    const SegmentTarget target{seg->fromBar, seg->fromSec,
                               seg->toSec - store.holdSecondsBetween(seg->fromSec, seg->toSec)};
    const std::vector<Suggestion> list = suggestSegment(store.cue(), target, SuggestOptions{});
    if (list.size() <= option) return "no suggestion";
    return store.applySegment(applyOptionsOf(*seg, list[option]));
}

TEST(FirstHour, EveryCountAndVerdictReadsTrueFromTheWindow) {
    ShellFixture f;
    f.window->resize(1400, 1100);
    f.window->show();
    CueStore& store = f.store;
    HitList& list = *f.window->workRow().hitList();

    // Three cues at three rates.
    store.setRate(RateKey::R23_976);
    store.addCue();
    store.setRate(RateKey::R25);
    store.setStartTC(Timecode{1, 2, 0, 0});
    store.addCue();
    store.setRate(RateKey::R29_97df);
    store.setStartTC(Timecode{1, 4, 0, 2});
    store.switchCue(0);
    settle();

    // A pasted list: two lines not read, one line twice, one hit the cue already has.
    store.addHit(Timecode{1, 0, 2, 0}, "door");
    f.pick = "Skip them";
    list.addList("01:00:02:00 door\n01:00:05:00 glass\n01:00:05:00 glass\n01:00:07:30 car\nnotes from the "
                 "spotting session\n01:00:10:12 impact\n",
                 "the pasted list");
    settle();
    EXPECT_EQ(f.window->toastText().toStdString(), "Added 2 of 6 lines · 2 not read · 2 already there, skipped (show)");
    f.window->openReadReport();
    EXPECT_EQ(f.window->readReportText().toStdString(), "line 4: frame 30 is past 23 at 23.976 · 01:00:07:30 car\n"
                                                        "line 5: no timecode · notes from the spotting session\n"
                                                        "01:00:02:00 door: already in the cue, skipped\n"
                                                        "01:00:05:00 glass: already in the cue, skipped");
    QTest::keyClick(f.window->view(), Qt::Key_Escape);
    EXPECT_EQ(list.models().size(), 3u);

    // An editor's marker list whose label column is "Marker Name".
    list.addList("Marker Name,Record In,Duration,Color\nbang,01:00:14:00,00:00:00:01,Red\n", "markers.csv");
    settle();
    EXPECT_EQ(f.window->toastText().toStdString(), "Added 1 sync point from markers.csv");
    EXPECT_EQ(verdictsShown(list).count("bang"), 1u);

    // Two stretches solved left to right, then the first again with another option: every pin holds or
    // the edit is refused with its reason, never a pin moved in silence.
    const std::string glass = store.cue().hits[1].id;
    const std::string impact = store.cue().hits[2].id;
    ASSERT_EQ(solveTo(store, glass), std::nullopt);
    ASSERT_EQ(solveTo(store, impact), std::nullopt);
    settle();
    EXPECT_EQ(verdictsShown(list)["glass"], "spot-on");
    EXPECT_EQ(verdictsShown(list)["impact"], "spot-on");
    const std::optional<std::string> again = solveTo(store, glass, 3);
    settle();
    if (again) {
        EXPECT_EQ(again->rfind("Not applied: “impact”, pinned to bar ", 0), 0u) << *again;
    }
    EXPECT_EQ(verdictsShown(list)["impact"], "spot-on") << "the pin holds either way";

    // The score template out and back in changes nothing the composer reads.
    const std::map<std::string, std::string> before = verdictsShown(list);
    std::vector<std::optional<HitLock>> pins;
    for (const HitPoint& h : store.cue().hits) pins.push_back(h.lock);
    const std::string xml = exportMusicXml(store.cue());
    const ImportResult score = parseMusicXmlStructure(xml);
    ASSERT_TRUE(score.ok()) << score.error;
    (void)takeScoreIn(store, "template.musicxml", *score.data, xml);
    settle();
    EXPECT_EQ(verdictsShown(list), before);
    for (std::size_t i = 0; i < pins.size(); ++i) EXPECT_EQ(store.cue().hits[i].lock, pins[i]);

    // A change list that lengthens the picture by 12 frames before the second cue moves that cue whole.
    const double at = tcToSeconds(Timecode{1, 1, 0, 0}, RateKey::R25);
    const Timecode secondStart = store.cues()[1].startTC;
    (void)store.applyChangeList({ChangeShift{0, 0, "a"}, ChangeShift{at, 12 / 23.976, "b"}});
    EXPECT_NEAR(tcToSeconds(store.cues()[1].startTC, RateKey::R25) - tcToSeconds(secondStart, RateKey::R25),
                12 / 23.976, 0.5 / 25);

    // A cue deleted from the cue menu, once the composer says yes.
    CueSetup& setup = f.window->cueSetup();
    setup.openCueMenu();
    settle();
    QPushButton* remove = nullptr;
    for (QPushButton* b : setup.cueMenu()->findChildren<QPushButton*>())
        if (!b->isHidden() && b->text() == "✕" && !remove) remove = b;
    ASSERT_TRUE(remove);
    f.answer = true;
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_EQ(store.cues().size(), 2u);
    EXPECT_EQ(setup.switcher()->text().toStdString(), "≣ cue 1/2 ▾");

    // A score that opens with a pickup: the list numbers its bars as the score does.
    const std::string pickup = testing::fixtureText("scores/pickup_dotted.musicxml");
    const ImportResult read = parseMusicXmlStructure(pickup);
    ASSERT_TRUE(read.ok()) << read.error;
    (void)takeScoreIn(store, "pickup_dotted.musicxml", *read.data, pickup);
    store.addHit(store.tcAtSec(store.timeAtBar(3)), "downbeat of measure 2");
    settle();
    const std::string added = store.cue().hits.back().id;
    ASSERT_TRUE(list.row(added));
    EXPECT_EQ(list.row(added)->landsOn()->text().toStdString(), "bar 2");
}

} // namespace
} // namespace velvane
