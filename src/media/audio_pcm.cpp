#include "media/audio_pcm.h"

#include "media/audio_decoder.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class PcmSink final : public AudioSink {
  public:
    PcmSink() { blob.resize(PCM_HEADER_BYTES); }

    void begin(int rate) override {
        sampleRate = static_cast<std::uint32_t>(rate);
        limitFrames = static_cast<std::uint64_t>(sampleRate) * PCM_LIMIT_SECONDS;
    }

    bool buffer(const float* samples, int frames, int channels) override {
        // The blob's layout is fixed by the first buffer. A stream whose channel count changes midway
        // (some broadcast AAC) would otherwise mix one- and two-sample frames into one interleaving.
        if (outChannels == 0) outChannels = channels >= 2 ? 2 : 1;
        const std::uint64_t room = limitFrames - frameCount;
        const auto take = static_cast<int>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(frames)));
        const std::size_t at = blob.size();
        blob.resize(at + static_cast<std::size_t>(take) * outChannels * 2);
        std::uint8_t* out = blob.data() + at;
        const int second = channels >= 2 ? 1 : 0; // a mono buffer in a stereo blob repeats its channel
        for (int f = 0; f < take; ++f) {
            const float* frame = samples + static_cast<std::size_t>(f) * channels;
            out = put(out, frame[0]);
            if (outChannels == 2) out = put(out, frame[second]);
        }
        frameCount += static_cast<std::uint64_t>(take);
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
    static std::uint8_t* put(std::uint8_t* out, float sample) {
        const auto v = static_cast<std::uint16_t>(pcmSampleFromFloat(sample));
        out[0] = static_cast<std::uint8_t>(v & 0xff);
        out[1] = static_cast<std::uint8_t>(v >> 8);
        return out + 2;
    }

    std::vector<std::uint8_t> blob;
    std::uint32_t sampleRate = 0;
    std::uint32_t outChannels = 0;
    std::uint64_t limitFrames = 0;
};

} // namespace

std::int16_t pcmSampleFromFloat(float sample) {
    if (std::isnan(sample)) return 0;
    return static_cast<std::int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
}

AudioResult<std::vector<std::uint8_t>> computeMediaPcm(const std::string& path) {
    using Result = AudioResult<std::vector<std::uint8_t>>;
    PcmSink sink;
    if (auto error = decodeFirstAudioTrack(path, sink)) return Result::failure(std::move(*error));
    if (sink.frameCount < PCM_MIN_FRAMES) return Result::failure("no decodable audio");
    return Result::success(sink.finish());
}

} // namespace velvane
