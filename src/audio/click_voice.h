#pragma once
// The click instrument, shared by the live metronome and the offline click-track render so that what is
// rehearsed is what the players hear. Sample-level DSP: every value is a function of the sample's distance
// from the click's start, so a click sounds the same at any block size and any start sample.
//
//   tone   a triangle oscillator (1500 Hz for a downbeat, 1000 Hz otherwise) under a gain that rises
//   exponentially from
//          0.0001 to its peak (0.5 down, 0.32 otherwise) in 2 ms and falls exponentially back to 0.0001 at 55
//          ms.
//   punch  (a hit, when punch noise is given) the noise through a band-pass biquad at 2200 Hz, Q 1.2, under a
//   gain of
//          0.7 falling exponentially to 0.0001 at 60 ms.
// Both stop at 70 ms.
#include "audio/audio_buffer.h"
#include "audio/click_event.h"

#include <cstdint>
#include <random>

namespace velvane {

inline constexpr double CLICK_LENGTH_SECONDS = 0.07;
inline constexpr double PUNCH_NOISE_SECONDS = 0.05;

// Mono noise 0.05 s long: sample i of N is uniform in [-1, 1) times (1 - i/N)^2. The generator is the
// caller's (the live engine seeds from the system, tests seed fixed).
[[nodiscard]] AudioBuffer buildPunchBuffer(int sampleRate, std::mt19937& rng);

[[nodiscard]] std::int64_t clickLengthFrames(int sampleRate);

// One sounding click. Trivially copyable so it can live in the mixer's preallocated voice slots.
class ClickVoice {
  public:
    // noise: the punch noise at the same sample rate, or null (a hit then sounds as a plain tone).
    void begin(ClickKind kind, const AudioBuffer* noise, int sampleRate);
    // Adds `count` samples starting `fromFrame` frames into the click to `mono`. Calls must follow each other
    // without gaps (the band-pass filter keeps state). Runs on the audio thread.
    void renderAdd(float* mono, std::int64_t fromFrame, int count);
    [[nodiscard]] std::int64_t lengthFrames() const { return length_; }

  private:
    [[nodiscard]] float toneSample(std::int64_t n) const;
    [[nodiscard]] float punchSample(std::int64_t n);

    const float* noise_ = nullptr;
    std::int64_t noiseFrames_ = 0;
    std::int64_t length_ = 0;
    double sampleRate_ = 48000.0;
    double frequency_ = 1000.0;
    double peak_ = 0.32;
    // Band-pass biquad, normalised coefficients and its two-sample history (direct form I).
    double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

} // namespace velvane
