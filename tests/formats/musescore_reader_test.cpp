/*
 * Checks how a MuseScore score, as plain mscx text or packed in a zip archive, becomes an
 * ImportedStructure, and which error text comes back when it cannot. The string builders nest:
 * chord, tempo and the signature constants give the content of a measure, staff wraps measures,
 * and mscx wraps staves and parts into a document. Most documents then pass through read, which
 * reports a failed import; tests of errors and archives call the parse functions themselves.
 * Archives come from makeZip or from fixture files. The tests share nothing but constants, so
 * their order does not matter.
 */
#include "formats/musescore_reader.h"

#include "fixture_files.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvane {
namespace {

// Parts are written ahead of the staves in the same Score element. Without them the document holds
// no track names. The staves text is inserted as given, so a test can append other elements to it,
// such as a nested Score.
std::string mscx(const std::string& staves, const std::string& parts = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<museScore version=\"4.20\"><Score>" + parts + staves +
           "</Score></museScore>";
}

// A text that starts with "<Measure" is used as it stands, so a test can set attributes or several
// voices. Any other text is wrapped in a measure with one voice, and an empty string still makes a
// bar that counts.
std::string staff(int id, const std::vector<std::string>& measures) {
    std::string s = "<Staff id=\"" + std::to_string(id) + "\">";
    for (const std::string& m : measures)
        s += m.rfind("<Measure", 0) == 0 ? m : "<Measure><voice>" + m + "</voice></Measure>";
    return s + "</Staff>";
}

// Goes in front of a bar's other content, inside the voice, because staff wraps the whole text at
// once.
const std::string SIG44 = "<TimeSig><sigN>4</sigN><sigD>4</sigD></TimeSig>";
const std::string SIG68 = "<TimeSig><sigN>6</sigN><sigD>8</sigD></TimeSig>";

// The value is in quarters per second: "1.5" stands for 90 quarters a minute.
std::string tempo(const char* qps) { return std::string("<Tempo><tempo>") + qps + "</tempo><text>x</text></Tempo>"; }
// The extra text comes before durationType, which lets one builder make dotted chords and grace
// chords too.
std::string chord(const char* type, int pitch, const std::string& extra = {}) {
    return std::string("<Chord>") + extra + "<durationType>" + type + "</durationType><Note><pitch>" +
           std::to_string(pitch) + "</pitch></Note></Chord>";
}

// ASSERT macros cannot be used in a function that returns a value, so a failed import is recorded
// with EXPECT and the test goes on with an empty structure. Size assertions in the caller then
// stop it before it indexes an empty list.
ImportedStructure read(const std::string& xml) {
    ImportResult r = parseMscxStructure(xml);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.data : ImportedStructure{};
}

// The span only points into the string, so the string must outlive it; pass a named variable
// rather than a temporary that is kept for later.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(MuseScore, Errors) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // Text that is not well formed and a well-formed document with another root give the same
    // message. A staff without measures gets past the root check and fails later, with its own
    // message.
    const Case cases[] = {
        {"malformed", "<museScore><Score>", "This does not look like a MuseScore score"},
        {"other root", "<score-partwise/>", "This does not look like a MuseScore score"},
        {"no measures", mscx("<Staff id=\"1\"/>"), "No measures found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult r = parseMscxStructure(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
    }
    // Begins with the signature of a zip entry but has no archive behind it, so matching the first
    // bytes is not enough. The space after \x04 also ends the hex escape.
    const std::string notZip = "PK\x03\x04 this is not really a zip";
    EXPECT_EQ(parseMsczStructure(bytesOf(notZip)).error, "Not a readable MuseScore file (.mscz)");
    EXPECT_EQ(parseMsczStructure({}).error, "Not a readable MuseScore file (.mscz)");
    // Neither entry counts as a score: the name must end in .mscx, not merely contain it, and this
    // container file points to nothing.
    const auto noScore = testing::makeZip({{"META-INF/container.xml", "<container/>"}, {"score.mscx.bak", "x"}});
    EXPECT_EQ(parseMsczStructure(noScore).error, "No score found inside the MuseScore file");
    // The error concerns the content, not a missing score, which shows that the upper-case
    // extension was accepted.
    const auto badScore = testing::makeZip({{"score.MSCX", "<museScore><"}});
    EXPECT_EQ(parseMsczStructure(badScore).error, "This does not look like a MuseScore score");
}

// The two scores differ in length, two bars against three, so measureCount tells which was read.
// The excerpt is stored first, so taking the first .mscx entry would fail here.
TEST(MuseScore, ArchivePrefersTheScoreAtItsRoot) {
    const std::string part = mscx(staff(1, {SIG44 + tempo("1"), ""}));
    const std::string full = mscx(staff(1, {SIG44 + tempo("2"), "", ""}));
    const auto bytes = testing::makeZip({{"excerpts/part.mscx", part}, {"score.mscx", full}});
    const ImportResult r = parseMsczStructure(bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.data->measureCount, 3);
    // With only the excerpt, the excerpt is read.
    const ImportResult onlyPart = parseMsczStructure(testing::makeZip({{"excerpts/part.mscx", part}}));
    ASSERT_TRUE(onlyPart.ok());
    EXPECT_EQ(onlyPart.data->measureCount, 2);
}

// The first bar lasts one quarter under a written 4/4, and the spaces around 1/4 in its len must
// not matter.
TEST(MuseScore, IrregularFirstBarAndTempoInQuartersPerSecond) {
    const auto s = read(mscx(staff(1, {"<Measure len=\" 1/4 \"><voice>" + SIG44 + tempo("1.5") + "</voice></Measure>",
                                       "", "<Measure len=\"4/4\"><voice/></Measure>"})));
    // Bar 1 has two entries, and their order counts: the written 4/4, then the 1/4 that overrides
    // it. Bar 2 brings the written meter back.
    const std::vector<TimeSignature> expected{{1, 4, 4}, {1, 1, 4}, {2, 4, 4}};
    EXPECT_EQ(s.timeSignatures, expected); // a len equal to the meter is no override
    ASSERT_EQ(s.tempoEvents.size(), 1u);
    // 1.5 quarters a second times 60 gives 90, counted in quarters because the meter is 4/4.
    EXPECT_NEAR(s.tempoEvents[0].tempo, 90, 1e-9);
    EXPECT_TRUE(s.warnings.empty());

    // The same marking in 6/8 is counted in eighths: 1.5 quarters are 3 eighths a second, so 180 a
    // minute.
    const auto compound = read(mscx(staff(1, {SIG68 + tempo("1.5")})));
    EXPECT_EQ(compound.beatUnit, 8);
    EXPECT_NEAR(compound.tempoEvents[0].tempo, 180, 1e-9);
}

TEST(MuseScore, GradualTempoChangeRampsTheLastTempo) {
    // Indexes start at 0 and bars at 1: the tempos stand in bars 5 and 12, and the accelerando in
    // bar 9.
    std::vector<std::string> bars(12);
    bars[0] = SIG44;
    bars[4] = tempo("1");
    bars[8] = "<GradualTempoChange><tempoChangeType>accelerando</tempoChangeType></GradualTempoChange>";
    bars[11] = tempo("2");
    const auto s = read(mscx(staff(1, bars)));
    ASSERT_EQ(s.tempoEvents.size(), 3u); // the first marking is held from bar 1
    EXPECT_EQ(s.tempoEvents[0].startBar, 1);
    EXPECT_FALSE(s.tempoEvents[0].ramp);
    EXPECT_EQ(s.tempoEvents[1].startBar, 5);
    // The accelerando adds no event of its own. It turns the tempo in force, that of bar 5, into a
    // ramp towards the next event in bar 12.
    EXPECT_TRUE(s.tempoEvents[1].ramp);
    EXPECT_EQ(s.tempoEvents[2].startBar, 12);
    EXPECT_NEAR(s.tempoEvents[2].tempo, 120, 1e-9);
}

TEST(MuseScore, MarksFermatasDefaults) {
    // Bar 1 is empty, so everything found must be reported for bar 2. Tags inside the mark's text
    // are dropped and its ends trimmed, a blank mark is left out, and two fermatas in a bar list
    // it once.
    const auto s = read(mscx(staff(1, {"", "<RehearsalMark><text><b>Door</b> slam </text></RehearsalMark><Fermata/>"
                                           "<Fermata/><RehearsalMark><text> </text></RehearsalMark>"})));
    ASSERT_EQ(s.marks.size(), 1u);
    EXPECT_EQ(s.marks[0], (ScoreMark{2, "Door slam"}));
    EXPECT_EQ(s.fermataBars, std::vector<int>{2});
    const std::vector<std::string> warnings{"No time signature found. Assumed 4/4.",
                                            "No tempo marking found. Assumed ♩=120."};
    EXPECT_EQ(s.warnings, warnings);
}

TEST(MuseScore, NotesFromVoicesChordsInMeasuresAndTuplets) {
    // The first part owns two staves, which share its trimmed name. The second has no trackName
    // and falls back to its instrument's long name. The fourth staff has no content below, so it
    // adds no notes.
    const std::string parts = "<Part><Staff id=\"1\"/><Staff id=\"2\"/><trackName> Piano </trackName></Part>"
                              "<Part><Staff id=\"3\"/><Instrument><longName>Horn in F</longName></Instrument></Part>"
                              "<Part><Staff id=\"4\"/></Part>";
    const std::string tieNext = "<Spanner type=\"Tie\"><Tie/><next/></Spanner>";
    const std::string tiePrev = "<Spanner type=\"Tie\"><prev/></Spanner>";
    // Two tied halves must come out as one note of 4 beats.
    const std::string tiedPair = "<Chord><durationType>half</durationType><Note>" + tieNext +
                                 "<pitch>60</pitch></Note></Chord><Chord><durationType>half</durationType><Note>" +
                                 tiePrev + "<pitch>60</pitch></Note></Chord>";
    // A dotted quarter is 1.5 beats, and 3 in the time of 2 makes it 1.5 * 2 / 3 = 1 beat. The
    // quarter after endTuplet has its full length again and starts at beat 1.
    const std::string triplet = "<Tuplet><normalNotes>2</normalNotes><actualNotes>3</actualNotes></Tuplet>" +
                                chord("quarter", 62, "<dots>1</dots>") + "<endTuplet/>" + chord("quarter", 64);
    // The grace chord yields no note and takes no time, so the whole note still starts at 0. Its
    // pitch of 200 is above the MIDI range and is limited to 127.
    const std::string graceThenChord = chord("eighth", 70, "<acciaccatura/>") + chord("whole", 200);
    // Staff 2 writes chords straight in the measure, as MuseScore 3 may; staff 3 uses two voices.
    const std::string staves = staff(1, {SIG44 + tiedPair, triplet}) + "<Staff id=\"2\"><Measure>" + graceThenChord +
                               "</Measure><Measure><Rest><durationType>measure</durationType>"
                               "</Rest>" +
                               chord("quarter", 40) + "</Measure></Staff>" + "<Staff id=\"3\"><Measure><voice>" +
                               chord("whole", 50) +
                               "</voice><voice><Rest><durationType>half"
                               "</durationType></Rest>" +
                               chord("half", 52) + "</voice></Measure></Staff>";
    const auto s = read(mscx(staves, parts));
    struct Expect {
        int staff;
        int bar;
        double off;
        double dur;
        int midi;
        const char* name;
    };
    // Staff numbers start at 0 here, while the ids in the file start at 1. On the second staff,
    // the full-bar rest moves the quarter after it to beat 4. On the third, the second voice
    // counts from the start of the bar again, so its half rest puts the chord at beat 2.
    const Expect expected[] = {
        {0, 1, 0, 4, 60, "Piano"},     {0, 2, 0, 1, 62, "Piano"}, {0, 2, 1, 1, 64, "Piano"},
        {1, 1, 0, 4, 127, "Piano"},    {1, 2, 4, 1, 40, "Piano"}, {2, 1, 0, 4, 50, "Horn in F"},
        {2, 1, 2, 2, 52, "Horn in F"},
    };
    ASSERT_EQ(s.notes.size(), std::size(expected));
    for (std::size_t i = 0; i < s.notes.size(); ++i) {
        SCOPED_TRACE(i);
        const ScoreNote& n = s.notes[i];
        EXPECT_EQ(n.staff, expected[i].staff);
        EXPECT_EQ(n.bar, expected[i].bar);
        EXPECT_NEAR(n.offBeats, expected[i].off, 1e-12);
        EXPECT_NEAR(n.durBeats, expected[i].dur, 1e-12);
        EXPECT_EQ(n.midi, expected[i].midi);
        EXPECT_EQ(n.staffName, std::optional<std::string>(expected[i].name));
        // The file gives these notes a pitch number alone, so there is no letter name to report.
        EXPECT_FALSE(n.step.has_value());
    }
}

TEST(MuseScore, OttavaLinesGiveSoundingPitch) {
    // MuseScore stores the written pitch under an ottava line; MusicXML and the ear get the sounding one.
    const auto ottava = [](const char* subtype, const char* to) {
        // The end of the line is given as a distance from its start: whole measures plus a
        // fraction of a whole note, which may be negative.
        return std::string("<Spanner type=\"Ottava\"><Ottava><subtype>") + subtype +
               "</subtype></Ottava><next><location>" + to + "</location></next></Spanner>";
    };
    // The line starts at beat 1. One measure forward and half a whole note back is 4 - 2 = 2 beats
    // later, so it ends at beat 3: 62 and 64 sound an octave higher, while 65, which starts just
    // where the line ends, does not.
    const std::string bar1 = SIG44 + chord("quarter", 60) +
                             ottava("8va", "<measures>1</measures><fractions>-1/2</fractions>") + chord("quarter", 62) +
                             chord("quarter", 64) + chord("quarter", 65);
    // Two octaves down for two beats: 67 sounds as 67 - 24 = 43, and 69 starts at the line's end
    // and stays.
    const std::string bar2 = ottava("15mb", "<fractions>1/2</fractions>") + chord("half", 67) + chord("half", 69);
    const auto s = read(mscx(staff(1, {bar1, bar2})));
    std::vector<int> midi;
    for (const ScoreNote& n : s.notes) midi.push_back(n.midi);
    EXPECT_EQ(midi, (std::vector<int>{60, 74, 76, 65, 43, 69}));
}

TEST(MuseScore, PartExcerptsNestedInTheScoreAreNotReadAgain) {
    // MuseScore 3 keeps each part excerpt as a Score inside the main one, repeating its staves.
    const std::string parts = "<Part><Staff id=\"1\"/><trackName>Flute</trackName></Part>";
    // Uses the same staff id as the main score but another part name, so reading it would show up
    // as doubled notes or a changed name.
    const std::string excerpt = "<Score><Part><Staff id=\"1\"/><trackName>Flute part</trackName></Part>" +
                                staff(1, {SIG44 + chord("whole", 60), chord("whole", 62)}) + "</Score>";
    const auto s = read(mscx(staff(1, {SIG44 + chord("whole", 60), chord("whole", 62)}) + excerpt, parts));
    ASSERT_EQ(s.notes.size(), 2u);
    for (const ScoreNote& n : s.notes) {
        EXPECT_EQ(n.staff, 0);
        EXPECT_EQ(n.staffName, std::optional<std::string>("Flute"));
    }
    EXPECT_EQ(s.measureCount, 2);
}

// A small archive must not make the reader build a tree many times the size of any real score: a long run
// of tiny elements inflates to 18 times its text once parsed.
TEST(MuseScore, ArchiveOfTinyElementsIsRefused) {
    const std::string tooLarge = "This MuseScore file's score is too large to read";
    // 33 KB whose score inflates to just over 32 MB of <a/>: refused by its stated size, or, when its headers
    // claim 1,000 bytes, while inflating.
    for (const char* file : {"scores/tiny_elements.mscz", "scores/tiny_elements_lying.mscz"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> bomb = testing::fixtureBytes(file);
        // The file itself is small, so its size on disk cannot be what gets it refused.
        ASSERT_LT(bomb.size(), 64u * 1024u);
        EXPECT_EQ(parseMsczStructure(bomb).error, tooLarge);
    }
    // Under the size cap, such runs are refused by their density (xml_budget_test.cpp).
}

TEST(MuseScore, RehearsalMarksNestedInMarksAreReadOnce) {
    // Each mark's text gathered from its whole subtree made nested marks quadratic in time and memory.
    constexpr int DEPTH = 5000;
    std::string nested;
    // Each mark is opened inside the one before and closed only by the second loop, so the
    // outermost mark contains the text of all 5000.
    for (int i = 0; i < DEPTH; ++i) nested += "<RehearsalMark><text>A</text>";
    for (int i = 0; i < DEPTH; ++i) nested += "</RehearsalMark>";
    const auto s = read(mscx(staff(1, {SIG44 + nested})));
    // The whole nest counts as one mark, with text that runs on from mark to mark up to the limit.
    ASSERT_EQ(s.marks.size(), 1u);
    EXPECT_EQ(s.marks[0].bar, 1);
    EXPECT_LE(s.marks[0].text.size(), 256u);
    EXPECT_EQ(s.marks[0].text.substr(0, 3), "AAA");
}

TEST(MuseScore, MarksPerBarAndTheirTextAreBounded) {
    std::string many;
    for (int i = 0; i < 20; ++i) many += "<RehearsalMark><text>M" + std::to_string(i) + "</text></RehearsalMark>";
    // 300 characters and then one of two bytes in UTF-8; the text kept is the first 256, all plain
    // x.
    const std::string longText = "<RehearsalMark><text>" + std::string(300, 'x') + "\u00e9</text></RehearsalMark>";
    const auto s = read(mscx(staff(1, {SIG44 + many, longText})));
    // 16 of the 20 marks in bar 1, M0 to M15, plus the one in bar 2. The limit applies to each bar
    // separately.
    ASSERT_EQ(s.marks.size(), 17u);
    EXPECT_EQ(s.marks[15], (ScoreMark{1, "M15"}));
    EXPECT_EQ(s.marks[16], (ScoreMark{2, std::string(256, 'x')}));
    EXPECT_EQ(s.warnings.back(), "Only the first 16 rehearsal marks of a bar are read; more were left out in bar 1.");
}

} // namespace
} // namespace velvane
