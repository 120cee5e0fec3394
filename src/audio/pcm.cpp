/*
 * Decodes a small PCM container into one float vector per channel, and reduces such a buffer to
 * waveform peaks. The container is a 16-byte header (tag, rate, channel count, frame count)
 * followed by interleaved 16-bit little-endian samples. A header that fails a check, or data
 * shorter than it promises, yields nullopt.
 */
#include "audio/pcm.h"

#include "audio/peak_fold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velvane {

namespace {

// The caller must have checked that four bytes exist from `at`.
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
    // The 64-bit frame count keeps this product from wrapping. 100 stereo frames need 416 bytes;
    // extra bytes at the end are ignored.
    if (bytes.size() < 16 + frames * channels * 2) return std::nullopt;
    AudioBuffer buffer;
    buffer.sampleRate = static_cast<int>(rate);
    // Zero frames still give one silent sample per channel.
    const std::size_t outFrames = std::max<std::uint64_t>(1, frames);
    buffer.channels.assign(std::max<std::uint32_t>(2, channels), std::vector<float>(outFrames, 0.0F));
    for (std::size_t c = 0; c < buffer.channels.size(); ++c) {
        // Mono input fills both output channels from its single source channel.
        const std::size_t source = std::min<std::size_t>(c, channels - 1);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t at = 16 + (f * channels + source) * 2;
            // The cast restores the sign: bytes 00 80 make 32768, which becomes -32768 and then
            // -1.0.
            const auto sample = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
            buffer.channels[c][f] = static_cast<float>(sample) / 32768.0F;
        }
    }
    return buffer;
}

WaveData bufferPeaks(const AudioBuffer& buffer, int buckets) {
    PeakFold fold(buffer.frames(), buffer.duration(), buckets);
    for (const auto& channel : buffer.channels) {
        // Each channel is fed into the same fold from its first sample.
        fold.rewind();
        fold.add(channel.data(), channel.size(), 1);
    }
    return fold.finish();
}

} // namespace velvane
