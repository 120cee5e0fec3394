#include "audio/pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velvane {

namespace {

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

} // namespace

std::optional<AudioBuffer> parsePcm(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "VLPC", 4) != 0) return std::nullopt;
    const std::uint32_t rate = readU32(bytes, 4);
    const std::uint32_t channels = readU32(bytes, 8);
    const std::uint64_t frames = readU32(bytes, 12);
    if (rate < 8000 || rate > 384000 || (channels != 1 && channels != 2)) return std::nullopt;
    if (bytes.size() < 16 + frames * channels * 2) return std::nullopt;
    AudioBuffer buffer;
    buffer.sampleRate = static_cast<int>(rate);
    const std::size_t outFrames = std::max<std::uint64_t>(1, frames);
    buffer.channels.assign(std::max<std::uint32_t>(2, channels), std::vector<float>(outFrames, 0.0F));
    for (std::size_t c = 0; c < buffer.channels.size(); ++c) {
        const std::size_t source = std::min<std::size_t>(c, channels - 1);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t at = 16 + (f * channels + source) * 2;
            const auto sample = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
            buffer.channels[c][f] = static_cast<float>(sample) / 32768.0F;
        }
    }
    return buffer;
}

WaveData bufferPeaks(const AudioBuffer& buffer, int buckets) {
    const double duration = buffer.duration();
    const int n = std::max(16, std::min(buckets, static_cast<int>(std::floor(duration * 20))));
    WaveData wave;
    wave.duration = duration;
    wave.peaks.assign(static_cast<std::size_t>(n), 0.0F);
    const std::size_t samples = buffer.frames();
    std::size_t per = samples / static_cast<std::size_t>(n);
    if (per == 0) per = 1;
    for (const auto& channel : buffer.channels) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const std::size_t from = i * per;
            const std::size_t to = std::min(samples, from + per);
            for (std::size_t s = from; s < to; s += 4) wave.peaks[i] = std::max(wave.peaks[i], std::abs(channel[s]));
        }
    }
    const float loudest = *std::max_element(wave.peaks.begin(), wave.peaks.end());
    if (loudest > 0)
        for (float& p : wave.peaks) p /= loudest;
    return wave;
}

} // namespace velvane
