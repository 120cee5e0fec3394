#include "formats/midi_reader.h"

#include "formats/musicxml_reader.h"

#include "fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include <string>
#include <vector>

namespace velvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Composes Standard MIDI Files byte by byte, so each edge case is written exactly as stated.
struct Smf {
    static void be(Bytes& b, std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
    }
    static void vlq(Bytes& b, std::uint32_t v) {
        Bytes rev{std::uint8_t(v & 0x7F)};
        while (v >>= 7) rev.push_back(std::uint8_t(0x80 | (v & 0x7F)));
        b.insert(b.end(), rev.rbegin(), rev.rend());
    }
    static Bytes file(int format, std::uint16_t division, const std::vector<Bytes>& tracks) {
        Bytes b{'M', 'T', 'h', 'd'};
        be(b, 6, 4);
        be(b, std::uint32_t(format), 2);
        be(b, std::uint32_t(tracks.size()), 2);
        be(b, division, 2);
        for (const Bytes& t : tracks) {
            b.insert(b.end(), {'M', 'T', 'r', 'k'});
            be(b, std::uint32_t(t.size()), 4);
            b.insert(b.end(), t.begin(), t.end());
        }
        return b;
    }
};

// Track event helpers: each takes the delta time first.
Bytes ev(std::uint32_t delta, std::initializer_list<std::uint8_t> data) {
    Bytes b;
    Smf::vlq(b, delta);
    b.insert(b.end(), data);
    return b;
}
Bytes name(const std::string& text) {
    Bytes b = ev(0, {0xFF, 0x03});
    Smf::vlq(b, std::uint32_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
const Bytes END = ev(0, {0xFF, 0x2F, 0x00});
const std::vector<TimeSignature> FOUR_FOUR{{1, 4, 4}};

TEST(Midi, TempoTrackAndTwoNoteTracks) {
    const Bytes tempoTrack =
        cat({ev(0, {0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B}), ev(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}), END});
    const Bytes violins = cat({name("  Violins  "), ev(1920, {0x90, 60, 100}), ev(240, {0x80, 60, 0}), END});
    const Bytes basses = cat({name("Basses"), ev(0, {0x91, 36, 90}), ev(1, {0x81, 36, 0}), END});
    const auto r = parseMidiNotes(Smf::file(1, 480, {tempoTrack, violins, basses}), FOUR_FOUR, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tracks, 2);
    ASSERT_EQ(r->notes.size(), 2u);
    const ScoreNote& v = r->notes[0];
    EXPECT_EQ(v.staff, 0);
    EXPECT_EQ(v.staffName, std::optional<std::string>("Violins"));
    EXPECT_EQ(v.bar, 2);
    EXPECT_DOUBLE_EQ(v.offBeats, 0);
    EXPECT_DOUBLE_EQ(v.durBeats, 0.5);
    EXPECT_EQ(v.midi, 60);
    const ScoreNote& b = r->notes[1];
    EXPECT_EQ(b.staff, 1);
    EXPECT_DOUBLE_EQ(b.durBeats, 0.05); // one tick still shows
    // In 6/8 counted in eighths the violins' note is beat index 8: bar 2, two eighths in, one eighth long.
    const auto eighths = parseMidiNotes(Smf::file(1, 480, {tempoTrack, violins}), {{1, 6, 8}}, 8);
    ASSERT_TRUE(eighths);
    EXPECT_EQ(eighths->notes[0].bar, 2);
    EXPECT_DOUBLE_EQ(eighths->notes[0].offBeats, 2);
    EXPECT_DOUBLE_EQ(eighths->notes[0].durBeats, 1);
}

TEST(Midi, RunningStatusVelocityZeroAndRepeatedNoteOn) {
    // Format 0, running status throughout: on 60, on 60 again (ignored), off by velocity 0, then 62.
    const Bytes track =
        cat({ev(0, {0x90, 60, 80}), ev(240, {60, 70}), ev(240, {60, 0}), ev(0, {62, 80}), ev(480, {62, 0}),
             ev(0, {0xB0, 7, 100}), ev(0, {0xC0, 5}), ev(0, {0x90, 64, 1}), ev(960, {0x80, 64, 64}), END});
    const auto r = parseMidiNotes(Smf::file(0, 480, {track}), FOUR_FOUR, 4);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->notes.size(), 3u);
    EXPECT_DOUBLE_EQ(r->notes[0].durBeats, 1); // the first start stays
    EXPECT_DOUBLE_EQ(r->notes[1].offBeats, 1);
    EXPECT_EQ(r->notes[1].midi, 62);
    EXPECT_DOUBLE_EQ(r->notes[2].offBeats, 2);
    EXPECT_DOUBLE_EQ(r->notes[2].durBeats, 2);
    EXPECT_FALSE(r->notes[0].staffName.has_value());
}

TEST(Midi, RefusalsAndDamage) {
    const Bytes note = cat({ev(0, {0x90, 60, 80}), ev(480, {0x80, 60, 0})});
    EXPECT_FALSE(parseMidiNotes(Smf::file(0, 0xE728, {note}), FOUR_FOUR, 4)) << "SMPTE division";
    EXPECT_FALSE(parseMidiNotes(Smf::file(0, 480, {END}), FOUR_FOUR, 4)) << "no notes";
    EXPECT_FALSE(parseMidiNotes(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6}, FOUR_FOUR, 4)) << "short";
    EXPECT_FALSE(parseMidiNotes(Bytes(20, 'x'), FOUR_FOUR, 4)) << "not MIDI";

    // Division 0 reads as 480 ticks per quarter.
    const auto zero = parseMidiNotes(Smf::file(0, 0, {note}), FOUR_FOUR, 4);
    ASSERT_TRUE(zero);
    EXPECT_DOUBLE_EQ(zero->notes[0].durBeats, 1);

    // A track whose length runs past the end of the file keeps what it holds.
    Bytes cut = Smf::file(0, 480, {cat({note, note})});
    cut.resize(cut.size() - 2);
    const auto partial = parseMidiNotes(cut, FOUR_FOUR, 4);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->notes.size(), 1u);

    // A status the reader cannot follow ends the track; notes before it count, notes still open drop.
    const Bytes lost = cat({note, ev(0, {0x90, 62, 80}), ev(0, {0xF4}), ev(0, {0x90, 64, 80}), ev(10, {0x80, 64, 0})});
    const auto kept = parseMidiNotes(Smf::file(0, 480, {lost}), FOUR_FOUR, 4);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->notes.size(), 1u);

    // A chunk that is not a track ends the reading.
    Bytes other = Smf::file(1, 480, {note, note});
    other[14 + 8 + note.size()] = 'X';
    const auto first = parseMidiNotes(other, FOUR_FOUR, 4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tracks, 1);
}

TEST(Midi, TrackNamesAreCutToFortyCharacters) {
    const std::string longName(45, 'n');
    const Bytes track =
        cat({name(longName), name("second name is ignored"), ev(0, {0x90, 60, 80}), ev(480, {0x80, 60, 0}), END});
    const auto r = parseMidiNotes(Smf::file(0, 480, {track}), FOUR_FOUR, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->notes[0].staffName, std::optional<std::string>(std::string(40, 'n')));
    // Bytes above 127 are single-byte characters (Latin-1).
    const Bytes latin = cat({name("Cl\xE9"), ev(0, {0x90, 60, 80}), ev(480, {0x80, 60, 0})});
    EXPECT_EQ(parseMidiNotes(Smf::file(0, 480, {latin}), FOUR_FOUR, 4)->notes[0].staffName,
              std::optional<std::string>("Cl\u00e9"));
}

TEST(Midi, MuseScoreExportLandsOnTheScoresBars) {
    // MuseScore's MIDI export of the fixture score: tick 0 is the pickup's start, so read with the
    // score's own meters (pickup included) every note lands on the bar and offset the score gives it.
    const ImportResult score = parseMusicXmlStructure(testing::fixtureText("scores/sync_cues.musicxml"));
    ASSERT_TRUE(score.ok());
    const auto midi = parseMidiNotes(testing::fixtureBytes("midi/sync_cues.mid"), score.data->timeSignatures, 4);
    ASSERT_TRUE(midi);
    EXPECT_EQ(midi->tracks, 2);
    // MuseScore plays the bar 4-5 tie as one note (two in the score) and plays bar 6's acciaccatura on
    // the beat, delaying the main note (the score gives the grace note no time): one fewer, one more.
    EXPECT_EQ(midi->notes.size(), score.data->notes.size());
    const auto graceBar = [](const ScoreNote& n) { return n.staff == 0 && n.bar == 6; };
    std::vector<std::tuple<int, int, long long>> fromMidi, fromScore;
    for (const ScoreNote& n : midi->notes)
        if (!graceBar(n)) fromMidi.emplace_back(n.staff, n.bar, std::llround(n.offBeats * 1000));
    for (const ScoreNote& n : score.data->notes)
        if (!(n.bar == 5 && n.midi == 76) && !graceBar(n))
            fromScore.emplace_back(n.staff, n.bar, std::llround(n.offBeats * 1000));
    std::sort(fromMidi.begin(), fromMidi.end());
    std::sort(fromScore.begin(), fromScore.end());
    EXPECT_EQ(fromMidi, fromScore);

    const auto demo = parseMidiNotes(testing::fixtureBytes("midi/Reunion.mid"), FOUR_FOUR, 4);
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->tracks, 2);
    EXPECT_GT(demo->notes.size(), 300u);
}

} // namespace
} // namespace velvane
