/*
 * Checks click files from three sides: the bytes of the WAV, the times and levels of the rendered
 * samples, and the policy that decides which beats and hits click. reportCue turns a cue into a
 * report, from which countOffClicks and buildClickEvents derive their clicks; renderClickSamples
 * and renderClickWav take such lists of events. The small readers u32, s16 and tag pick fields at
 * fixed byte offsets, so a header of another size moves the expected positions.
 */
#include "audio/click_wav.h"

#include "audio/click_policy.h"
#include "audio/offline_render.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velvane {
namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened before the shift: as a plain int, a value of 128 or more shifted by
    // 24 would reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int16_t s16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
    return {reinterpret_cast<const char*>(b.data() + at), 4};
}

TEST(ClickWav, AnEmptyListIsOneSecondOfSilence) {
    const std::vector<std::uint8_t> f = renderClickWav({}, 1.0, {});
    // 44 bytes of header and 48000 samples of 2 bytes. The RIFF size leaves out the first 8 bytes,
    // hence 96036.
    ASSERT_EQ(f.size(), 96044u);
    EXPECT_EQ(tag(f, 0), "RIFF");
    EXPECT_EQ(u32(f, 4), 96036u);
    EXPECT_EQ(tag(f, 8), "WAVE");
    EXPECT_EQ(tag(f, 12), "fmt ");
    EXPECT_EQ(u32(f, 24), 48000u);
    EXPECT_EQ(u32(f, 28), 96000u);
    EXPECT_EQ(tag(f, 36), "data");
    EXPECT_EQ(u32(f, 40), 96000u);
    for (std::size_t i = 44; i < f.size(); ++i) ASSERT_EQ(f[i], 0) << i;
}

TEST(ClickWav, BroadcastWaveLayoutAndSampleConversion) {
    const std::vector<float> samples{1.0F, -1.0F, 2.0F, -3.0F, 0.5F, -0.5F, 0.0F};
    // This time reference needs more than 32 bits, so both halves are tested: 7 in the low word at
    // 358 and 1 in the high word at 362.
    const std::vector<std::uint8_t> f = encodeWav16(samples, 44100, (std::uint64_t{1} << 32) + 7);
    // The bext chunk is 602 bytes plus its 8-byte header, 610 in all, and pushes fmt from 12 to
    // 622.
    ASSERT_EQ(f.size(), 44u + 610u + 14u);
    EXPECT_EQ(u32(f, 4), 36u + 610u + 14u);
    EXPECT_EQ(tag(f, 12), "bext");
    EXPECT_EQ(u32(f, 16), 602u);
    EXPECT_EQ(std::memcmp(f.data() + 20, "Velvane click\0", 14), 0);
    EXPECT_EQ(u32(f, 358), 7u);
    EXPECT_EQ(u32(f, 362), 1u);
    EXPECT_EQ(tag(f, 622), "fmt ");
    EXPECT_EQ(u32(f, 622 + 12), 44100u);
    EXPECT_EQ(tag(f, 646), "data");
    EXPECT_EQ(u32(f, 650), 14u);
    // Samples are clamped, then positive ones scale by 32767 and negative ones by 32768, with the
    // fraction dropped: 0.5 gives 16383.5 and so 16383.
    const std::vector<std::int16_t> want{32767, -32768, 32767, -32768, 16383, -16384, 0};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(s16(f, 654 + 2 * i), want[i]) << i;
    const std::vector<std::uint8_t> plain = encodeWav16(samples, 44100, std::nullopt);
    EXPECT_EQ(plain.size(), f.size() - 610);
}

TEST(ClickWav, CountOffAndTimeReference) {
    // Two 4/4 bars at 120 before bar 1 and a cue starting at 01:00:00:00.
    Cue cue = defaultCue();
    cue.tempo = constantTempoMap(120);
    const CueReport report = reportCue(cue);
    ClickWavOpts opts;
    opts.countOff = countOffClicks(report);
    opts.bwfStartSeconds = 3600;
    opts.noiseSeed = 1;
    ASSERT_EQ(opts.countOff.size(), 8u);
    EXPECT_EQ(opts.countOff.front().time, -4.0);
    const std::vector<ClickEvent> events{{0, ClickKind::down}, {-1, ClickKind::beat}, {0.5, ClickKind::hit}};
    const ClickRender r = renderClickSamples(events, 1.0, opts);
    EXPECT_EQ(r.preRoll, 4.0);
    // The file starts 4 s before the cue: (3600 - 4) x 48000 = 172608000.
    EXPECT_EQ(r.timeReference, std::uint64_t{172608000});
    // The hit at 0.5 s lands at 4.5 s, and one more second follows it.
    EXPECT_EQ(r.samples.size(), static_cast<std::size_t>((4.5 + 1.0) * 48000));
    // Bar 1's downbeat at 4.000 s into the file; the event before bar 1 is not rendered.
    const std::vector<std::int64_t> on = test::onsets(r.samples);
    ASSERT_EQ(on.size(), 10u);
    EXPECT_EQ(on[0], 1);
    EXPECT_EQ(on[8], 4 * 48000 + 1);
    const std::vector<std::uint8_t> f = renderClickWav(events, 1.0, opts);
    EXPECT_EQ(u32(f, 358), 172608000u);
    EXPECT_EQ(u32(f, 362), 0u);
    // Near midnight the reference never goes negative.
    opts.bwfStartSeconds = 2;
    // 2 s less the 4 s of pre-roll would be negative, which the unsigned reference cannot hold.
    EXPECT_EQ(renderClickSamples(events, 1.0, opts).timeReference, std::uint64_t{0});
    // The file is clicks at 0.9: a downbeat's peak of 0.5 stays below full scale.
    float peak = 0;
    for (float s : r.samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.4F);
    EXPECT_LE(peak, 1.0F);
}

TEST(ClickWav, RenderEqualsTheMixersOfflineRender) {
    // Overlapping clicks of every kind, one at the very end of the file.
    const std::vector<ClickEvent> events{{0, ClickKind::down},
                                         {0.03, ClickKind::hit},
                                         {0.05, ClickKind::beat},
                                         {0.5, ClickKind::hit},
                                         {0.98, ClickKind::down}};
    ClickWavOpts opts;
    opts.noiseSeed = 7;
    const ClickRender r = renderClickSamples(events, 0.0, opts);
    // The same seed yields the same noise, without which the hits could not match.
    std::mt19937 rng(7);
    const AudioBuffer noise = buildPunchBuffer(48000, rng);
    std::vector<ScheduledClick> list;
    for (const ClickEvent& e : events) list.push_back({e.time, e.kind});
    // The last event is at 0.98 s and no time is added after it, yet the file is a full second;
    // that downbeat is cut after 20 ms in both renders.
    const std::vector<float> mixer = renderClicksOffline(list, 48000, 48000, CLICK_FILE_GAIN, &noise);
    ASSERT_EQ(r.samples.size(), mixer.size());
    for (std::size_t i = 0; i < mixer.size(); ++i) ASSERT_NEAR(r.samples[i], mixer[i], 1e-6F) << i;
}

TEST(ClickPolicy, FeltBeatsSwitchesWarningBarsAndHits) {
    Cue cue = defaultCue();
    cue.tempo = constantTempoMap(180);
    cue.beatUnit = 8;
    cue.timeSignatures = {{1, 6, 8}};
    const CueReport r68 = reportCue(cue);
    const std::vector<ClickEvent> clicks = buildClickEvents(cue, r68, true);
    // 6/8 clicks in dotted quarters: two a bar; the count-off counts all six.
    EXPECT_EQ(clicks[0].kind, ClickKind::down);
    EXPECT_EQ(clicks[1].kind, ClickKind::beat);
    // At 180 eighths a minute, three eighths last 3 x 60 / 180 = 1 s.
    EXPECT_DOUBLE_EQ(clicks[1].time, 1.0);
    EXPECT_EQ(clicks[2].kind, ClickKind::down);
    EXPECT_EQ(countOffClicks(r68).size(), 12u);

    Cue quarter = defaultCue();
    quarter.tempo = constantTempoMap(120); // 12 frames a beat at 24
    quarter.toleranceFrames = 2;
    // Bars last 2 s, so bar 3 is 4 to 6 s and bar 4, the last before the click returns, 6 to 8 s.
    quarter.clickSwitches = std::vector<ClickSwitch>{{3, false}, {5, true}};
    const double frame = 1.0 / 24;
    // 86400 frames are one hour at 24. The first hit is 1 frame from a beat, within the tolerance
    // of 2, so it gets no click of its own.
    quarter.hits = {makeHit("near", framesToTC(86400 + 12 + 1, RateKey::R24)),
                    makeHit("far", framesToTC(86400 + 24 + 3, RateKey::R24)),
                    makeHit("silent", framesToTC(86400 + 4 * 24 + 6, RateKey::R24))};
    const CueReport r = reportCue(quarter);
    const std::vector<ClickEvent> c = buildClickEvents(quarter, r, true);
    std::vector<double> hits;
    int bar3 = 0;
    int warnings = 0;
    for (const ClickEvent& e : c) {
        if (e.kind == ClickKind::hit) hits.push_back(e.time);
        if (e.time >= 4 && e.time < 6) ++bar3;
        if (e.time >= 6 && e.time < 8) {
            ++warnings;
            EXPECT_EQ(e.kind, ClickKind::beat);
        }
    }
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0], 1 + 3 * frame, 1e-9); // three frames off: its own click
    EXPECT_NEAR(hits[1], 4 + 6 * frame, 1e-9); // in the silent bars
    EXPECT_EQ(bar3, 1);                        // only that hit: bar 3 is off
    EXPECT_EQ(warnings, 4);                    // bar 4 warns in plain beats, downbeat included
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), [](auto& a, auto& b) { return a.time < b.time; }));
    // Passing false leaves out the hits' own clicks, two here.
    EXPECT_EQ(buildClickEvents(quarter, r, false).size(), c.size() - 2);
}

} // namespace
} // namespace velvane
