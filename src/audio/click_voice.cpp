/*
 * Synthesises a click sample by sample, either as a triangle tone under an envelope or as noise
 * through a band-pass filter. begin() resets the voice and picks the path, and a set noise_
 * pointer is what renderAdd() goes by. A tone sample depends only on its frame number, but the
 * noise path carries filter memory, so its frames must be rendered once each and in order. The
 * noise is borrowed and must outlive the rendering.
 */
#include "audio/click_voice.h"

#include <cmath>
#include <numbers>

namespace velvane {

namespace {

constexpr double kFloor = 0.0001; // an exponential ramp cannot reach 0: the click starts and ends here
constexpr double kToneAttack = 0.002;
constexpr double kToneEnd = 0.055;
constexpr double kPunchGain = 0.7;
constexpr double kPunchEnd = 0.06;
constexpr double kPunchCentreHz = 2200.0;
constexpr double kPunchQ = 1.2;

// The value of an exponential ramp from `from` to `to` over `length` seconds, `t` seconds in.
double expRamp(double from, double to, double t, double length) { return from * std::pow(to / from, t / length); }

// A triangle of period 1 starting at 0 and rising, as an oscillator's triangle wave starts.
double triangle(double phase) {
    // Wraps to 0 up to 1; the pieces below then give 1 at 0.25, 0 at 0.5 and -1 at 0.75.
    phase -= std::floor(phase);
    if (phase < 0.25) return 4.0 * phase;
    if (phase < 0.75) return 2.0 - 4.0 * phase;
    return 4.0 * phase - 4.0;
}

} // namespace

AudioBuffer buildPunchBuffer(int sampleRate, std::mt19937& rng) {
    const auto n = static_cast<std::size_t>(std::llround(PUNCH_NOISE_SECONDS * sampleRate));
    std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
    AudioBuffer buffer;
    buffer.sampleRate = sampleRate;
    buffer.channels.assign(1, std::vector<float>(n));
    for (std::size_t i = 0; i < n; ++i) {
        // Squared below, so halfway through the noise is down to a quarter of its level.
        const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(n);
        buffer.channels[0][i] = static_cast<float>(uniform(rng) * fade * fade);
    }
    return buffer;
}

std::int64_t clickLengthFrames(int sampleRate) { return std::llround(CLICK_LENGTH_SECONDS * sampleRate); }

void ClickVoice::begin(ClickKind kind, const AudioBuffer* noise, int sampleRate) {
    *this = ClickVoice{};
    sampleRate_ = sampleRate;
    length_ = clickLengthFrames(sampleRate);
    // A hit without usable noise falls through to the tone and sounds like a plain beat.
    if (kind == ClickKind::hit && noise != nullptr && !noise->channels.empty()) {
        noise_ = noise->channels[0].data();
        noiseFrames_ = static_cast<std::int64_t>(noise->frames());
        // Band-pass with 0 dB peak gain (the audio-graph biquad's "bandpass").
        const double w0 = 2.0 * std::numbers::pi * kPunchCentreHz / sampleRate_;
        const double alpha = std::sin(w0) / (2.0 * kPunchQ);
        const double a0 = 1.0 + alpha;
        // Dividing by a0 here saves it per sample. The b1 coefficient of this filter is zero,
        // which is why punchSample() has no x1_ term.
        b0_ = alpha / a0;
        b2_ = -alpha / a0;
        a1_ = -2.0 * std::cos(w0) / a0;
        a2_ = (1.0 - alpha) / a0;
        return;
    }
    frequency_ = kind == ClickKind::down ? 1500.0 : 1000.0;
    peak_ = kind == ClickKind::down ? 0.5 : 0.32;
}

float ClickVoice::toneSample(std::int64_t n) const {
    const double t = static_cast<double>(n) / sampleRate_;
    double gain = kFloor;
    // The ramps are geometric: 1 ms into the attack a downbeat has reached only about 0.007 of its
    // 0.5 peak.
    if (t < kToneAttack)
        gain = expRamp(kFloor, peak_, t, kToneAttack);
    else if (t < kToneEnd)
        gain = expRamp(peak_, kFloor, t - kToneAttack, kToneEnd - kToneAttack);
    return static_cast<float>(gain * triangle(frequency_ * t));
}

float ClickVoice::punchSample(std::int64_t n) {
    const double x = n < noiseFrames_ ? noise_[n] : 0.0; // the noise ends at 50 ms; the filter rings on
    const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older value moves along before the newer one is overwritten.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    const double t = static_cast<double>(n) / sampleRate_;
    const double gain = t < kPunchEnd ? expRamp(kPunchGain, kFloor, t, kPunchEnd) : kFloor;
    return static_cast<float>(gain * y);
}

void ClickVoice::renderAdd(float* mono, std::int64_t fromFrame, int count) {
    for (int i = 0; i < count; ++i) {
        const std::int64_t n = fromFrame + i;
        // A negative frame means the click starts inside this block: from -100, the first 100
        // samples stay untouched and frame 0 lands on mono[100]. Samples are added, so overlapping
        // clicks mix.
        if (n < 0) continue;
        if (n >= length_) break;
        mono[i] += noise_ != nullptr ? punchSample(n) : toneSample(n);
    }
}

} // namespace velvane
