#include "media/audio_pcm.h"

#include "media/audio_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sys/mman.h>

namespace velvane {
namespace {

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The same rule as pcmSampleFromFloat, written so the compiler can vectorise the loops below.
inline std::int16_t toPcm(float s) {
    s = s == s ? s : 0.0f; // NaN is silence
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return static_cast<std::int16_t>(s * 32767.0f);
}

// A long answer fills hundreds of megabytes of fresh memory; taken in 4 KiB pages, the page faults
// cost about as much as decoding. Asking for huge pages where the system offers them on request
// removes most of them. Only a hint: nothing changes where it is not honoured.
void preferHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

class PcmSink final : public AudioSink {
  public:
    void begin(int rate, std::int64_t estimatedFrames) override {
        sampleRate = static_cast<std::uint32_t>(rate);
        limitFrames = static_cast<std::uint64_t>(sampleRate) * PCM_LIMIT_SECONDS;
        // One allocation for the whole answer when the container knows its length (a few percent over,
        // for encoder padding); growing a hundreds-of-megabytes buffer would copy it several times.
        const auto frames = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(std::max<std::int64_t>(estimatedFrames, 0)) + static_cast<std::uint64_t>(rate),
            limitFrames);
        blob.reserve(PCM_HEADER_BYTES + frames * 2 * sizeof(std::int16_t));
        blob.resize(PCM_HEADER_BYTES);
        preferHugePages(blob.data(), blob.capacity());
    }

    bool buffer(const float* samples, int frames, int channels) override {
        // The blob's layout is fixed by the first buffer. A stream whose channel count changes midway
        // (some broadcast AAC) would otherwise mix one- and two-sample frames into one interleaving.
        if (outChannels == 0) outChannels = channels >= 2 ? 2 : 1;
        const std::uint64_t room = limitFrames - frameCount;
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(frames)));
        const auto stride = static_cast<std::size_t>(channels);
        scratch.resize(take * outChannels);
        std::int16_t* out = scratch.data();
        if (outChannels == stride) { // mono into mono, stereo into stereo: one contiguous run
            const std::size_t count = take * stride;
            for (std::size_t i = 0; i < count; ++i) out[i] = toPcm(samples[i]);
        } else if (outChannels == 1) {
            for (std::size_t f = 0; f < take; ++f) out[f] = toPcm(samples[f * stride]);
        } else {
            const std::size_t second = channels >= 2 ? 1 : 0; // a mono buffer in a stereo blob repeats its channel
            for (std::size_t f = 0; f < take; ++f) {
                out[2 * f] = toPcm(samples[f * stride]);
                out[2 * f + 1] = toPcm(samples[f * stride + second]);
            }
        }
        appendLittleEndian(scratch);
        frameCount += take;
        return frameCount < limitFrames;
    }

    std::vector<std::uint8_t> finish() {
        blob[0] = 'V';
        blob[1] = 'L';
        blob[2] = 'P';
        blob[3] = 'C';
        putU32(&blob[4], sampleRate);
        putU32(&blob[8], outChannels);
        putU32(&blob[12], static_cast<std::uint32_t>(frameCount));
        return std::move(blob);
    }

    std::uint64_t frameCount = 0;

  private:
    void appendLittleEndian(const std::vector<std::int16_t>& values) {
        if constexpr (std::endian::native == std::endian::little) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
            blob.insert(blob.end(), bytes, bytes + values.size() * sizeof(std::int16_t));
        } else {
            for (std::int16_t v : values) {
                const auto u = static_cast<std::uint16_t>(v);
                blob.push_back(static_cast<std::uint8_t>(u & 0xff));
                blob.push_back(static_cast<std::uint8_t>(u >> 8));
            }
        }
    }

    std::vector<std::uint8_t> blob;
    std::vector<std::int16_t> scratch;
    std::uint32_t sampleRate = 0;
    std::uint32_t outChannels = 0;
    std::uint64_t limitFrames = 0;
};

} // namespace

std::int16_t pcmSampleFromFloat(float sample) { return toPcm(sample); }

AudioResult<std::vector<std::uint8_t>> computeMediaPcm(const std::string& path) {
    using Result = AudioResult<std::vector<std::uint8_t>>;
    PcmSink sink;
    if (auto error = decodeFirstAudioTrack(path, sink)) return Result::failure(std::move(*error));
    if (sink.frameCount < PCM_MIN_FRAMES) return Result::failure("no decodable audio");
    return Result::success(sink.finish());
}

} // namespace velvane
