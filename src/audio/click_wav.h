#pragma once
// The click track file: clicks rendered offline by the live metronome's voice into a mono 16-bit WAV,
// with the count-off sounded first and, when the cue's start is known, a broadcast-wave time reference
// naming the moment of the file's first sample, so a music editor spots it to picture without arithmetic.
//
// Layout (little-endian): RIFF, then with a time reference a 602-byte "bext" chunk (version 0,
// description "Velvane click", TimeReference at byte 358), then "fmt " (PCM, 1 channel, 16 bits), then
// "data". Without a time reference there is no bext chunk and everything after it is 610 bytes earlier.
#include "audio/click_event.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velvane {

inline constexpr int CLICK_RATE_48K = 48000;
inline constexpr int CLICK_RATE_44K = 44100;
inline constexpr float CLICK_FILE_GAIN = 0.9F; // a click file runs near full scale, whatever the live volume
inline constexpr std::size_t BEXT_CHUNK_BYTES = 610;
// The most samples a RIFF file's 32-bit sizes can describe (with the bext chunk): about 12 hours at 48 kHz.
// A damaged cue could ask for more; the render stops there rather than write sizes that wrap.
inline constexpr std::int64_t MAX_WAV_SAMPLES = (0xFFFFFFFFLL - 36 - static_cast<std::int64_t>(BEXT_CHUNK_BYTES)) / 2;

struct ClickWavOpts {
    int sampleRate = CLICK_RATE_48K;        // 48000 or 44100; anything else renders at 48000
    std::vector<ClickEvent> countOff;       // negative times, sounded first
    std::optional<double> bwfStartSeconds;  // the cue's start as seconds of the day
    std::optional<std::uint32_t> noiseSeed; // the punch noise's seed; none draws one from the system
};

// Samples are clamped to [-1, 1]; negatives scale by 32768, the rest by 32767, truncated toward zero.
[[nodiscard]] std::vector<std::uint8_t> encodeWav16(std::span<const float> samples, int sampleRate,
                                                    std::optional<std::uint64_t> timeReference);
// Two channels interleaved (left, right), as long as the shorter of the two; same conversion and header.
[[nodiscard]] std::vector<std::uint8_t> encodeWav16Stereo(std::span<const float> left, std::span<const float> right,
                                                          int sampleRate, std::optional<std::uint64_t> timeReference);

// The samples of the click list as the file will hold them: the count-off and the events from bar 1
// (earlier events are dropped) shifted so the first count-off click is the first sample, at least one
// second long and `tail` seconds past the last click.
struct ClickRender {
    std::vector<float> samples;
    int sampleRate = CLICK_RATE_48K;
    double preRoll = 0; // seconds of count-off before bar 1
    std::optional<std::uint64_t> timeReference;
};
[[nodiscard]] ClickRender renderClickSamples(std::span<const ClickEvent> events, double tail, const ClickWavOpts& opts);

[[nodiscard]] std::vector<std::uint8_t> renderClickWav(std::span<const ClickEvent> events, double tail = 1.0,
                                                       const ClickWavOpts& opts = {});

} // namespace velvane
