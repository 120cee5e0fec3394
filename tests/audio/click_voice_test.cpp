/*
 * Renders click sounds and checks them sample by sample, first as single voices, then placed in
 * time by the live mixer and by the offline render. renderVoice supplies the reference: the mixer
 * and offline tests compare their output with the same click rendered alone. Two properties run
 * through the expected numbers: a tone's first sample is zero, so its onset is found one frame
 * after its start, while a punch made from noise is heard on its first frame. Noise comes from
 * fixed seeds, which keeps runs repeatable.
 */
#include "audio/click_voice.h"
#include "audio/offline_render.h"
#include "audio/voice_mixer.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velvane {
namespace {

// Renders in blocks of blockSize, the last one cut to fit, and passes the position within the
// voice with each block. The extra 200 frames at the end let tests see that the voice has stopped.
std::vector<float> renderVoice(ClickKind kind, const AudioBuffer* noise, int rate, int blockSize) {
    ClickVoice voice;
    voice.begin(kind, noise, rate);
    std::vector<float> out(static_cast<std::size_t>(voice.lengthFrames() + 200), 0.0F);
    for (std::size_t at = 0; at < out.size(); at += static_cast<std::size_t>(blockSize)) {
        const int n = static_cast<int>(std::min<std::size_t>(blockSize, out.size() - at));
        voice.renderAdd(out.data() + at, static_cast<std::int64_t>(at), n);
    }
    return out;
}

int zeroCrossings(std::span<const float> s) {
    int n = 0;
    // Zero counts as positive, so 0.1, 0, -0.1 is one crossing, not two.
    for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

TEST(PunchBuffer, FiftyMillisecondsOfFadingNoise) {
    std::mt19937 rng(1);
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const AudioBuffer noise = buildPunchBuffer(rate, rng);
        ASSERT_EQ(noise.channels.size(), 1u);
        const auto n = static_cast<double>(noise.frames());
        EXPECT_EQ(noise.frames(), static_cast<std::size_t>(std::llround(0.05 * rate)));
        for (std::size_t i = 0; i < noise.frames(); ++i) {
            // The fade is squared: halfway through, the limit is 0.25.
            const double fade = (1.0 - i / n) * (1.0 - i / n);
            ASSERT_LE(std::abs(noise.channels[0][i]), fade + 1e-6) << i;
        }
        // The fade is still above 0.9 over these 100 samples, so the check shows that the noise
        // starts loud rather than merely staying under the limit.
        EXPECT_GT(std::abs(*std::max_element(noise.channels[0].begin(), noise.channels[0].begin() + 100)), 0.5F);
    }
}

TEST(ClickVoice, ToneShapeAndPitchPerKind) {
    struct Case {
        ClickKind kind;
        double peak;
        double hz;
    };
    for (const Case& c : {Case{ClickKind::down, 0.5, 1500}, Case{ClickKind::beat, 0.32, 1000},
                          Case{ClickKind::hit, 0.32, 1000}}) { // a hit without noise sounds as a plain beat
        SCOPED_TRACE(std::string(clickKindName(c.kind)));
        const auto out = renderVoice(c.kind, nullptr, 48000, 1024);
        EXPECT_EQ(out[0], 0.0F);
        const float loudest =
            *std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_LE(std::abs(loudest), c.peak + 1e-6);
        EXPECT_GT(std::abs(loudest), c.peak * 0.85);
        // 10-50 ms: two zero crossings per cycle.
        const std::span<const float> middle(out.data() + 480, 1920);
        // For the 1500 Hz downbeat this is 2 x 1500 x 0.04 = 120 crossings, for the others 80; the
        // 2 allows for cycles cut at the edges.
        EXPECT_NEAR(zeroCrossings(middle), 2 * c.hz * 0.04, 2);
        // The gain is back at its floor at 55 ms and the voice ends at 70 ms.
        EXPECT_LT(std::abs(out[static_cast<std::size_t>(0.056 * 48000)]), 0.0002);
        // 70 ms at 48 kHz is 3360 frames, so frame 3359 is the last that sounds.
        EXPECT_EQ(out[3360], 0.0F);
        EXPECT_NE(out[3359], 0.0F);
    }
}

TEST(ClickVoice, PunchIsBandPassedNoiseAndBlockSizeDoesNotChangeIt) {
    std::mt19937 rng(5);
    const AudioBuffer noise = buildPunchBuffer(48000, rng);
    const auto whole = renderVoice(ClickKind::hit, &noise, 48000, 4096);
    // Exact equality needs the voice to carry its filter state from one block to the next, even
    // for blocks of one frame.
    for (int block : {1, 64, 1000}) EXPECT_EQ(renderVoice(ClickKind::hit, &noise, 48000, block), whole) << block;
    EXPECT_NE(whole[0], 0.0F);
    float early = 0;
    for (int i = 0; i < 480; ++i) early = std::max(early, std::abs(whole[static_cast<std::size_t>(i)]));
    EXPECT_GT(early, 0.05F);
    EXPECT_LE(early, 0.7F);
    // The band-pass around 2200 Hz (wide: Q 1.2) slows the noise's zero crossings to a few thousand a second,
    // far below the raw noise's.
    const double filtered = zeroCrossings(std::span<const float>(whole.data(), 2400)) / 0.05;
    const double raw = zeroCrossings(noise.channels[0]) / 0.05;
    EXPECT_LT(filtered, raw / 2);
    EXPECT_GT(filtered, 2 * 1000.0);
    EXPECT_EQ(whole[3360], 0.0F);
}

TEST(VoiceMixer, ClicksStartOnTheirFrameAndRevokedOnesNeverSound) {
    VoiceMixer mixer(48000, 16, 512);
    VoiceStart a{.id = 1, .startFrame = 1000, .kind = ClickKind::down};
    VoiceStart b{.id = 2, .startFrame = 25000, .kind = ClickKind::beat};
    VoiceStart c{.id = 3, .startFrame = 49000, .kind = ClickKind::beat};
    mixer.start(a, 0);
    mixer.start(b, 0);
    mixer.start(c, 0);
    mixer.stop(3); // revoked before it starts
    std::vector<float> stereo(2 * 60000);
    mixer.render(stereo.data(), 60000, 0);
    std::vector<float> left(60000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = stereo[2 * i];
        ASSERT_EQ(stereo[2 * i], stereo[2 * i + 1]);
    }
    // The click at 49000 is missing because it was stopped. No voice may stay active either: the
    // later of the two that played ended at 25000 + 3360 = 28360.
    EXPECT_EQ(test::onsets(left), (std::vector<std::int64_t>{1001, 25001}));
    EXPECT_EQ(mixer.activeVoices(), 0);
    // The same click rendered alone, shifted.
    const auto alone = renderVoice(ClickKind::down, nullptr, 48000, 4096);
    for (std::size_t i = 0; i < 3360; ++i) ASSERT_EQ(left[1000 + i], alone[i]) << i;
}

TEST(VoiceMixer, BufferVoicePlaysFromItsOffsetThroughItsBusGain) {
    // A rising ramp with the right channel negated shows up both a wrong offset and swapped
    // channels.
    AudioBuffer buffer;
    buffer.sampleRate = 48000;
    buffer.channels.assign(2, std::vector<float>(1000));
    for (std::size_t i = 0; i < 1000; ++i) {
        buffer.channels[0][i] = static_cast<float>(i + 1) / 1000.0F;
        buffer.channels[1][i] = -static_cast<float>(i + 1) / 1000.0F;
    }
    VoiceMixer mixer(48000, 4, 256);
    mixer.setBusGain(AudioBus::music, 0.5F);
    // A lengthFrames of -1 plays to the buffer's end: from offset 600 that is 400 frames, heard on
    // output frames 100 to 499.
    mixer.start({.id = 7,
                 .bus = AudioBus::music,
                 .startFrame = 100,
                 .isClick = false,
                 .buffer = &buffer,
                 .offsetFrames = 600,
                 .lengthFrames = -1},
                0);
    std::vector<float> stereo(2 * 1000);
    mixer.render(stereo.data(), 1000, 0);
    EXPECT_EQ(stereo[2 * 99], 0.0F);
    EXPECT_FLOAT_EQ(stereo[2 * 100], 0.5F * 601 / 1000.0F);
    EXPECT_FLOAT_EQ(stereo[2 * 100 + 1], -0.5F * 601 / 1000.0F);
    EXPECT_FLOAT_EQ(stereo[2 * 499], 0.5F * 1.0F);
    EXPECT_EQ(stereo[2 * 500], 0.0F) << "the buffer ran out";
    EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST(OfflineRender, EqualsTheLiveMixerAndPlacesClicksOnTheirFrames) {
    std::mt19937 rng(9);
    const AudioBuffer noise = buildPunchBuffer(48000, rng);
    const std::vector<ScheduledClick> clicks = {{0.0, ClickKind::down}, {0.5, ClickKind::beat}, {1.0, ClickKind::hit}};
    const auto out = renderClicksOffline(clicks, 48000, 60000, 0.9F, &noise);
    ASSERT_EQ(out.size(), 60000u);
    const auto found = test::onsets(out);
    EXPECT_EQ(found, (std::vector<std::int64_t>{1, 24001, 48000})); // the punch's noise is non-zero at once
    const auto alone = renderVoice(ClickKind::beat, nullptr, 48000, 4096);
    // The beat spans frames 24000 to 27359, clear of the other two clicks, so nothing else is
    // mixed into the comparison.
    for (std::size_t i = 0; i < 3360; ++i) ASSERT_FLOAT_EQ(out[24000 + i], 0.9F * alone[i]);
}

} // namespace
} // namespace velvane
