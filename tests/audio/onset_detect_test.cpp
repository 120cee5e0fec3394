// Onsets in made-up sound: clicks and low hits mixed into noise and a sustained chord at known samples are
// found within one picture frame, and steady sound alone gives none.
#include "audio/onset_detect.h"
#include "audio/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velvane {
namespace {

constexpr int RATE = 48000;
constexpr std::int64_t SAMPLES_PER_FRAME_24 = RATE / 24; // one frame at 24 fps: the tolerance

// Deterministic white noise in -1 ... 1.
class Noise {
  public:
    // The same seed gives the same sequence, so a failing case can be repeated exactly.
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    float next() {
        // Relies on unsigned arithmetic wrapping at 32 bits. The shift drops the low bits, the
        // least random ones in such a generator, and leaves 24, which a float holds exactly;
        // dividing by 2^23 gives 0 to just under 2, then minus 1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }

  private:
    std::uint32_t state_;
};

std::vector<float> noiseBed(double seconds, float level, std::uint32_t seed) {
    Noise noise(seed);
    std::vector<float> out(static_cast<std::size_t>(seconds * RATE));
    for (float& s : out) s = level * noise.next();
    return out;
}

void addChord(std::vector<float>& out, float level) {
    // Sustained and slowly swelling: music without attacks of its own.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        // Swings between 0.2 and 1.0 over 4 s, slow enough that the change in level is no attack.
        // Dividing the four sines by 4 below keeps the peak within level.
        const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 0.25 * t);
        double v = 0.0;
        for (const double f : {220.0, 277.18, 329.63, 440.0}) v += std::sin(2.0 * std::numbers::pi * f * t);
        out[i] += static_cast<float>(level * swell * v / 4.0);
    }
}

void addClick(std::vector<float>& out, std::int64_t at, float level, std::uint32_t seed) {
    Noise noise(seed);
    // A 5 ms burst of 240 samples, faded to about 0.14 of its level by the end. The second
    // condition cuts it off at the end of the buffer; at must not be negative.
    for (std::int64_t i = 0; i < RATE / 200 && at + i < static_cast<std::int64_t>(out.size()); ++i)
        out[static_cast<std::size_t>(at + i)] += level * noise.next() * static_cast<float>(std::exp(-i / 120.0));
}

void addHit(std::vector<float>& out, std::int64_t at, float level) {
    // Lasts 250 ms, by when the decay is down to about 0.016. The 90 Hz sine starts from zero and
    // needs about 133 samples to reach its first peak, so the attack is softer than a click's.
    for (std::int64_t i = 0; i < RATE / 4 && at + i < static_cast<std::int64_t>(out.size()); ++i) {
        const double t = static_cast<double>(i) / RATE;
        out[static_cast<std::size_t>(at + i)] +=
            static_cast<float>(level * std::exp(-t / 0.06) * std::sin(2.0 * std::numbers::pi * 90.0 * t));
    }
}

TEST(Spectrum, ASineLandsInItsBin) {
    std::vector<float> window(1024);
    // Exactly 64 cycles fit the window, so the tone sits on bin 64 and a Hann window spreads it
    // only to bins 63 and 65; bin 70 should hold nothing but rounding error.
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 64.0 * static_cast<double>(i) / 1024.0));
    const auto magnitudes = hannMagnitudes(window);
    ASSERT_EQ(magnitudes.size(), 513u);
    EXPECT_NEAR(magnitudes[64], 256.0, 1.0); // amplitude x n / 4 under a Hann window
    EXPECT_LT(magnitudes[70], 1e-6);
}

TEST(OnsetDetect, WindowIsAPowerOfTwoNearTwentyMilliseconds) {
    EXPECT_EQ(onsetWindowSamples(48000), 1024);
    EXPECT_EQ(onsetWindowSamples(44100), 1024);
    EXPECT_EQ(onsetWindowSamples(96000), 2048);
    // Shows that the nearest power is taken, not the next one up: 20 ms is 160 samples here,
    // closer to 128 than to 256.
    EXPECT_EQ(onsetWindowSamples(8000), 128);
}

struct Case {
    const char* name;
    float noise;
    float chord;
    bool hits; // low hits rather than clicks
};

TEST(OnsetDetect, ImpactsInNoiseAndMusicAreFoundWithinOneFrame) {
    // The closest two are 29997 samples apart, so even a 12000-sample hit has ended before the
    // next begins, and the last one fits well inside the 240000 samples.
    const std::vector<std::int64_t> at{24000, 61111, 100003, 130000, 170500, 215321};
    const Case cases[] = {
        {"clicks in quiet noise", 0.02f, 0.0f, false},      {"clicks in loud noise", 0.1f, 0.0f, false},
        {"clicks over a chord", 0.01f, 0.3f, false},        {"hits in noise", 0.05f, 0.0f, true},
        {"hits over a chord and noise", 0.03f, 0.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> sound = noiseBed(5.0, c.noise, 7);
        if (c.chord > 0) addChord(sound, c.chord);
        for (std::size_t k = 0; k < at.size(); ++k) {
            if (c.hits)
                addHit(sound, at[k], 0.6f);
            else
                addClick(sound, at[k], 0.7f, static_cast<std::uint32_t>(k + 100));
        }
        const auto onsets = detectOnsets(sound, RATE);
        // An exact count rules out both missed and extra onsets, and must hold before the loop
        // indexes onsets by k.
        ASSERT_EQ(onsets.size(), at.size());
        for (std::size_t k = 0; k < at.size(); ++k) {
            SCOPED_TRACE(at[k]);
            // Half a frame either way, 1000 samples or about 21 ms.
            EXPECT_LE(std::abs(onsets[k].sample - at[k]), SAMPLES_PER_FRAME_24 / 2);
            EXPECT_GT(onsets[k].confidence, 0.0);
        }
    }
}

TEST(OnsetDetect, SteadySoundAndSilenceGiveNone) {
    EXPECT_TRUE(detectOnsets(std::vector<float>(RATE * 2, 0.0f), RATE).empty());
    EXPECT_TRUE(detectOnsets(noiseBed(3.0, 0.1f, 3), RATE).empty());
    // Over these 3 s the swell rises from 0.6 to 1.0 and sinks to 0.2, so a large but gradual
    // change in level must not count as an onset.
    std::vector<float> chord(RATE * 3, 0.0f);
    addChord(chord, 0.4f);
    EXPECT_TRUE(detectOnsets(chord, RATE).size() <= 1u); // only the chord's own start, at the first sample
    EXPECT_TRUE(detectOnsets(std::vector<float>(100, 0.5f), RATE).empty()); // shorter than one window
}

} // namespace
} // namespace velvane
