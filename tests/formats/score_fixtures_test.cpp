// The same score read from MuseScore's own file and from MuseScore's MusicXML export must give the same
// scaffold: that is what lets the composer save in either format.
#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"

#include "bar_starts.h"
#include "fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace velvane {
namespace {

struct Pair {
    ImportedStructure native;
    ImportedStructure exported;
};

Pair readBoth(const std::string& stem) {
    const ImportResult native = parseMsczStructure(testing::fixtureBytes("scores/" + stem + ".mscz"));
    const ImportResult exported = parseMusicXmlStructure(testing::fixtureText("scores/" + stem + ".musicxml"));
    EXPECT_TRUE(native.ok()) << native.error;
    EXPECT_TRUE(exported.ok()) << exported.error;
    if (!native.ok() || !exported.ok()) return {};
    return {*native.data, *exported.data};
}

struct Fixture {
    const char* stem;
    // MuseScore's own file writes tempos as quarters per second to six significant digits (2.13333),
    // the MusicXML export as rounded per-minute values (128), so marks like 128 differ by up to 3e-4.
    double tempoTolerance;
    double secondsTolerance; // what that tempo rounding adds up to by the last bar; well under a frame
    // A piano is one MusicXML part holding two staves but two MuseScore staves: staff indices and the
    // order of notes differ, so such scores compare their notes as sorted sets without staves.
    bool partsHoldSeveralStaves;
};

using NoteKey = std::tuple<int, long long, long long, int>; // bar, off and length in 1e-6 beats, pitch

std::vector<NoteKey> sortedKeys(const std::vector<ScoreNote>& notes) {
    std::vector<NoteKey> keys;
    for (const ScoreNote& n : notes)
        keys.emplace_back(n.bar, std::llround(n.offBeats * 1e6), std::llround(n.durBeats * 1e6), n.midi);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(ScoreFixtures, MsczAndMusicXmlAgree) {
    // Reunion holds an 8va line: both readers give the pitch it sounds.
    const Fixture fixtures[] = {{"sync_cues", 1e-6, 1e-9, false},     {"compound", 1e-6, 1e-9, false},
                                {"pickup_dotted", 1e-6, 1e-9, false}, {"composite_meter", 1e-6, 1e-9, false},
                                {"tempo_in_bar", 1e-6, 1e-9, false},  {"Reunion", 1e-3, 1e-3, true},
                                {"hidden_rit", 1e-3, 1e-3, false},    {"hidden_rit_shown_end", 1e-3, 1e-3, false}};
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.stem);
        const Pair p = readBoth(f.stem);
        EXPECT_EQ(p.native.timeSignatures, p.exported.timeSignatures);
        EXPECT_EQ(p.native.beatUnit, p.exported.beatUnit);
        EXPECT_EQ(p.native.measureCount, p.exported.measureCount);
        EXPECT_EQ(p.native.marks, p.exported.marks);
        EXPECT_EQ(p.native.fermataBars, p.exported.fermataBars);
        ASSERT_EQ(p.native.tempoEvents.size(), p.exported.tempoEvents.size());
        for (std::size_t i = 0; i < p.native.tempoEvents.size(); ++i) {
            EXPECT_EQ(p.native.tempoEvents[i].startBar, p.exported.tempoEvents[i].startBar);
            EXPECT_NEAR(p.native.tempoEvents[i].tempo, p.exported.tempoEvents[i].tempo, f.tempoTolerance);
        }
        ASSERT_EQ(p.native.notes.size(), p.exported.notes.size());
        EXPECT_EQ(sortedKeys(p.native.notes), sortedKeys(p.exported.notes));
        const std::vector<double> nativeStarts = testing::barStartSeconds(p.native, p.native.measureCount);
        const std::vector<double> exportedStarts = testing::barStartSeconds(p.exported, p.native.measureCount);
        for (std::size_t i = 0; i < nativeStarts.size(); ++i) {
            SCOPED_TRACE("bar " + std::to_string(i + 1));
            EXPECT_NEAR(nativeStarts[i], exportedStarts[i], f.secondsTolerance);
        }
        if (f.partsHoldSeveralStaves) continue;
        // Notes agree one for one; only MusicXML carries the spelling.
        for (std::size_t i = 0; i < p.native.notes.size(); ++i) {
            const ScoreNote& a = p.native.notes[i];
            const ScoreNote& b = p.exported.notes[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(a.staff, b.staff);
            EXPECT_EQ(a.bar, b.bar);
            EXPECT_NEAR(a.offBeats, b.offBeats, 1e-6);
            EXPECT_NEAR(a.durBeats, b.durBeats, 1e-6);
            EXPECT_EQ(a.midi, b.midi);
            EXPECT_EQ(a.staffName, b.staffName);
            EXPECT_FALSE(a.step.has_value());
            EXPECT_TRUE(b.step.has_value());
        }
    }
}

TEST(ScoreFixtures, HandWrittenScoreReadsAsWritten) {
    const Pair p = readBoth("sync_cues");
    const std::vector<TimeSignature> meters{{1, 4, 4}, {1, 1, 4}, {2, 4, 4}, {6, 3, 4}};
    EXPECT_EQ(p.native.timeSignatures, meters);
    ASSERT_EQ(p.native.tempoEvents.size(), 2u);
    EXPECT_NEAR(p.native.tempoEvents[0].tempo, 90, 1e-9);
    EXPECT_EQ(p.native.tempoEvents[1].startBar, 4);
    EXPECT_NEAR(p.native.tempoEvents[1].tempo, 120, 1e-9);
    EXPECT_EQ(p.native.marks, (std::vector<ScoreMark>{{3, "A"}, {6, "B"}}));
    EXPECT_EQ(p.native.fermataBars, std::vector<int>{5});
    EXPECT_EQ(p.native.measureCount, 7);
    // Bar 2's tie joins into one whole-bar note; the tie from bar 4 into bar 5 stays two notes; the grace
    // note in bar 6 gives nothing; the chord gives three notes at one onset.
    int barTwoC = 0, barsFourFiveE = 0, chordAtThree = 0, barSix = 0;
    for (const ScoreNote& n : p.native.notes) {
        if (n.staff != 0) continue;
        if (n.bar == 2 && n.midi == 72) {
            ++barTwoC;
            EXPECT_EQ(n.durBeats, 4);
        }
        if ((n.bar == 4 || n.bar == 5) && n.midi == 76) ++barsFourFiveE;
        if (n.bar == 3 && n.offBeats == 2) ++chordAtThree;
        if (n.bar == 6) {
            ++barSix;
            EXPECT_EQ(n.durBeats, 3);
        }
    }
    EXPECT_EQ(barTwoC, 1);
    EXPECT_EQ(barsFourFiveE, 2);
    EXPECT_EQ(chordAtThree, 3);
    EXPECT_EQ(barSix, 1);
    EXPECT_EQ(p.exported.notes.front().staffName, std::optional<std::string>("Flute"));
    EXPECT_EQ(p.exported.notes.back().staffName, std::optional<std::string>("Violoncello"));
}

TEST(ScoreFixtures, CompoundMeterCountsInEighths) {
    const Pair p = readBoth("compound");
    EXPECT_EQ(p.exported.beatUnit, 8);
    ASSERT_EQ(p.exported.tempoEvents.size(), 2u);
    EXPECT_NEAR(p.exported.tempoEvents[0].tempo, 240, 1e-9); // dotted quarter 80 = 240 eighths
    EXPECT_NEAR(p.exported.tempoEvents[1].tempo, 300, 1e-9);
    EXPECT_EQ(p.exported.marks, (std::vector<ScoreMark>{{3, "Intro"}}));
}

// Hand-worked from the written scores: both files of each pair must start every bar there.
TEST(ScoreFixtures, PairsStartEveryBarWhereTheScorePlays) {
    struct Case {
        const char* stem;
        std::vector<double> starts;
        double tolerance = 1e-9; // MuseScore stores tempos to six decimals of quarters per second
    };
    const double q96 = 60.0 / 96, q132 = 60.0 / 132; // seconds per quarter
    const Case cases[] = {
        // A dotted-quarter pickup, two 4/4 bars, a last bar of two and a half quarters.
        {"pickup_dotted", {0, 1.5 * q96, 5.5 * q96, 9.5 * q96, 12 * q96}},
        // Two bars of 3+2/8, two of 2+2+3/8.
        {"composite_meter", {0, 2.5 * q132, 5 * q132, 8.5 * q132, 12 * q132}},
        // ♩=60, then ♩=120 from beat 3 of bar 2: bar 2 lasts 2 s + 1 s.
        {"tempo_in_bar", {0, 4, 7, 9}},
        // ♩=120, then a "rit." played by hidden marks ♩=100, 80, 60, 50 on bar 2's beats: 0.6 + 0.75 + 1 + 1.2 s,
        // and ♩=50 after it; the second file also shows "♩ = 50" in bar 3.
        {"hidden_rit", {0, 2, 5.55, 10.35, 15.15}, 1e-4},
        {"hidden_rit_shown_end", {0, 2, 5.55, 10.35, 15.15}, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const Pair p = readBoth(c.stem);
        for (const ImportedStructure* s : {&p.native, &p.exported}) {
            ASSERT_EQ(s->measureCount + 1, int(c.starts.size()));
            const std::vector<double> starts = testing::barStartSeconds(*s, s->measureCount);
            for (std::size_t i = 0; i < starts.size(); ++i) {
                SCOPED_TRACE("bar " + std::to_string(i + 1));
                EXPECT_NEAR(starts[i], c.starts[i], c.tolerance);
            }
        }
    }
    const Pair pickup = readBoth("pickup_dotted");
    const std::vector<TimeSignature> meters{{1, 4, 4}, {1, 3, 8}, {2, 4, 4}, {4, 5, 8}};
    EXPECT_EQ(pickup.native.timeSignatures, meters);
    const Pair composite = readBoth("composite_meter");
    EXPECT_EQ(composite.exported.timeSignatures, (std::vector<TimeSignature>{{1, 5, 8}, {3, 7, 8}}));
}

TEST(ScoreFixtures, DemoScoreReunion) {
    const Pair p = readBoth("Reunion");
    EXPECT_EQ(p.native.measureCount, 23);
    // Its first bar is a two-beat pickup (len="2/4"), then 4/4 returns.
    ASSERT_GE(p.native.timeSignatures.size(), 3u);
    EXPECT_EQ(p.native.timeSignatures[1], (TimeSignature{1, 2, 4}));
    EXPECT_EQ(p.native.timeSignatures[2], (TimeSignature{2, 4, 4}));
    EXPECT_EQ(p.native.fermataBars, (std::vector<int>{22, 23}));
    EXPECT_GT(p.native.notes.size(), 300u);
}

} // namespace
} // namespace velvane
