#include "timing-core/export_musicxml.h"

#include "export_test_support.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace velvane
