#include "timing-core/export_midi.h"

#include "export_test_support.h"
#include "timing-core/report.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::hitAtSeconds;
using testing::ofType;
using testing::quarterCue;
using testing::readMetaEvents;

TEST(ExportMidi, VariableLengthQuantities) {
    struct Case {
        double value;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : {Case{0, {0x00}}, Case{127, {0x7F}}, Case{128, {0x81, 0x00}}, Case{9600, {0xCB, 0x00}},
                          Case{16384, {0x81, 0x80, 0x00}}, Case{-5, {0x00}}, Case{127.5, {0x81, 0x00}}}) {
        std::vector<std::uint8_t> out;
        appendVlq(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
}

// The 65-byte example with the SMPTE offset of its start, 01:00:00:00 at 24 fps, after the track name.
TEST(ExportMidi, TheSeventyFourByteExample) {
    const std::vector<std::uint8_t> want{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01,
                                         0xE0, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x34, 0x00, 0xFF, 0x03, 0x13,
                                         0x56, 0x65, 0x6C, 0x76, 0x61, 0x6E, 0x65, 0x20, 0x74, 0x65, 0x6D, 0x70, 0x6F,
                                         0x20, 0x2D, 0x20, 0x43, 0x75, 0x65, 0x00, 0xFF, 0x54, 0x05, 0x01, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51,
                                         0x03, 0x07, 0xA1, 0x20, 0xCB, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(exportMidiTempo(quarterCue(120)), want);
}

TEST(ExportMidi, SmpteOffsetIsTheStartTimecodeWithTheRateCodeDawsRead) {
    struct Case {
        RateKey rate;
        Timecode start;
        std::vector<std::uint8_t> offset; // hours byte (rate code in bits 5-6), minutes, seconds, frames, 0
        std::string note;                 // the text event naming a rate its code does not say
    };
    const std::vector<Case> cases{
        {RateKey::R24, {1, 0, 0, 0}, {0x01, 0, 0, 0, 0}, ""},
        {RateKey::R23_976, {0, 59, 58, 12}, {0x00, 59, 58, 12, 0}, "SMPTE offset at 23.976 fps (written as 24)"},
        {RateKey::R25, {10, 2, 3, 24}, {0x2A, 2, 3, 24, 0}, ""},
        {RateKey::R29_97df, {1, 1, 0, 2}, {0x41, 1, 0, 2, 0}, ""},
        {RateKey::R29_97nd, {1, 0, 0, 29}, {0x61, 0, 0, 29, 0}, "SMPTE offset at 29.97 fps non-drop (written as 30)"},
        {RateKey::R30, {23, 59, 59, 29}, {0x77, 59, 59, 29, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rateKeyText(c.rate)));
        Cue cue = quarterCue(120);
        cue.rate = c.rate;
        cue.startTC = c.start;
        const auto events = readMetaEvents(exportMidiTempo(cue));
        const auto offsets = ofType(events, 0x54);
        ASSERT_EQ(offsets.size(), 1u);
        EXPECT_EQ(offsets[0].tick, 0);
        EXPECT_EQ(offsets[0].data, c.offset);
        const auto texts = ofType(events, 0x01);
        EXPECT_EQ(texts.size(), c.note.empty() ? 0u : 1u);
        if (!texts.empty()) {
            EXPECT_EQ(texts[0].text(), c.note);
        }
        // Nothing but the track name comes before it.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1].type, 0x54);
    }
}

TEST(ExportMidi, ATimeSignatureOnlyWhereTheMeterChanges) {
    Cue cue = quarterCue(120);
    cue.timeSignatures = {{1, 4, 4}, {3, 4, 4}, {5, 3, 4}, {6, 3, 4}, {7, 4, 4}};
    const auto sigs = ofType(readMetaEvents(exportMidiTempo(cue)), 0x58);
    ASSERT_EQ(sigs.size(), 3u);
    // 4/4 at bar 1, 3/4 at bar 5 (16 beats), 4/4 at bar 7 (22 beats).
    EXPECT_EQ(sigs[0].tick, 0);
    EXPECT_EQ(sigs[1].tick, 16 * 480);
    EXPECT_EQ(sigs[1].data[0], 3);
    EXPECT_EQ(sigs[2].tick, 22 * 480);
    EXPECT_EQ(sigs[2].data[0], 4);
}

TEST(ExportMidi, RampStepsAreEachBeatsAverageTempo) {
    Cue cue = quarterCue(60);
    cue.tempo.events = {TempoEvent{1, std::nullopt, 60, true, std::nullopt},
                        TempoEvent{3, std::nullopt, 120, false, std::nullopt}};
    const MidiTempoSteps s = midiTempoSteps(cue);
    const std::vector<TempoStep> want{{0, 942264},    {480, 842884},  {960, 762481},  {1440, 696091}, {1920, 640342},
                                      {2400, 592864}, {2880, 551943}, {3360, 516308}, {3840, 500000}};
    EXPECT_EQ(s.steps, want);
    EXPECT_TRUE(s.warnings.empty());
}

TEST(ExportMidi, MetersFermataMarkersAndEdges) {
    // 7/8 counted in quarters, then 4/4: the second signature sits at 3.5 beats.
    Cue mixed = quarterCue(120);
    mixed.timeSignatures = {{1, 7, 8}, {2, 4, 4}};
    const auto sigs = ofType(readMetaEvents(exportMidiTempo(mixed)), 0x58);
    ASSERT_EQ(sigs.size(), 2u);
    EXPECT_EQ(sigs[1].tick, 1680);
    EXPECT_EQ(sigs[0].data, (std::vector<std::uint8_t>{7, 3, 24, 8}));

    // No hits, one tempo: one tempo event at tick 0.
    const auto plain = ofType(readMetaEvents(exportMidiTempo(quarterCue(96))), 0x51);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].tick, 0);

    // A 2 s fermata on bar 2's downbeat at 120: one 2.5 s beat, then back to 500000.
    Cue held = quarterCue(120);
    held.holds = {Hold{2, 1, 2, std::nullopt}};
    const auto steps = midiTempoSteps(held).steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1], (TempoStep{1920, 2500000}));
    EXPECT_EQ(steps[2], (TempoStep{2400, 500000}));

    // Two hits on one tick: two markers in hit order after the tempo step; a hit before bar 1 has none.
    Cue hits = quarterCue(120);
    hits.hits = {hitAtSeconds(hits, 2, "b"), hitAtSeconds(hits, 2, "", "h2"), hitAtSeconds(hits, -1, "early", "h3")};
    const auto events = readMetaEvents(exportMidiTempo(hits));
    const auto markers = ofType(events, 0x06);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].text(), "b");
    EXPECT_EQ(markers[1].text(), "sync point");
    EXPECT_EQ(markers[0].tick, 1920);
    // The file still ends at 20 beats: the early hit does not extend it.
    EXPECT_EQ(events.back().type, 0x2F);
    EXPECT_EQ(events.back().tick, 9600);
}

TEST(ExportMidi, HitMarkersSitAtTheirActualPosition) {
    Cue cue = quarterCue(120);
    cue.hits = {hitAtSeconds(cue, 1.25, "off the beat")}; // 2.5 beats
    const auto markers = ofType(readMetaEvents(exportMidiTempo(cue)), 0x06);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].tick, 1200);
}

// Seconds at a tick when the file's tempo steps are played.
double secondsAtTick(const MidiTempoSteps& s, std::int64_t tick) {
    double micros = 0;
    for (std::size_t i = 0; i < s.steps.size() && s.steps[i].tick < tick; ++i) {
        const std::int64_t until = i + 1 < s.steps.size() ? std::min(tick, s.steps[i + 1].tick) : tick;
        micros += static_cast<double>(s.steps[i].mpqn) * static_cast<double>(until - s.steps[i].tick) / PPQ;
    }
    return micros / 1e6;
}

TEST(ExportMidi, AMarkerInsideARampingBeatSoundsAtItsHit) {
    Cue cue = quarterCue(60);
    cue.tempo.events = {TempoEvent{1, std::nullopt, 60, true, std::nullopt},
                        TempoEvent{3, std::nullopt, 120, false, std::nullopt}};
    cue.hits = {hitAtSeconds(cue, 2.5, "mid-beat")};
    const MidiTempoSteps s = midiTempoSteps(cue);
    const TempoSegments compiled = compileCueTempo(cue);
    const double rel = hitRelSeconds(cue, cue.hits[0]);
    const auto markers = ofType(readMetaEvents(exportMidiTempo(cue)), 0x06);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NEAR(secondsAtTick(s, markers[0].tick), rel, 1e-4);
    // Every beat still at its solved time.
    for (int beat = 0; beat <= 12; ++beat)
        EXPECT_NEAR(secondsAtTick(s, beat * PPQ), timeAtBeat(compiled, beat), 1e-5) << beat;
    // At a steady tempo no step is added.
    Cue steady = quarterCue(120);
    steady.hits = {hitAtSeconds(steady, 2.5, "x")};
    EXPECT_EQ(midiTempoSteps(steady).steps.size(), 1u);
}

TEST(ExportMidi, EighthNoteBeatUnitTicks) {
    Cue cue = quarterCue(180);
    cue.beatUnit = 8;
    cue.timeSignatures = {{1, 6, 8}};
    const auto steps = midiTempoSteps(cue).steps;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].mpqn, 666667); // 180 eighths a minute is 90 quarters
    // Six eighths a bar, four bars plus one: 30 eighths of 240 ticks.
    EXPECT_EQ(midiTempoSteps(cue).endTick, 30 * 240);
}

TEST(ExportMidi, TextIsSevenBitWithoutGarbling) {
    EXPECT_EQ(midiText("Café “Noël” – 5’", 60), "Cafe \"Noel\" - 5'");
    EXPECT_EQ(midiText("Straße", 60), "Strasse");
    EXPECT_EQ(midiText("火 fire", 60), "? fire"); // one mark per character, not per byte
    EXPECT_EQ(midiText("a\nb", 60), "a b");
    EXPECT_EQ(midiText(std::string("\xFF\xFEx", 3), 60), "??x");
    EXPECT_EQ(midiText(std::string(200, 'x'), 60).size(), 60u);
    Cue cue = quarterCue(120, std::string(150, 'n'));
    const auto name = ofType(readMetaEvents(exportMidiTempo(cue)), 0x03);
    EXPECT_EQ(name[0].text().size(), 120u);
}

TEST(ExportMidi, ABeatTooLongForTheFieldIsMadeUpAfterwardsAndReported) {
    // A 40 s fermata at 60: the beat needs 41 s, a quarter holds at most 16.777215 s.
    Cue cue = quarterCue(60);
    cue.holds = {Hold{2, 1, 40, std::nullopt}};
    const MidiTempoSteps s = midiTempoSteps(cue);
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_NE(s.warnings[0].find("bar 2, beat 1"), std::string::npos) << s.warnings[0];
    for (const TempoStep& t : s.steps) EXPECT_LE(t.mpqn, MAX_MPQN);
    // Playing the steps: the time at the last tick equals the solved time of the end beat.
    const TempoSegments compiled = compileCueTempo(cue);
    double micros = 0;
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        const std::int64_t until = i + 1 < s.steps.size() ? s.steps[i + 1].tick : s.endTick;
        micros += static_cast<double>(s.steps[i].mpqn) * static_cast<double>(until - s.steps[i].tick) / PPQ;
    }
    EXPECT_NEAR(micros / 1e6, timeAtBeat(compiled, static_cast<double>(s.endTick) / PPQ), 1e-3);
}

} // namespace
} // namespace velvane
