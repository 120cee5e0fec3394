#include "model/score_sync.h"
#include "timing-core/verdict.h"

#include "fakes.h"
#include "formats/musicxml_reader.h"
#include "timing-core/export_musicxml.h"
#include "timing-core/export_sheets.h"
#include "timing-core/project_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velvane {
namespace {

using testing::StoreFixture;

// A score of one 4/4 meter and one tempo.
ImportedStructure scoreAt(double tempo) {
    ImportedStructure s;
    s.timeSignatures = {{1, 4, 4}};
    s.tempoEvents = {TempoEvent{1, std::nullopt, tempo, false, {}}};
    s.beatUnit = 4;
    s.measureCount = 8;
    return s;
}

TEST(ScoreSync, OnlyHitsWhoseLandingReadsDifferentlyHaveMoved) {
    // At 120 a bar lasts 2 s. "door" sits one frame after bar 2's downbeat: spot-on (within two frames).
    // "glass" sits five frames after bar 3's downbeat: 5 frames late.
    StoreFixture f;
    f.store.addHit(Timecode{1, 0, 2, 1}, "door");
    f.store.addHit(Timecode{1, 0, 4, 5}, "glass");
    struct Case {
        const char* name;
        double tempo;
        std::vector<std::string> moves;
        const char* notice;
    };
    // 4 beats in 2 s + 1 frame (24 fps) puts bar 2's downbeat on "door": it rounds to 0, still spot-on.
    const double doorOnTheBeat = 240 / (2 + 1.0 / 24);
    const Case cases[] = {
        {"rounding within tolerance",
         doorOnTheBeat,
         {"glass: 5 frames late \u2192 3 frames late"},
         "Read cue.musicxml: 8 bars \u00b7 sync points re-checked \u00b7 moved: glass: 5 frames late \u2192 3 frames "
         "late"},
        {"back to 120",
         120,
         {"glass: 3 frames late \u2192 5 frames late"},
         "Read cue.musicxml: 8 bars \u00b7 sync points re-checked \u00b7 moved: glass: 3 frames late \u2192 5 frames "
         "late"},
        {"the same again", 120, {}, "Read cue.musicxml: 8 bars \u00b7 sync points re-checked \u00b7 nothing moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreSyncResult r = takeScoreIn(f.store, "cue.musicxml", scoreAt(c.tempo), std::nullopt);
        EXPECT_EQ(r.moves, c.moves);
        EXPECT_EQ(r.notice, c.notice);
    }
}

// The skeleton carries every beat of a ramp and a hold as playback tempo; read back, it still says what the
// page shows (a mark where each ramp starts and ends), so a sync keeps the cue's ramps and holds exactly.
TEST(ScoreSync, OwnSkeletonOfTheFeatureCueReadsBackUnchanged) {
    std::ifstream in(VELVANE_SOURCE_DIR "/bench/fixtures/feature-cue.velvane", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ProjectRead read = deserializeProjectFile(text.str());
    ASSERT_TRUE(read.project);
    StoreFixture f;
    f.store.loadProject(std::move(read.project->cues), 0, std::string("feature-cue.velvane"));
    const Cue before = f.store.cue();
    const std::string xml = exportMusicXml(before);
    ASSERT_NE(xml.find("<words>&#8203;</words></direction-type><sound tempo="),
              std::string::npos); // the ramps are played

    const ImportResult score = parseMusicXmlStructure(xml);
    ASSERT_TRUE(score.ok()) << score.error;
    EXPECT_LE(score.data->tempoEvents.size(), before.tempo.events.size());
    const CueReport reportBefore = f.store.report();
    const ScoreSyncResult r = takeScoreIn(f.store, "skeleton.musicxml", *score.data, xml);
    EXPECT_EQ(r.moves, std::vector<std::string>{});
    EXPECT_NE(r.notice.find(" \u00b7 nothing moved"), std::string::npos) << r.notice;
    // Template out, template in: no pin added or moved, and every hit reads as it did.
    EXPECT_EQ(r.pins, std::vector<std::string>{});
    ASSERT_EQ(f.store.cue().hits.size(), before.hits.size());
    for (std::size_t i = 0; i < before.hits.size(); ++i) {
        EXPECT_EQ(f.store.cue().hits[i].lock, before.hits[i].lock) << before.hits[i].label;
        EXPECT_EQ(hitVerdict(f.store.report().reports[i]).phrase, hitVerdict(reportBefore.reports[i]).phrase)
            << before.hits[i].label;
    }
    // The fixture's last event is flagged as a ramp with nothing to ramp to, which plays as a constant; a
    // score cannot say it and the sync has never kept it, so it is compared as the constant it plays.
    std::vector<TempoEvent> expected = before.tempo.events;
    ASSERT_TRUE(expected.back().ramp);
    expected.back().ramp = false;
    EXPECT_EQ(f.store.cue().tempo.events, expected);
    EXPECT_EQ(f.store.cue().timeSignatures, before.timeSignatures);
    EXPECT_EQ(f.store.cue().holds, before.holds);
}

// A score opening with a pickup is numbered as the score numbers it (the pickup 0, its first full bar 1) on
// every surface, and its template goes out with the pickup as a pickup and reads back unchanged.
TEST(ScoreSync, APickupIsBarZeroEverywhereAndTheTemplateKeepsIt) {
    std::ifstream in(VELVANE_SOURCE_DIR "/tests/fixtures/scores/pickup_dotted.musicxml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const ImportResult score = parseMusicXmlStructure(text.str());
    ASSERT_TRUE(score.ok()) << score.error;
    StoreFixture f;
    takeScoreIn(f.store, "pickup_dotted.musicxml", *score.data, text.str());
    // A hit on the downbeat of the score's measure 2, the cue's third bar.
    f.store.addHit(f.store.tcAtSec(f.store.timeAtBar(3)), "door");
    EXPECT_EQ(f.store.displayBar(1), 0);
    EXPECT_EQ(f.store.displayBar(3), 2);
    EXPECT_EQ(f.store.actualBar(1), 2);

    const Cue before = f.store.cue();
    const std::string sheet = exportTimingSheetHtml(before);
    EXPECT_NE(sheet.find("<td>door</td><td>bar 2</td>"), std::string::npos) << "the hit lands on the score's bar 2";
    EXPECT_NE(sheet.find("<h2>Every downbeat</h2>"), std::string::npos);
    EXPECT_NE(sheet.find("<tr><td class=\"num\">0</td>", sheet.find("<h2>Every downbeat</h2>")), std::string::npos)
        << "the pickup's downbeat row reads bar 0";

    const std::string xml = exportMusicXml(before);
    const auto first = xml.find("<measure number=\"0\" implicit=\"yes\">");
    ASSERT_NE(first, std::string::npos) << "the pickup goes out as a pickup";
    const auto second = xml.find("<measure number=\"1\">");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(xml.substr(first, second - first).find("<beats>4</beats><beat-type>4</beat-type>"), std::string::npos)
        << "under its written meter";
    EXPECT_EQ(xml.substr(second, xml.find("</measure>", second) - second).find("<time>"), std::string::npos)
        << "the meter is not restated at the first full bar";
    const ImportResult back = parseMusicXmlStructure(xml);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(normalizeTimeSignatures(back.data->timeSignatures), normalizeTimeSignatures(before.timeSignatures));
    EXPECT_TRUE(pickupWrittenMeter(back.data->timeSignatures));
    const CueReport reportBefore = f.store.report();
    takeScoreIn(f.store, "template.musicxml", *back.data, xml);
    const CueReport reportAfter = f.store.report();
    ASSERT_EQ(reportAfter.grid.downbeats.size(), reportBefore.grid.downbeats.size());
    for (std::size_t i = 0; i < reportBefore.grid.downbeats.size(); ++i)
        EXPECT_NEAR(reportAfter.grid.downbeats[i].timeSec, reportBefore.grid.downbeats[i].timeSec, 1e-6) << i;
    EXPECT_EQ(f.store.displayBar(1), 0);
    EXPECT_EQ(hitVerdict(reportAfter.reports[0]).phrase, hitVerdict(reportBefore.reports[0]).phrase);
}

} // namespace
} // namespace velvane
