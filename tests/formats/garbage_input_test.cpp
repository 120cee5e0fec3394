// Every reader faces files nobody here wrote: damaged, truncated, hostile or simply not what their
// name says. Each must answer its error or an empty result: never crash, hang or read out of bounds
// (CI runs these under AddressSanitizer and UndefinedBehaviorSanitizer).
#include "formats/fuzz_entry.h"
#include "formats/marker_files.h"
#include "formats/midi_reader.h"
#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"
#include "formats/spotting.h"

#include "fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::string nested(const std::string& prefix, int depth, const std::string& suffix) {
    std::string s = prefix;
    s.reserve(prefix.size() + std::size_t(depth) * 7 + suffix.size());
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s + suffix;
}

TEST(GarbageInput, XmlBombs) {
    const std::string deep = nested("<score-partwise><part id=\"P1\"><measure><direction>", 200000,
                                    "</direction></measure></part></score-partwise>");
    const ImportResult r = parseMusicXmlStructure(deep);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.data->measureCount, 1);
    const std::string deepMscx =
        nested("<museScore><Score><Staff><Measure>", 200000, "</Measure></Staff></Score></museScore>");
    EXPECT_TRUE(parseMscxStructure(deepMscx).ok());

    const std::string huge = "<score-partwise><part id=\"P1\"><measure><sound tempo=\"" + std::string(4'000'000, '9') +
                             "\"/></measure></part></score-partwise>";
    const ImportResult big = parseMusicXmlStructure(huge);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.data->tempoEvents.size(), 1u); // an infinite tempo is no tempo: the default stands
    EXPECT_EQ(big.data->tempoEvents[0].tempo, 120);

    // Entities are never expanded, so the classic "billion laughs" costs nothing.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i) laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
    laughs += "]><score-partwise><part id=\"P1\"><measure><direction><direction-type><rehearsal>&l9;</rehearsal>"
              "</direction-type></direction></measure></part></score-partwise>";
    EXPECT_NO_FATAL_FAILURE((void)parseMusicXmlStructure(laughs));
}

TEST(GarbageInput, ScoreValuesOutOfRange) {
    const std::string xml =
        "<score-partwise><part id=\"P1\"><measure implicit=\"yes\"><attributes><divisions>1e308</divisions>"
        "<time><beats>99999999999999</beats><beat-type>-4</beat-type></time><key><fifths>nan</fifths></key>"
        "</attributes><note><pitch><step>H</step><octave>4</octave></pitch><duration>1e308</duration></note>"
        "<note><pitch><step>C</step><octave>1e300</octave><alter>-1e300</alter></pitch><duration>1e308</"
        "duration>"
        "</note><backup><duration>-1e308</duration></backup></measure></part></score-partwise>";
    const ImportResult r = parseMusicXmlStructure(xml);
    ASSERT_TRUE(r.ok());
    for (const ScoreNote& n : r.data->notes) {
        EXPECT_GE(n.midi, 0);
        EXPECT_LE(n.midi, 127);
    }
    const std::string mscx = "<museScore><Score><Staff><Measure len=\"99999999999/0\"><voice><TimeSig><sigN>-3</sigN>"
                             "<sigD>4</sigD></TimeSig><Tempo><tempo>1e400</tempo></Tempo><Chord><dots>9999999</dots>"
                             "<durationType>quarter</durationType><Note><pitch>-5</pitch></Note></Chord></voice>"
                             "</Measure></Staff></Score></museScore>";
    const ImportResult m = parseMscxStructure(mscx);
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m.data->notes.size(), 1u);
    EXPECT_EQ(m.data->notes[0].midi, 0);
}

TEST(GarbageInput, TruncatedAndDamagedArchives) {
    const Bytes mscz = testing::fixtureBytes("scores/sync_cues.mscz");
    ASSERT_GT(mscz.size(), 1000u);
    for (std::size_t cut : {std::size_t(0), std::size_t(4), std::size_t(30), mscz.size() / 2, mscz.size() - 1}) {
        SCOPED_TRACE(cut);
        const ImportResult r = parseMsczStructure(std::span(mscz.data(), cut));
        EXPECT_FALSE(r.ok());
    }
    // A damaged byte inside the compressed score fails its checksum rather than yielding a half score.
    const std::string name = "sync_cues.mscx";
    const auto entry = std::search(mscz.begin(), mscz.end(), name.begin(), name.end());
    ASSERT_NE(entry, mscz.end());
    Bytes damaged = mscz;
    damaged[std::size_t(entry - mscz.begin()) + name.size() + 300] ^= 0x5A;
    EXPECT_EQ(parseMsczStructure(damaged).error, "Not a readable MuseScore file (.mscz)");
}

TEST(GarbageInput, MidiLengthsPastTheEnd) {
    // Header length near 4 GiB, a track count far above the chunks present, a track length past the
    // end and a variable-length quantity that never ends.
    const Bytes hugeHeader{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0xFF, 0xFF, 1, 0xE0};
    EXPECT_FALSE(parseMidiNotes(hugeHeader, {{1, 4, 4}}, 4));
    Bytes endless{'M',  'T', 'h',  'd', 0,   0,   0,   6,    0,    1,    0xFF,
                  0xFF, 1,   0xE0, 'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF};
    endless.insert(endless.end(), 64, 0xFF);
    EXPECT_FALSE(parseMidiNotes(endless, {{1, 4, 4}}, 4));
    Bytes meta{'M', 'T', 'h', 'd', 0, 0, 0,  6, 0,    0,    0,    1,    1,    0xE0, 'M',
               'T', 'r', 'k', 0,   0, 0, 40, 0, 0xFF, 0x03, 0x8F, 0xFF, 0xFF, 0x7F, 'x'};
    EXPECT_FALSE(parseMidiNotes(meta, {{1, 4, 4}}, 4));
}

TEST(GarbageInput, BinaryJunkAsSpottingText) {
    std::mt19937 rng(7);
    std::string junk(1 << 16, '\0');
    for (char& c : junk) c = char(rng());
    for (RateKey rate : RATE_KEYS) EXPECT_NO_FATAL_FAILURE((void)parseSpottingText(junk, rate));
    // One enormous line of timecode characters, and an event line made of separators.
    const std::string line(1 << 20, ':');
    EXPECT_TRUE(parseSpottingText("1" + line, RateKey::R24).empty());
    EXPECT_TRUE(parseSpottingText("TITLE: x\n001 " + std::string(100000, '1') + "\n", RateKey::R24).empty());
}

// Marker files keep their times in attributes: damage there, with the XML still well formed, reaches the time
// arithmetic; a file nested very deep must be answered, not overflow the stack.
TEST(GarbageInput, DamagedMarkerFiles) {
    const Bytes original = testing::fixtureBytes("spotting/markers.fcpxml");
    std::vector<std::size_t> valueBytes;
    bool inValue = false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (original[i] == '"')
            inValue = !inValue;
        else if (inValue)
            valueBytes.push_back(i);
    }
    ASSERT_FALSE(valueBytes.empty());
    const std::string alphabet = "0123456789-/s9999999999";
    std::mt19937 rng(1111);
    for (int round = 0; round < 200; ++round) {
        Bytes b = original;
        const int changes = 1 + int(rng() % 6);
        for (int i = 0; i < changes; ++i)
            b[valueBytes[rng() % valueBytes.size()]] = std::uint8_t(alphabet[rng() % alphabet.size()]);
        EXPECT_EQ(fuzzMarkerFile(b.data(), b.size()), 0);
    }
    // 300 000 levels: far past what a recursive walk survives on an 8 MB stack, yet cheap under the sanitizers.
    std::string deep = "<fcpxml><sequence>";
    for (int i = 0; i < 300000; ++i) deep += "<clip offset=\"1s\">";
    deep += "<marker start=\"1s\" value=\"deep\"/>";
    for (int i = 0; i < 300000; ++i) deep += "</clip>";
    deep += "</sequence></fcpxml>";
    const auto read = readMarkerFile(deep, RateKey::R24);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->hits.size() + read->unread.size(), 1u);
    EXPECT_NE(readMarkerFile(deep.substr(0, deep.size() / 2), RateKey::R24)->error, ""); // cut off halfway
}

// A tiny deterministic mutation fuzzer over real files: flips, truncations and random splices, through
// the same entry points a coverage-guided fuzzer would call.
TEST(GarbageInput, MutatedRealFilesThroughFuzzEntries) {
    struct Target {
        const char* fixture;
        int (*entry)(const std::uint8_t*, std::size_t);
        int rounds;
    };
    const Target targets[] = {
        {"scores/sync_cues.musicxml", fuzzMusicXml, 60},
        {"scores/sync_cues.mscx", fuzzMscx, 60},
        {"scores/compound.mscz", fuzzMscz, 60},
        {"midi/sync_cues.mid", fuzzMidi, 300},
        {"midi/Reunion.mid", fuzzMidi, 100},
        {"spotting/locators.edl", fuzzSpotting, 60},
        {"spotting/markers.csv", fuzzSpotting, 60},
        {"spotting/markers.fcpxml", fuzzMarkerFile, 60},
        {"spotting/resolve-markers.edl", fuzzMarkerFile, 100},
        {"spotting/markers.otio", fuzzMarkerFile, 100},
        {"spotting/markers.xml", fuzzMarkerFile, 100},
        {"spotting/resolve-markers.csv", fuzzMarkerFile, 100},
    };
    std::mt19937 rng(20240611);
    for (const Target& t : targets) {
        SCOPED_TRACE(t.fixture);
        const Bytes original = testing::fixtureBytes(t.fixture);
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < t.rounds; ++round) {
            Bytes b = original;
            const int flips = 1 + int(rng() % 8);
            for (int i = 0; i < flips; ++i) b[rng() % b.size()] = std::uint8_t(rng());
            if (rng() % 3 == 0) b.resize(rng() % b.size());
            EXPECT_EQ(t.entry(b.data(), b.size()), 0);
        }
    }
    // Damage that keeps the XML well formed reaches the readers' own logic: text between tags becomes
    // other numbers, signs, letters and fractions.
    const std::string alphabet = "0123456789-+.e/ xX";
    using Entry = int (*)(const std::uint8_t*, std::size_t);
    const std::pair<const char*, Entry> xmlTargets[] = {{"scores/sync_cues.musicxml", fuzzMusicXml},
                                                        {"scores/compound.musicxml", fuzzMusicXml},
                                                        {"scores/sync_cues.mscx", fuzzMscx},
                                                        {"scores/compound.mscx", fuzzMscx},
                                                        {"spotting/markers.xml", fuzzMarkerFile}};
    for (const auto& [fixture, entry] : xmlTargets) {
        SCOPED_TRACE(fixture);
        const Bytes original = testing::fixtureBytes(fixture);
        std::vector<std::size_t> textBytes;
        bool inText = false;
        for (std::size_t i = 0; i < original.size(); ++i) {
            if (original[i] == '<')
                inText = false;
            else if (original[i] == '>')
                inText = true;
            else if (inText && original[i] > ' ')
                textBytes.push_back(i);
        }
        ASSERT_FALSE(textBytes.empty());
        for (int round = 0; round < 150; ++round) {
            Bytes b = original;
            const int changes = 1 + int(rng() % 12);
            for (int i = 0; i < changes; ++i)
                b[textBytes[rng() % textBytes.size()]] = std::uint8_t(alphabet[rng() % alphabet.size()]);
            EXPECT_EQ(entry(b.data(), b.size()), 0);
        }
    }
    for (auto entry : {fuzzMusicXml, fuzzMscx, fuzzMscz, fuzzMidi, fuzzSpotting, fuzzMarkerFile, fuzzSpottingOneRate,
                       fuzzMarkerFileOneRate}) {
        EXPECT_EQ(entry(nullptr, 0), 0);
        const Bytes mthd = bytesOf("MThd");
        EXPECT_EQ(entry(mthd.data(), mthd.size()), 0);
    }
}

} // namespace
} // namespace velvane
