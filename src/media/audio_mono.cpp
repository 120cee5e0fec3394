/*
 * Averages the channels of each decoded frame into one float and keeps the results in memory up to
 * a limit. The decoder drives the sink: begin sets that limit, startsAt may record a start time,
 * and buffer appends until it answers false. The finished decode is then moved out to the caller.
 */
#include "media/audio_mono.h"

#include "media/audio_decoder.h"
#include "media/audio_pcm.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

class MonoSink final : public AudioSink {
  public:
    void begin(int rate, std::int64_t estimatedFrames) override {
        decoded.sound.sampleRate = rate;
        limitFrames = static_cast<std::size_t>(rate) * PCM_LIMIT_SECONDS;
        // The estimate is only a hint: a negative one counts as 0, and a huge one cannot reserve
        // past the limit.
        decoded.sound.samples.reserve(
            std::min(limitFrames, static_cast<std::size_t>(std::max<std::int64_t>(0, estimatedFrames))));
    }

    bool buffer(const float* samples, int frames, int channels) override {
        if (channels <= 0) return true;
        auto& out = decoded.sound.samples;
        // `out` never grows past limitFrames, so the subtraction cannot wrap.
        const std::size_t take = std::min(limitFrames - out.size(), static_cast<std::size_t>(std::max(0, frames)));
        const float share = 1.0f / static_cast<float>(channels);
        for (std::size_t f = 0; f < take; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) {
                const float s = samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
                sum += s == s ? s : 0.0f; // NaN, from a broken float source, is silence
            }
            out.push_back(sum * share);
        }
        // A sound ending exactly at the limit is not truncated. Answering false ends decoding
        // without a failure, so the kept part is still returned.
        if (take < static_cast<std::size_t>(frames)) {
            decoded.truncated = true;
            return false;
        }
        return true;
    }

    void startsAt(double seconds) override { decoded.startSeconds = seconds; }

    MonoDecode decoded;
    std::size_t limitFrames = 0;
};

} // namespace

AudioResult<MonoDecode> decodeMonoSound(const std::string& path) {
    MonoSink sink;
    if (auto failure = decodeFirstAudioTrack(path, sink)) return AudioResult<MonoDecode>::failure(*failure);
    // Decoding can end without an error and still have delivered no frames.
    if (sink.decoded.sound.samples.empty()) return AudioResult<MonoDecode>::failure("no decodable audio");
    return AudioResult<MonoDecode>::success(std::move(sink.decoded));
}

std::int64_t soundOffsetSamples(const MonoDecode& sound, double pictureStartSeconds) {
    // Sound at 0.5 s and picture at 0.25 s give 12000 samples at 48000 Hz.
    const double offset = (sound.startSeconds - pictureStartSeconds) * sound.sound.sampleRate;
    return std::isfinite(offset) ? std::llround(offset) : 0;
}

} // namespace velvane
