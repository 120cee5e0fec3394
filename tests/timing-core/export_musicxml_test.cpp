#include "timing-core/export_musicxml.h"

#include "export_test_support.h"

#include "timing-core/bars.h"
#include "timing-core/tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace velvane {
namespace {

using testing::hitAtSeconds;
using testing::quarterCue;

long count(const std::string& text, const std::string& part) {
    long n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ExportMusicXml, PlainCueHasTenMeasures) {
    const std::string x = exportMusicXml(quarterCue(120, "A & B"));
    EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC "
                      "\"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n"
                      "<score-partwise version=\"4.0\">\n  <work><work-title>A &amp; B</work-title></work>\n",
                      0),
              0u);
    EXPECT_EQ(count(x, "<measure number="), 10);
    EXPECT_EQ(count(x, "<time>"), 1);
    EXPECT_EQ(count(x, "<metronome>"), 1);
    EXPECT_NE(x.find("    <measure number=\"1\">\n      <attributes>\n        <divisions>480</divisions>\n"
                     "        <key><fifths>0</fifths></key>\n        "
                     "<time><beats>4</beats><beat-type>4</beat-type></time>\n"
                     "        <clef><sign>G</sign><line>2</line></clef>\n      </attributes>\n"
                     "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                     "<per-minute>120</per-minute></metronome></direction-type><sound tempo=\"120\"/></direction>\n"
                     "      <note><rest measure=\"yes\"/><duration>1920</duration><voice>1</voice></note>\n"
                     "    </measure>\n"),
              std::string::npos);
    EXPECT_EQ(x.substr(x.size() - 28), "  </part>\n</score-partwise>\n");
}

// An applied stretch keeps 4/4 restated at its bars; the page states a meter only where it changes.
TEST(ExportMusicXml, ATimeSignatureOnlyWhereTheMeterChanges) {
    Cue cue = quarterCue(120);
    cue.timeSignatures = {{1, 4, 4}, {3, 4, 4}, {5, 3, 4}, {6, 3, 4}, {7, 4, 4}};
    const std::string x = exportMusicXml(cue);
    EXPECT_EQ(count(x, "<time>"), 3);
    EXPECT_NE(x.find("<measure number=\"5\">\n      <attributes>\n        <time><beats>3</beats>"), std::string::npos);
    EXPECT_NE(x.find("<measure number=\"7\">\n      <attributes>\n        <time><beats>4</beats>"), std::string::npos);
    for (const char* bar : {"3", "6"}) {
        const std::string measure = std::string("<measure number=\"") + bar + "\">\n";
        const auto at = x.find(measure);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(x.compare(at + measure.size(), 18, "      <attributes>"), 0) << "bar " << bar;
    }
}

TEST(ExportMusicXml, CompoundMeterPinsRampsAndHolds) {
    Cue cue = quarterCue(180);
    cue.beatUnit = 8;
    cue.timeSignatures = {{1, 6, 8}};
    // Bar 2 beat 4: six eighths a bar at 180 is 2 s a bar, plus 3 eighths.
    cue.hits = {hitAtSeconds(cue, 3, "  boom  ", "a")};
    cue.holds = {Hold{3, 1, 1, std::nullopt}, Hold{4, 1, 1, HoldKind::Caesura}};
    const std::string x = exportMusicXml(cue);
    EXPECT_NE(x.find("<per-minute>90</per-minute></metronome></direction-type><sound tempo=\"90\"/>"),
              std::string::npos);
    EXPECT_NE(x.find("<rehearsal>boom</rehearsal></direction-type><offset>720</offset></direction>"),
              std::string::npos);
    EXPECT_NE(x.find("<duration>1440</duration><voice>1</voice><notations><fermata type=\"upright\"/></notations>"),
              std::string::npos);
    EXPECT_NE(x.find("<notations><articulations><caesura/></articulations></notations>"), std::string::npos);

    // A pin marks its own bar and beat whatever its nearest beat.
    Cue pinned = quarterCue(120);
    pinned.hits = {hitAtSeconds(pinned, 20, "pin", "p")}; // bar 11's downbeat
    pinned.hits[0].lock = HitLock{12, 3};
    const std::string p = exportMusicXml(pinned);
    const auto m12 = p.find("<measure number=\"12\">");
    ASSERT_NE(m12, std::string::npos);
    EXPECT_LT(p.find("<rehearsal>pin</rehearsal></direction-type><offset>960</offset>"),
              p.find("<measure number=\"13\">"));
    EXPECT_GT(p.find("<rehearsal>pin</rehearsal>"), m12);

    Cue ramps = quarterCue(100);
    ramps.tempo.events = {TempoEvent{1, std::nullopt, 100, true, std::nullopt},
                          TempoEvent{3, std::nullopt, 100, true, std::nullopt},
                          TempoEvent{5, std::nullopt, 80, false, std::nullopt}};
    const std::string r = exportMusicXml(ramps);
    EXPECT_EQ(count(r, "<words>accel.</words>"), 0);
    EXPECT_EQ(count(r, "<words>rit.</words>"), 1); // 100 -> 100 is no ramp; 100 -> 80 is
    EXPECT_EQ(count(r, "<metronome>"), 3);
}

// Plays the skeleton as its sound tempos say, bar after bar: each bar's tempos by their place (the cursor
// moved by forward and backup), its length from its whole-bar rest. Answers the seconds at every bar's
// start and fails the test when two tempos stand at one place, which notation programs resolve differently.
std::vector<double> playedBarStarts(const std::string& x) {
    std::vector<double> starts;
    double seconds = 0;
    double tempo = 120;
    const auto number = [&](std::size_t at, const std::string& open) {
        const std::size_t from = x.find(open, at) + open.size();
        return std::stod(x.substr(from, x.find_first_of("<\"", from) - from));
    };
    for (std::size_t m = x.find("<measure "); m != std::string::npos;) {
        const std::size_t end = x.find("</measure>", m);
        std::map<long, double> tempos;
        long cursor = 0, length = 0;
        for (std::size_t at = x.find('<', m + 1); at < end; at = x.find('<', at + 1)) {
            const std::string tag = x.substr(at, x.find_first_of(" />", at + 1) - at);
            if (tag == "<forward") cursor += long(number(at, "<duration>"));
            if (tag == "<backup") cursor -= long(number(at, "<duration>"));
            if (tag == "<note") length = long(number(at, "<duration>"));
            if (tag == "<sound") {
                EXPECT_FALSE(tempos.count(cursor)) << "two tempos at one place in measure " << starts.size() + 1;
                tempos[cursor] = number(at, "tempo=\"");
            }
        }
        starts.push_back(seconds);
        long at = 0;
        for (const auto& [place, q] : tempos) {
            seconds += double(place - at) / 480 * 60 / tempo;
            at = place;
            tempo = q;
        }
        seconds += double(length - at) / 480 * 60 / tempo;
        m = x.find("<measure ", end);
    }
    return starts;
}

// A ramp, a hold and a change on beat 3 are played as the cue plays them; the printed page is unchanged:
// the marks show the event tempos and nothing is added to bars the marks already play.
TEST(ExportMusicXml, PlaybackTemposPlayEveryBarAtItsSolvedTime) {
    struct Case {
        const char* name;
        Cue cue;
    };
    Cue ramp = quarterCue(60);
    ramp.tempo.events = {TempoEvent{1, std::nullopt, 60, true, std::nullopt},
                         TempoEvent{3, std::nullopt, 120, false, std::nullopt}};
    Cue bent = ramp;
    bent.tempo.events[0].bend = 0.8;
    bent.holds = {Hold{4, 4, 1.5, std::nullopt}, Hold{6, 2, 0.5, HoldKind::Caesura}};
    Cue eighths = quarterCue(180);
    eighths.beatUnit = 8;
    eighths.timeSignatures = {{1, 6, 8}, {4, 7, 8}, {5, 6, 8}};
    eighths.tempo.events = {TempoEvent{1, std::nullopt, 180, false, std::nullopt},
                            TempoEvent{2, 4, 200, true, std::nullopt},
                            TempoEvent{5, std::nullopt, 150.37, false, std::nullopt}};
    eighths.holds = {Hold{6, 1, 2, std::nullopt}};
    const Case cases[] = {{"straight accel.", ramp}, {"bent accel. and holds", bent}, {"eighths", eighths}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = exportMusicXml(c.cue);
        const std::vector<double> starts = playedBarStarts(x);
        const TempoSegments tempo = compileCueTempo(c.cue);
        const std::vector<TimeSignature> sigs = normalizeTimeSignatures(c.cue.timeSignatures);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            SCOPED_TRACE("bar " + std::to_string(i + 1));
            EXPECT_NEAR(starts[i], timeAtBeat(tempo, downbeatBeatIndex(int(i) + 1, sigs, c.cue.beatUnit)), 1e-4);
        }
    }

    // The accel. bar's mark still shows 60 and plays its first beat's average (60 -> 120 over 8 beats).
    const std::string r = exportMusicXml(ramp);
    EXPECT_NE(r.find("<per-minute>60</per-minute></metronome></direction-type><sound tempo=\"63.6"), std::string::npos);
    EXPECT_NE(
        r.find("<forward><duration>480</duration></forward>\n      <direction><direction-type><words>&#8203;</words>"
               "</direction-type><sound tempo=\""),
        std::string::npos);
    EXPECT_EQ(count(r, "<words>&#8203;</words>"), 7); // beats 2..8; bar 3's mark plays 120 itself
    EXPECT_EQ(count(r, "<backup><duration>1440</duration></backup>"), 2);
    // A held beat returns to the printed tempo exactly, so a reader sees the tempo it already holds.
    const std::string h = exportMusicXml(bent);
    EXPECT_NE(h.find("<sound tempo=\"120\"/></direction>\n      <backup>"), std::string::npos);
    // A constant cue gets nothing to play beyond its marks.
    EXPECT_EQ(count(exportMusicXml(quarterCue(97.5)), "<sound "), 1);
}

} // namespace
} // namespace velvane
