/*
 * Checks how part-wise MusicXML text becomes an ImportedStructure: meters with short bars, tempos,
 * rehearsal marks, fermatas and notes, along with the error texts for files that cannot be read.
 * Tests put a measure together from attrs, note and literal fragments, score wraps the measures
 * into a document with one part, and read parses it and reports a failure. Cases that differ only
 * in data are tables run in a loop, with SCOPED_TRACE naming the failing row. The last test skips
 * the parser and gives hand-made notes from lane to mergeTiedNotes.
 */
#include "formats/musicxml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvane {
namespace {

// A part-wise score of one part whose measures are the given texts.
std::string score(const std::vector<std::string>& measures, const std::string& more = {}) {
    // The part name has spaces around it on purpose; the note test expects it without them.
    std::string s = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="3.1"><part-list><score-part id="P1"><part-name> Flute </part-name></score-part></part-list>
<part id="P1">)";
    // Measures carry no attributes. Tests that need an implicit bar search the finished text for
    // "<measure>" and replace it.
    for (const std::string& m : measures) s += "<measure>" + m + "</measure>";
    return s + "</part>" + more + "</score-partwise>";
}

// Divisions are the number of duration units in a quarter note: with 2, a duration of 8 fills a
// 4/4 bar. They stay in force for later measures until changed.
std::string attrs(int divisions, int beats, int beatType) {
    return "<attributes><divisions>" + std::to_string(divisions) + "</divisions><time><beats>" + std::to_string(beats) +
           "</beats><beat-type>" + std::to_string(beatType) + "</beat-type></time></attributes>";
}

// The extra text goes right after the opening tag, where MusicXML expects <chord/>. A caller that
// edits the result relies on it starting with exactly "<note>".
std::string note(const std::string& step, int octave, int duration, const std::string& extra = {}) {
    return "<note>" + extra + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration></note>";
}

// A failure is recorded without ending the test, and the empty structure returned then fails the
// size assertions that follow.
ImportedStructure read(const std::string& xml) {
    ImportResult r = parseMusicXmlStructure(xml);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.data : ImportedStructure{};
}

TEST(MusicXml, ErrorsInTheirOrder) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // The rows follow the checks from first to last: well-formed XML, then the root element, then
    // a part, then a measure. The root's name is compared without regard to case, as the
    // upper-case row shows.
    const Case cases[] = {
        {"empty", "", "This does not look like a MusicXML file"},
        {"malformed", "<score-partwise><part>", "This does not look like a MusicXML file"},
        {"html", "<html><body>hi</body></html>",
         "Not a MusicXML score (export from MuseScore as uncompressed MusicXML)"},
        {"timewise", "<score-timewise><measure/></score-timewise>", "Timewise MusicXML is not supported yet"},
        {"case", "<SCORE-TIMEWISE/>", "Timewise MusicXML is not supported yet"},
        {"no part", "<score-partwise><part-list/></score-partwise>", "No parts found in the score"},
        {"no measure", "<score-partwise><part id=\"P1\"/></score-partwise>", "No measures found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult r = parseMusicXmlStructure(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(MusicXml, PickupBarGovernsBarOneAndTheMeterReturns) {
    // Without the implicit mark the bar is still short in every part, and plays as short.
    const auto s = read(score({attrs(2, 4, 4) + note("C", 4, 2), note("D", 4, 8)}));
    std::string xml = score({attrs(2, 4, 4) + note("C", 4, 2), note("D", 4, 8)});
    // Replaces the 9 characters of the first "<measure>" only, so the second bar stays an ordinary
    // one.
    xml.replace(xml.find("<measure>"), 9, "<measure number=\"0\" implicit=\"yes\">");
    const auto p = read(xml);
    // The written 4/4 comes first, then the one-beat length that overrides it for bar 1, then the
    // return in bar 2. The same list must result with and without the implicit mark.
    const std::vector<TimeSignature> expected{{1, 4, 4}, {1, 1, 4}, {2, 4, 4}};
    EXPECT_EQ(p.timeSignatures, expected);
    EXPECT_EQ(p.measureCount, 2);
    EXPECT_EQ(p.beatUnit, 4);
    EXPECT_EQ(s.timeSignatures, expected);
}

TEST(MusicXml, LaterImplicitBarUsesEarlierDivisions) {
    std::string xml = score({attrs(4, 3, 4) + note("C", 4, 12), note("C", 4, 12), note("C", 4, 4) + note("D", 4, 4)});
    // Works from the inside out: each search starts one character past the previous match, which
    // leads to the third measure.
    const std::size_t third = xml.find("<measure>", xml.find("<measure>", xml.find("<measure>") + 1) + 1);
    xml.replace(third, 9, "<measure implicit=\"yes\">");
    const auto s = read(xml);
    // The third bar sets no divisions, so the 4 from bar 1 apply: durations 4 + 4 make 2 quarters,
    // hence 2/4. No bar follows, so there is no return to 3/4.
    const std::vector<TimeSignature> expected{{1, 3, 4}, {3, 2, 4}};
    EXPECT_EQ(s.timeSignatures, expected);
}

TEST(MusicXml, TempoTable) {
    struct Case {
        const char* name;
        std::string xml;
        int beatUnit;
        std::vector<std::pair<double, double>> events; // bar, tempo
    };
    const std::string metronomeDotted =
        "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><beat-unit-dot/>"
        "<per-minute>80</per-minute></metronome></direction-type></direction>";
    // The two disagree: half = 50 would be 100 quarters a minute, while the sound says 96.
    const std::string both =
        "<direction><direction-type><metronome><beat-unit>half</beat-unit><per-minute>50</per-minute>"
        "</metronome></direction-type><sound tempo=\"96\"/></direction>";
    const std::string sound120 = "<direction><sound tempo=\"120\"/></direction>";
    // Stands directly in the measure rather than in a direction, with spaces around the number;
    // both must be accepted.
    const std::string sound100 = "<sound tempo=\" 100 \"/>";
    // Tempos are counted in the meter's beat unit: a dotted quarter at 80 holds three eighths, so
    // 6/8 gives 240, and an eighth at 144 gives 72 quarters. Repeating the tempo in force adds no
    // event, but a first mark in bar 9 gives two equal ones: its own, and one that covers the bars
    // before it.
    const Case cases[] = {
        {"dotted quarter in 6/8", score({attrs(2, 6, 8) + metronomeDotted}), 8, {{1, 240}}},
        {"sound wins over metronome", score({attrs(1, 4, 4) + both}), 4, {{1, 96}}},
        {"equal marks give one event", score({attrs(1, 4, 4) + sound120, "", "", "", sound120}), 4, {{1, 120}}},
        {"first mark held from bar 1",
         score({attrs(1, 4, 4), "", "", "", "", "", "", "", sound100}),
         4,
         {{1, 100}, {9, 100}}},
        {"unreadable sound tempo falls to metronome",
         score({attrs(1, 4, 4) + "<sound tempo=\"fast\"/>" +
                "<direction><direction-type><metronome><beat-unit>eighth</beat-unit><per-minute>144</"
                "per-minute>"
                "</metronome></direction-type></direction>"}),
         4,
         {{1, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = read(c.xml);
        EXPECT_EQ(s.beatUnit, c.beatUnit);
        ASSERT_EQ(s.tempoEvents.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(s.tempoEvents[i].startBar, c.events[i].first);
            EXPECT_NEAR(s.tempoEvents[i].tempo, c.events[i].second, 1e-9);
            // Tempos from a score are steps here; none of these marks asks for a ramp.
            EXPECT_FALSE(s.tempoEvents[i].ramp);
        }
    }
}

// A notation program plays a written accel./rit. or a fermata by playback tempos the page does not show; the
// structure reads what the page shows there, so a played ramp is not read as a step per beat.
TEST(MusicXml, PlayedRampsAndHoldsReadAsThePageShowsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> measures;
        std::vector<std::pair<double, double>> events; // bar, tempo
    };
    // The printed number and the playback tempo are separate, so a case can make them differ, as
    // 60 shown against 61.5 played.
    const auto shown = [](int perMinute, const std::string& plays) {
        return "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>" +
               std::to_string(perMinute) + "</per-minute></metronome></direction-type><sound tempo=\"" + plays +
               "\"/></direction>";
    };
    // The mark is present but not printed, and its number equals its playback tempo. That sets it
    // apart from played, which has no metronome mark at all.
    const auto hiddenMark = [](int perMinute) {
        return "<direction><direction-type><metronome print-object=\"no\"><beat-unit>quarter</beat-unit><per-minute>" +
               std::to_string(perMinute) + "</per-minute></metronome></direction-type><sound tempo=\"" +
               std::to_string(perMinute) + "\"/></direction>";
    };
    const auto words = [](const std::string& text) {
        return "<direction><direction-type><words>" + text + "</words></direction-type></direction>";
    };
    // The length of the number picks the form: "120" has three characters and gets the zero-width
    // space, "79" has two and gets empty words. The cases thus cover both, and neither shows any
    // text.
    const auto played = [](const std::string& plays) {
        // A zero-width space, as the skeleton writes it, or empty words.
        return "<direction><direction-type><words>" + std::string(plays.size() % 2 ? "&#8203;" : "") +
               "</words></direction-type><sound tempo=\"" + plays + "\"/></direction>";
    };
    // One division is a quarter in these cases, so this steps one beat ahead without a note.
    const std::string forward = "<forward><duration>1</duration></forward>";
    const std::string rest = "<note><rest measure=\"yes\"/><duration>4</duration></note>";
    // Undoes the three steps that beats takes, so the rest after it starts at the beginning of the
    // bar.
    const std::string back = "<backup><duration>3</duration></backup>";
    // Puts one playback tempo on each beat of a 4/4 bar and returns to its start. The caller must
    // still add the content that fills the bar.
    const auto beats = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        return played(a) + forward + played(b) + forward + played(c) + forward + played(d) + back;
    };
    const std::string fermata = "<note><rest measure=\"yes\"/><duration>4</duration><notations><fermata/>"
                                "</notations></note>";
    const std::string caesura = "<note><rest measure=\"yes\"/><duration>4</duration><notations><articulations>"
                                "<caesura/></articulations></notations></note>";
    // In the first three cases, playback tempos under accel., rit. or rall. add no events until
    // the next printed mark, which ends the change; after it, the played 100 in bar 3 counts
    // again. A beat held at 40 or 30 is ignored in a bar with a fermata or caesura, and so is the
    // return to 120. "con spirito" contains the letters "rit" but starts no change, so the played
    // 90 is read.
    const Case cases[] = {
        {"accel. from a shown mark whose sound plays its first beat",
         {attrs(1, 4, 4) + words("accel.") + shown(60, "61.5") + beats("61.5", "64.5", "67.5", "70.5") + rest,
          beats("73.5", "76.5", "79.5", "82.5") + rest, shown(90, "90") + rest},
         {{1, 60}, {3, 90}}},
        {"poco rit. over a mark that starts in the next bar",
         {attrs(1, 4, 4) + shown(120, "120") + rest, words("poco rit.") + beats("118", "116", "114", "112") + rest,
          shown(100, "100") + played("100") + rest},
         {{1, 120}, {3, 100}}},
        {"after the change ends a played tempo is read again",
         {attrs(1, 4, 4) + words("Rallentando") + shown(80, "80") + beats("79", "78", "77", "76") + rest,
          shown(70, "70") + rest, played("100") + rest},
         {{1, 80}, {2, 70}, {3, 100}}},
        {"a held beat in a fermata bar and its return",
         {attrs(1, 4, 4) + shown(120, "120") + rest, beats("120", "40", "120", "120") + fermata, rest},
         {{1, 120}}},
        {"a held beat at a caesura",
         {attrs(1, 4, 4) + shown(120, "120") + rest, beats("120", "120", "120", "30") + caesura, played("120") + rest},
         {{1, 120}}},
        {"words that are not a tempo change leave playback read",
         {attrs(1, 4, 4) + words("con spirito") + shown(60, "60") + rest, played("90") + rest},
         {{1, 60}, {2, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = read(score(c.measures));
        ASSERT_EQ(s.tempoEvents.size(), c.events.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(s.tempoEvents[i].startBar, c.events[i].first);
            EXPECT_NEAR(s.tempoEvents[i].tempo, c.events[i].second, 1e-9);
        }
        // Ignored playback tempos must not be reported as changes inside a bar either.
        for (const std::string& w : s.warnings) EXPECT_EQ(w.find("within the bar"), std::string::npos) << w;
    }
    // Hidden marks on a rit.'s beats are the composer's, and play: bar 2 takes the tempo that gives it their
    // length, and bar 3 the last of them.
    const auto rit = read(score({attrs(1, 4, 4) + shown(120, "120") + rest,
                                 words("rit.") + hiddenMark(100) + forward + hiddenMark(80) + forward + hiddenMark(60) +
                                     forward + hiddenMark(50) + back + rest,
                                 rest}));
    // Each quarter of bar 2 lasts a time proportional to 1 / tempo, so the tempo that keeps the
    // bar's length is the harmonic mean of 100, 80, 60 and 50: about 67.6, not the plain average
    // of 72.5.
    const std::vector<std::pair<double, double>> ritEvents{
        {1, 120}, {2, 1 / (0.25 / 100 + 0.25 / 80 + 0.25 / 60 + 0.25 / 50)}, {3, 50}};
    ASSERT_EQ(rit.tempoEvents.size(), ritEvents.size());
    for (std::size_t i = 0; i < ritEvents.size(); ++i) {
        EXPECT_EQ(rit.tempoEvents[i].startBar, ritEvents[i].first);
        EXPECT_NEAR(rit.tempoEvents[i].tempo, ritEvents[i].second, 1e-9);
    }
}

TEST(MusicXml, DefaultsAndWarnings) {
    const auto s = read(score({note("C", 4, 4)}));
    EXPECT_EQ(s.timeSignatures, std::vector<TimeSignature>{DEFAULT_TIME_SIGNATURE});
    ASSERT_EQ(s.tempoEvents.size(), 1u);
    EXPECT_EQ(s.tempoEvents[0].tempo, 120);
    // Compared as a whole list, so the order counts and no other warning may appear. The note
    // about steps comes even though the only tempo is the assumed one.
    const std::vector<std::string> warnings{
        "No time signature found. Assumed 4/4.", "No tempo marking found. Assumed ♩=120.",
        "Tempo changes are read as steps; convert any to ramps in Velvane if you wrote accel./rit."};
    EXPECT_EQ(s.warnings, warnings);
    // A meter first written in bar 2 gets 4/4 before it; composite beats are summed.
    const auto late =
        read(score({"", "<attributes><time><beats>3+2</beats><beat-type>8</beat-type></time></attributes>"}));
    // 3+2 eighths are read as 5/8 from bar 2. The beat unit is 8 although the assumed 4/4 comes
    // first.
    const std::vector<TimeSignature> expected{{1, 4, 4}, {2, 5, 8}};
    EXPECT_EQ(late.timeSignatures, expected);
    EXPECT_EQ(late.beatUnit, 8);
}

TEST(MusicXml, MarksAndFermatas) {
    // The second mark holds only spaces and must be dropped; the first loses the spaces around its
    // letter.
    const std::string mark = "<direction><direction-type><rehearsal> B </rehearsal></direction-type></direction>"
                             "<direction><direction-type><rehearsal>  </rehearsal></direction-type></direction>";
    // Swaps the first 6 characters, the opening "<note>", for the same tag followed by a fermata.
    // The note is used twice in bar 2, yet the bar is listed once.
    const std::string fermataNote = note("C", 4, 4, "").replace(0, 6, "<note><notations><fermata/></notations>");
    const auto s = read(score({attrs(1, 4, 4), mark + fermataNote + fermataNote}));
    ASSERT_EQ(s.marks.size(), 1u);
    EXPECT_EQ(s.marks[0], (ScoreMark{2, "B"}));
    EXPECT_EQ(s.fermataBars, std::vector<int>{2});
}

TEST(MusicXml, NotesTiesGraceAndChords) {
    const std::string tieStart = "<tie type=\"start\"/>";
    const std::string tieStop = "<tie type=\"stop\"/>";
    const auto tied = [&](const std::string& step, int dur, const std::string& tie) {
        return "<note><pitch><step>" + step + "</step><octave>4</octave></pitch><duration>" + std::to_string(dur) +
               "</duration>" + tie + "</note>";
    };
    const std::string grace = "<note><grace/><pitch><step>B</step><octave>3</octave></pitch></note>";
    const std::string chord = note("C", 4, 1) + note("E", 4, 1, "<chord/>") + note("G", 4, 1, "<chord/>");
    const std::string sharp = "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
                              "<duration>1</duration></note>";
    // 9 sharps is outside the range kept, which ends at 7. It stands after the chord in bar 2, so
    // the notes before it keep the key of 0.
    const std::string key = "<attributes><key><fifths>9</fifths></key></attributes>";
    // Bar 1 ties two halves. Bar 2 has a grace note, a chord, the key change, an F sharp and an A
    // tied over the bar line. Bar 3 ends that tie, steps back 2 beats and adds a D as a second
    // voice.
    const auto s = read(score({attrs(1, 4, 4) + tied("C", 2, tieStart) + tied("C", 2, tieStop),
                               grace + chord + key + sharp + tied("A", 2, tieStart),
                               tied("A", 2, tieStop) + "<backup><duration>2</duration></backup>" + note("D", 5, 1)}));
    struct Expect {
        int bar;
        double off;
        double dur;
        int midi;
    };
    // The tie inside bar 1 gives one note of 4 beats, while the A tied over the bar line stays as
    // two notes, one in each bar. The grace note is missing and takes no time, the chord's three
    // notes share offset 0, and the backup puts the D at 0 beside the A.
    const Expect expected[] = {{1, 0, 4, 60}, {2, 0, 1, 60}, {2, 0, 1, 64}, {2, 0, 1, 67},
                               {2, 1, 1, 66}, {2, 2, 2, 69}, {3, 0, 2, 69}, {3, 0, 1, 74}};
    ASSERT_EQ(s.notes.size(), std::size(expected));
    for (std::size_t i = 0; i < s.notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.notes[i].bar, expected[i].bar);
        EXPECT_DOUBLE_EQ(s.notes[i].offBeats, expected[i].off);
        EXPECT_DOUBLE_EQ(s.notes[i].durBeats, expected[i].dur);
        EXPECT_EQ(s.notes[i].midi, expected[i].midi);
        // Holds for the A in bar 3 too, although its tie starts in the bar before.
        EXPECT_FALSE(s.notes[i].tieStop);
        EXPECT_EQ(s.notes[i].staffName, std::optional<std::string>("Flute"));
    }
    // Index 4 is the F sharp: the spelling is kept as a letter and an alteration next to the MIDI
    // number 66.
    EXPECT_EQ(s.notes[4].step, 'F');
    EXPECT_EQ(s.notes[4].alter, 1);
    EXPECT_EQ(s.notes[4].keyFifths, 7); // clamped
    EXPECT_EQ(s.notes[0].keyFifths, 0);
}

TEST(MusicXml, RehearsalMarksNestedInMarksAreReadOnce) {
    constexpr int DEPTH = 5000;
    std::string nested = "<direction><direction-type>";
    // Each mark opens inside the one before it, and the closing tags follow together, so the outer
    // mark spans the text of all 5000.
    for (int i = 0; i < DEPTH; ++i) nested += "<rehearsal>B";
    for (int i = 0; i < DEPTH; ++i) nested += "</rehearsal>";
    nested += "</direction-type></direction>";
    const auto s = read(score({attrs(1, 4, 4) + nested}));
    // The nest counts as one mark, and its text is gathered only up to the limit of 256.
    ASSERT_EQ(s.marks.size(), 1u);
    EXPECT_LE(s.marks[0].text.size(), 256u);
    EXPECT_EQ(s.marks[0].text.substr(0, 3), "BBB");
}

// Sets just the fields that these merge cases vary; bar and spelling stay as ScoreNote creates
// them.
ScoreNote lane(double off, double dur, int midi, int staff, bool tieStop) {
    ScoreNote n;
    n.offBeats = off;
    n.durBeats = dur;
    n.midi = midi;
    n.staff = staff;
    n.tieStop = tieStop;
    return n;
}

TEST(MusicXml, MergeTiedNotesKeepsOtherStavesAndPitchesApart) {
    const std::vector<ScoreNote> notes{
        lane(0, 1.0 / 3, 60, 0, false),
        lane(1.0 / 3, 1, 60, 0, true), // joins: starts where the first ends, compared to four decimals
        lane(1.0 / 3, 1, 60, 1, true), // other staff: no tie partner
        lane(2, 1, 62, 0, true),       // nothing of its pitch before: stays
    };
    const auto merged = mergeTiedNotes(notes);
    // Four notes go in and only the second is absorbed, which lengthens the first to 1/3 + 1 = 4/3
    // beats.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_NEAR(merged[0].durBeats, 4.0 / 3, 1e-12);
    EXPECT_EQ(merged[1].staff, 1);
    // A tie end without a partner is kept as a note of its own, with the flag cleared.
    EXPECT_FALSE(merged[1].tieStop);
    // The 62 starts at beat 2 with no earlier note of its pitch to join, and it keeps its place
    // after the others.
    EXPECT_EQ(merged[2].midi, 62);
}

} // namespace
} // namespace velvane
