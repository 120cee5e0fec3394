// Every bar of a score must start where notation programs play it: each fault here would shift every later
// barline, and with it every sync point re-checked against the score. Each case states the score and the
// bar starts worked by hand from its own durations and marks.
#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"

#include "bar_starts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velvane {
namespace {

std::vector<double> barStarts(const ImportedStructure& s, int bars) { return testing::barStartSeconds(s, bars); }

// The expected list holds one value more than there are bars, because its last entry is the end of
// the last bar. A list of three values therefore asks for two bars. The list must not be empty,
// and the helper has to return at least as many values, since both are indexed together.
void expectStarts(const ImportedStructure& s, const std::vector<double>& expected) {
    const std::vector<double> got = barStarts(s, int(expected.size()) - 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("bar " + std::to_string(i + 1));
        // Starts are running sums, so one wrong bar length makes that bar's end and the later
        // entries fail too. The first failing bar number points just past the culprit.
        EXPECT_NEAR(got[i], expected[i], 1e-9);
    }
}

// --- MusicXML fixtures: divisions 4 per quarter throughout.

std::string part(const std::string& id, const std::vector<std::string>& measures, bool implicitFirst = false) {
    std::string s = "<part id=\"" + id + "\">";
    // Only the first measure can be the implicit one with number 0. The others carry no number at
    // all, so bars are identified by their position in the part.
    for (std::size_t i = 0; i < measures.size(); ++i)
        s += (i == 0 && implicitFirst ? "<measure number=\"0\" implicit=\"yes\">" : "<measure>") + measures[i] +
             "</measure>";
    return s + "</part>";
}

// Part ids are generated as P1, P2 and so on by position, so the ids handed to part() must follow
// the same sequence. The order of the vector is the document order that decides which part's tempo
// wins.
std::string musicXml(const std::vector<std::string>& parts) {
    std::string s = "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list>";
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += "<score-part id=\"P" + std::to_string(i + 1) + "\"><part-name>P</part-name></score-part>";
    s += "</part-list>";
    for (const std::string& p : parts) s += p;
    return s + "</score-partwise>";
}

// The content of the time element goes in raw, which lets a case write several beats and beat-type
// pairs or an interchangeable meter that meter() cannot express.
std::string time(const std::string& inside) {
    return "<attributes><divisions>4</divisions><time>" + inside + "</time></attributes>";
}
std::string meter(const std::string& beats, const std::string& type) {
    return time("<beats>" + beats + "</beats><beat-type>" + type + "</beat-type>");
}
// For parts that must state their duration unit but no meter: second parts, whose meter stands in
// P1 alone, and pickups that test the assumed 4/4.
const std::string DIVISIONS = "<attributes><divisions>4</divisions></attributes>";
// With four divisions to a quarter, one duration unit is a sixteenth: n(6) is a dotted quarter,
// n(16) fills a 4/4 bar and n(10) fills a 5/8 bar. No note type is written, so the length can only
// come from the duration.
std::string n(int sixteenths) {
    return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>" + std::to_string(sixteenths) +
           "</duration></note>";
}
std::string rest(int sixteenths) {
    return "<note><rest/><duration>" + std::to_string(sixteenths) + "</duration></note>";
}
// The printed form of a tempo, counted in the named beat unit, in contrast to sound(), whose
// number is in quarters whatever the meter.
std::string metronome(double perMinute, const std::string& unit = "quarter") {
    return "<direction><direction-type><metronome><beat-unit>" + unit + "</beat-unit><per-minute>" +
           std::to_string(perMinute) + "</per-minute></metronome></direction-type></direction>";
}
// The tempo attribute counts quarters per minute even in an eighth-based meter. In 3+2/8 at 120,
// ten sixteenths are 2.5 quarters and last 1.25 s.
std::string sound(double quarters) {
    return "<direction><sound tempo=\"" + std::to_string(quarters) + "\"/></direction>";
}

// A failed parse is reported with its error text and then yields an empty structure, so the absent
// data is never dereferenced and the remaining cases still run.
ImportedStructure readXml(const std::string& xml) {
    const ImportResult r = parseMusicXmlStructure(xml);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.data : ImportedStructure{};
}

// Shared by the MusicXML and MuseScore tables; the xml field holds a whole document in either
// format.
struct Case {
    const char* name;
    std::string xml;
    std::vector<double> starts; // bar 1, 2, ... and the end of the last bar
};

// Worked from the cases: when a bar is short in every part, twelve sixteenths at 60 last 3 s and
// the four after them 1 s, so the split bar still adds up to 4 s. If another part fills the bar,
// the short part changes nothing. Where parts disagree, P1's 60 governs bar 1, but P2's 120 in bar
// 2 has no rival there and counts, giving 2 s.
TEST(ScoreBarTimes, MusicXmlTable) {
    const Case cases[] = {
        // Composite and multiple meters: a bar lasts the sum.
        {"3+2/8 is five eighths",
         musicXml({part("P1", {meter("3+2", "8") + sound(120) + n(10), n(10)})}),
         {0, 1.25, 2.5}},
        {"3/8 + 2/8 + 3/4 is one bar of 11/8",
         musicXml({part("P1", {time("<beats>3</beats><beat-type>8</beat-type><beats>2</beats><beat-type>8</beat-type>"
                                    "<beats>3</beats><beat-type>4</beat-type>") +
                                   sound(120) + n(22),
                               n(22)})}),
         {0, 2.75, 5.5}},
        {"an interchangeable 6/8 leaves 3/4 governing",
         musicXml({part("P1", {time("<beats>3</beats><beat-type>4</beat-type><interchangeable><beats>6</beats>"
                                    "<beat-type>8</beat-type></interchangeable>") +
                                   sound(120) + n(12),
                               n(12)})}),
         {0, 1.5, 3}},
        // Pickups the meter's denominator cannot express.
        {"dotted-quarter pickup in 4/4 is 3/8",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(6), n(16), n(16)}, true)}),
         {0, 1.5, 5.5, 9.5}},
        {"sixteenth pickup is 1/16",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(1), n(16)}, true)}),
         {0, 0.25, 4.25}},
        // A pickup without any time element is measured against the assumed 4/4.
        {"pickup without a meter", musicXml({part("P1", {DIVISIONS + n(4), n(16), n(16)}, true)}), {0, 0.5, 2.5, 4.5}},
        {"an unreadable meter after a pickup lets the meter return",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(4), meter("0", "4") + n(16), n(16)}, true)}),
         {0, 1, 5, 9}},
        // Short bars not marked implicit: a bar split at a repeat, and a last incomplete bar.
        {"bars short in every part",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(16), n(12), n(4), n(16), n(10)}),
                   part("P2", {DIVISIONS + rest(16), rest(12), n(4), n(16), rest(6) + n(4)})}),
         {0, 4, 7, 8, 12, 14.5}},
        {"a bar short in one part only keeps its meter",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(16), n(8), n(16)}),
                   part("P2", {DIVISIONS + n(16), n(16), n(16)})}),
         {0, 4, 8, 12}},
        // Tempo marks written in another part count; the first part in document order wins a bar.
        {"tempo only in the second part",
         musicXml({part("P1", {meter("4", "4") + n(16), n(16), n(16)}),
                   part("P2", {DIVISIONS + metronome(60) + n(16), n(16), metronome(120) + n(16)})}),
         {0, 4, 8, 10}},
        {"parts disagree: the first in document order",
         musicXml({part("P1", {meter("4", "4") + metronome(60) + n(16), n(16)}),
                   part("P2", {DIVISIONS + metronome(90) + n(16), metronome(120) + n(16)})}),
         {0, 4, 6}},
        // No tempo: a quarter at 120, whatever the meter counts in.
        {"no tempo in 2/2", musicXml({part("P1", {meter("2", "2") + n(16), n(16)})}), {0, 2, 4}},
        {"no tempo in 6/8", musicXml({part("P1", {meter("6", "8") + n(12), n(12)})}), {0, 1.5, 3}},
        // Tempo changes inside a bar: its real duration kept, the next bar at the last mark.
        {"two marks in one bar",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(8) + sound(120) + n(8), n(16), n(16)})}),
         {0, 3, 5, 7}},
        {"a written rit. as three marks",
         musicXml({part("P1", {meter("4", "4") + sound(120) + n(16),
                               n(4) + metronome(100) + n(4) + metronome(80) + n(4) + metronome(60) + n(4), n(16)})}),
         {0, 2, 2 + 0.5 + 0.6 + 0.75 + 1, 2 + 2.85 + 4}},
        {"a mark after the last note of a bar takes the next bar",
         musicXml({part("P1", {meter("4", "4") + sound(60) + n(16) + sound(120), n(16)})}),
         {0, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectStarts(readXml(c.xml), c.starts);
    }
}

// Checks the recorded entries themselves, since different meter lists could lead to the same bar
// starts.
TEST(ScoreBarTimes, MusicXmlMetersAsRecorded) {
    // The structure states the bar's real length; the written form of a composite meter is not kept.
    const auto composite = readXml(musicXml({part("P1", {meter("3+2", "8") + n(10)})}));
    // The sum 3+2 becomes the numerator, and the beat unit follows the denominator, so beats are
    // counted in eighths.
    EXPECT_EQ(composite.timeSignatures, (std::vector<TimeSignature>{{1, 5, 8}}));
    EXPECT_EQ(composite.beatUnit, 8);
    const auto pickup = readXml(musicXml({part("P1", {meter("4", "4") + n(6), n(16)}, true)}));
    // A pickup leaves two entries at bar 1, the written meter first and the bar's real length
    // second, then the written meter again at bar 2. Six sixteenths give the 3/8.
    EXPECT_EQ(pickup.timeSignatures, (std::vector<TimeSignature>{{1, 4, 4}, {1, 3, 8}, {2, 4, 4}}));
    const auto unmetered = readXml(musicXml({part("P1", {DIVISIONS + n(4), n(16)}, true)}));
    // The assumed 4/4 is recorded just like a written one, so the one-quarter pickup has a meter
    // to return to in bar 2.
    EXPECT_EQ(unmetered.timeSignatures, (std::vector<TimeSignature>{{1, 4, 4}, {1, 1, 4}, {2, 4, 4}}));
    EXPECT_EQ(unmetered.warnings.front(), "No time signature found. Assumed 4/4.");
    // A triplet-eighth pickup no power-of-two note value holds is rounded to 64ths.
    const auto triplet =
        readXml(musicXml({part("P1",
                               {"<attributes><divisions>3</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                                "</time></attributes>" +
                                    n(1),
                                n(12)},
                               true)}));
    // With three divisions to a quarter, one unit is a twelfth of a whole note, or 5.33
    // sixty-fourths, which rounds to 5/64. Index 1 is the pickup's entry, after the written 4/4.
    EXPECT_EQ(triplet.timeSignatures[1], (TimeSignature{1, 5, 64}));
}

// Bar 3 plays two quarters at 60 and two at 120, 2 s + 1 s. One steady tempo of 80 keeps that
// length, and bar 4 then needs an event of its own to continue at 120 rather than at the average.
TEST(ScoreBarTimes, AveragedBarsAreNamed) {
    const auto s = readXml(musicXml(
        {part("P1", {meter("4", "4") + sound(60) + n(16), n(16), sound(60) + n(8) + sound(120) + n(8), n(16)})}));
    ASSERT_EQ(s.tempoEvents.size(), 3u);
    EXPECT_EQ(s.tempoEvents[1].startBar, 3);
    EXPECT_NEAR(s.tempoEvents[1].tempo, 80, 1e-9); // 4 beats in 3 s
    EXPECT_EQ(s.tempoEvents[2].startBar, 4);
    EXPECT_NEAR(s.tempoEvents[2].tempo, 120, 1e-9);
    // The exact count matters: one general notice about steps comes first, then one warning for
    // the single averaged bar. Bars 1, 2 and 4 must add none.
    ASSERT_EQ(s.warnings.size(), 2u);
    EXPECT_EQ(s.warnings[0],
              "Tempo changes are read as steps; convert any to ramps in Velvane if you wrote accel./rit.");
    EXPECT_EQ(s.warnings[1], "Bar 3 changes tempo within the bar; it is read as one steady tempo that keeps the bar's "
                             "length, and the next bar takes the last marking.");
}

// --- MuseScore fixtures.

std::string mscx(const std::vector<std::vector<std::string>>& staves) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><museScore version=\"3.01\"><Score>";
    for (std::size_t i = 0; i < staves.size(); ++i) {
        s += "<Staff id=\"" + std::to_string(i + 1) + "\">";
        // A string that already begins with a Measure tag is used as it stands, so a case can set
        // the bar's len or write several voices. Any other string is wrapped as the only voice of
        // a plain measure.
        for (const std::string& m : staves[i])
            s += m.rfind("<Measure", 0) == 0 ? m : "<Measure><voice>" + m + "</voice></Measure>";
        s += "</Staff>";
    }
    return s + "</Score></museScore>";
}
std::string sig(int n, int d) {
    return "<TimeSig><sigN>" + std::to_string(n) + "</sigN><sigD>" + std::to_string(d) + "</sigD></TimeSig>";
}
// MuseScore's tempo element holds quarters per second, hence the division by 60. The value is
// printed with six decimals; 60 and 120 become exactly 1 and 2, so they lose nothing against the
// 1e-9 tolerance, whereas 100 would be rounded to 1.666667.
std::string tempo(double quartersPerMinute) {
    return "<Tempo><tempo>" + std::to_string(quartersPerMinute / 60) + "</tempo><text>t</text></Tempo>";
}
// Lengths are named here rather than counted in divisions: a half with one dot is three quarters
// and fills a 6/8 bar. The dots element is left out when there are none.
std::string chord(const std::string& type, int dots = 0) {
    return "<Chord>" + (dots ? "<dots>" + std::to_string(dots) + "</dots>" : std::string()) + "<durationType>" + type +
           "</durationType><Note><pitch>60</pitch></Note></Chord>";
}
// A rest of type measure takes the length of its bar, so in these fixtures it moves the position
// to the bar's end.
std::string wholeRest() { return "<Rest><durationType>measure</durationType></Rest>"; }

ImportedStructure readMscx(const std::string& xml) {
    const ImportResult r = parseMscxStructure(xml);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.data : ImportedStructure{};
}

// In the location case the second voice skips half a whole note, so its mark falls on beat 3: 2 s
// at 60 plus 1 s at 120 put bar 2 at 3 s. A reader that ignored the skip would place the mark on
// beat 1. In the pickup case len gives the real 3/8 while the signature still says 4/4.
TEST(ScoreBarTimes, MuseScoreTable) {
    const Case cases[] = {
        {"composite meter written as its sum",
         mscx({{sig(5, 8) + tempo(120) + chord("half") + chord("eighth"), chord("half") + chord("eighth")}}),
         {0, 1.25, 2.5}},
        {"dotted-quarter pickup",
         mscx({{"<Measure len=\"3/8\"><voice>" + sig(4, 4) + tempo(60) + chord("quarter", 1) + "</voice></Measure>",
                chord("whole"), chord("whole")}}),
         {0, 1.5, 5.5, 9.5}},
        {"tempo only in the second staff",
         mscx({{sig(4, 4) + chord("whole"), chord("whole"), chord("whole")},
               {tempo(60) + chord("whole"), chord("whole"), tempo(120) + chord("whole")}}),
         {0, 4, 8, 10}},
        {"no tempo in 6/8", mscx({{sig(6, 8) + chord("half", 1), chord("half", 1)}}), {0, 1.5, 3}},
        {"two marks in one bar",
         mscx({{sig(4, 4) + tempo(60) + chord("half") + tempo(120) + chord("half"), chord("whole"), chord("whole")}}),
         {0, 3, 5, 7}},
        {"a gap skipped by location in a second voice",
         mscx({{"<Measure><voice>" + sig(4, 4) + tempo(60) + wholeRest() +
                    "</voice><voice><location><fractions>1/2</fractions></location>" + tempo(120) + chord("half") +
                    "</voice></Measure>",
                chord("whole")}}),
         {0, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectStarts(readMscx(c.xml), c.starts);
    }
}

// A MuseScore score made from the skeleton plays a ramp by tempo texts it hides; inside the written accel.
// and at a fermata the structure reads the texts it shows, the stated "♩ = 60" over what that text plays.
TEST(ScoreBarTimes, MuseScoreHiddenPlaybackInsideAChangeIsNotAStep) {
    // The printed number and the played tempo are separate arguments so that they can differ; a
    // result of 60 rather than 65.6 shows that the text was read.
    const auto shown = [](int perMinute, double plays) {
        return "<Tempo><tempo>" + std::to_string(plays / 60) +
               "</tempo><followText>1</followText><text><sym>metNoteQuarterUp</sym> = " + std::to_string(perMinute) +
               "</text></Tempo>";
    };
    // The text holds no number, so the tempo can only come from the tempo element.
    const auto hidden = [](double plays) {
        return "<Tempo><tempo>" + std::to_string(plays / 60) +
               "</tempo><followText>1</followText><visible>0"
               "</visible><text><sym>metNoteQuarterUp</sym> = x</text></Tempo>";
    };
    // MuseScore 3.2 keeps the skeleton's played tempos as shown texts of one zero-width space.
    const auto blank = [](double plays) {
        return "<Tempo><tempo>" + std::to_string(plays / 60) +
               "</tempo><followText>1</followText><text>\u200b"
               "</text></Tempo>";
    };
    // Must follow a whole-bar rest in 4/4, when the position is at the bar's end. Stepping back
    // 3/4 reaches beat 2, and the two steps of 1/4 put the other marks on beats 3 and 4. The mark
    // writer is passed in so that the same layout serves blank and hidden texts.
    const auto beatsBy = [&](auto mark, double a, double b, double c) {
        return "<location><fractions>-3/4</fractions></location>" + mark(a) +
               "<location><fractions>1/4</fractions></location>" + mark(b) +
               "<location><fractions>1/4</fractions></location>" + mark(c);
    };
    const auto beats = [&](double a, double b, double c) { return beatsBy(blank, a, b, c); };
    const std::string accel = "<StaffText><text>accel.</text></StaffText>";
    const std::string fermata = "<Fermata><subtype>fermataAbove</subtype></Fermata>";
    // The accel. runs through bars 1 and 2 until the shown 120 in bar 3, and bar 4 has a fermata
    // whose played tempos dip to 30 and return.
    const auto s = readMscx(mscx({{sig(4, 4) + accel + shown(60, 65.6) + wholeRest() + beats(76, 86, 95),
                                   blank(102) + wholeRest() + beats(109, 114, 118), shown(120, 120) + wholeRest(),
                                   fermata + wholeRest() + beats(30, 120, 120), wholeRest()}}));
    // Only the two shown marks may become events. The seven blank tempos of the accel. and the
    // three at the fermata must leave no trace, neither as steps nor as an averaged bar.
    ASSERT_EQ(s.tempoEvents.size(), 2u);
    EXPECT_EQ(s.tempoEvents[0].startBar, 1);
    EXPECT_NEAR(s.tempoEvents[0].tempo, 60, 1e-9);
    EXPECT_EQ(s.tempoEvents[1].startBar, 3);
    EXPECT_NEAR(s.tempoEvents[1].tempo, 120, 1e-9);
    // Outside a change a hidden tempo is still the composer's.
    const auto plain = readMscx(mscx({{sig(4, 4) + shown(60, 60) + wholeRest(), hidden(90) + wholeRest()}}));
    ASSERT_EQ(plain.tempoEvents.size(), 2u);
    EXPECT_NEAR(plain.tempoEvents[1].tempo, 90, 1e-6);
    // And so is one inside a change: composers play a written accel. by hidden marks on its beats, as
    // MuseScore does (4 beats at 60, then 90, 120, 180 and 240: 4 + 0.667 + 0.5 + 0.333 + 0.25 s).
    const auto composed =
        readMscx(mscx({{sig(4, 4) + shown(60, 60) + wholeRest(),
                        accel + hidden(90) + wholeRest() + beatsBy(hidden, 120, 180, 240), wholeRest()}}));
    // Bar 2 lasts 1.75 s, so bar 3 starts at 5.75 s; its four beats at the last mark, 240, take 1
    // s more. These tempos divided by 60 are exact in six decimals, so the tight tolerance holds.
    expectStarts(composed, {0, 4, 4 + 2.0 / 3 + 0.5 + 1.0 / 3 + 0.25, 4 + 2.0 / 3 + 0.5 + 1.0 / 3 + 0.25 + 1});
}

// A bar whose notes run past its meter plays every note (MuseScore and Verovio alike): it lasts as long as its
// longest voice, the meter returns after it, and the composer is told. The same rule in both readers.
TEST(ScoreBarTimes, OverfullBarsLastAsLongAsTheirLongestVoice) {
    // Holds a structure that is already read, not the document text, so one table can mix both
    // readers.
    struct Overfull {
        const char* name;
        ImportedStructure s;
        std::vector<double> starts;
        std::vector<std::string> warnings;
    };
    // Five quarters at 120 last 2.5 s. A 4/4 bar with an extra eighth is 9/8 and lasts 4.5 s at
    // 60, so bar 3 starts at 8.5 s, and the full bar after it takes 4 s again.
    const Overfull cases[] = {
        {"MusicXML: five quarters in 4/4",
         readXml(musicXml({part("P1", {meter("4", "4") + sound(120) + n(4) + n(16), n(16)})})),
         {0, 2.5, 4.5},
         {"bar 1 holds 5/4 under a 4/4 meter"}},
        {"MusicXML: the longest of two parts, in bar 2",
         readXml(musicXml({part("P1", {meter("4", "4") + sound(60) + n(16), n(16), n(16)}),
                           part("P2", {DIVISIONS + n(16), n(16) + n(2), n(16)})})),
         {0, 4, 8.5, 12.5},
         {"bar 2 holds 9/8 under a 4/4 meter"}},
        {"MuseScore: five quarters in 4/4",
         readMscx(mscx({{sig(4, 4) + tempo(120) + chord("whole") + chord("quarter"), chord("whole")}})),
         {0, 2.5, 4.5},
         {"bar 1 holds 5/4 under a 4/4 meter"}},
        {"MuseScore: the longest of two voices, in bar 2",
         readMscx(mscx({{sig(4, 4) + tempo(60) + chord("whole"),
                         "<Measure><voice>" + chord("whole") + "</voice><voice>" + chord("whole") + chord("eighth") +
                             "</voice></Measure>",
                         chord("whole")}})),
         {0, 4, 8.5, 12.5},
         {"bar 2 holds 9/8 under a 4/4 meter"}},
        {"a full bar is no overfull bar",
         readXml(musicXml({part("P1", {meter("4", "4") + sound(120) + n(16)})})),
         {0, 2},
         {}},
    };
    for (const Overfull& c : cases) {
        SCOPED_TRACE(c.name);
        expectStarts(c.s, c.starts);
        std::vector<std::string> overfull;
        // Only the overfull warnings are compared, picked out by their wording, so other notices
        // do not disturb the check. The whole list must match, which also demands that the full
        // bar gives none.
        for (const std::string& w : c.s.warnings)
            if (w.find(" holds ") != std::string::npos) overfull.push_back(w);
        EXPECT_EQ(overfull, c.warnings);
    }
}

TEST(ScoreBarTimes, NonsenseMetersFallBackSanely) {
    // Covers zero and negative numbers, denominators that are no power of two, values far too
    // large, one beyond the range of a 32-bit int, and sums with a term missing.
    const char* const meters[][2] = {{"0", "4"}, {"3", "5"}, {"200", "4"},          {"3+", "4"},
                                     {"+", "8"}, {"4", "0"}, {"999999999999", "4"}, {"4", "999999"},
                                     {"-3", "4"}};
    for (const auto& m : meters) {
        SCOPED_TRACE(std::string(m[0]) + "/" + m[1]);
        // Each meter also meets awkward bars: a three-sixteenth pickup, a bar of a million
        // sixteenths, one whose only note has no length, and a normal one.
        const auto s = readXml(musicXml({part("P1", {meter(m[0], m[1]) + n(3), n(1000000), n(0), n(16)}, true)}));
        const std::vector<double> starts = barStarts(s, 4);
        // No particular fallback meter is required, only that time stays finite and moves strictly
        // forward. Four bars give five values, so the last comparison covers the length of bar 4.
        for (std::size_t i = 1; i < starts.size(); ++i) {
            EXPECT_TRUE(std::isfinite(starts[i]));
            EXPECT_GT(starts[i], starts[i - 1]); // no zero-length bar
        }
    }
}

} // namespace
} // namespace velvane
