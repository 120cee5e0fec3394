#include "ui/decode_peaks.h"

#include "audio/peak_fold.h"
#include "media/audio_decoder.h"

namespace velvane {
namespace {

// The strip's bucket width depends on the whole length, which only a full decode tells exactly. A
// feature's sound held decoded would take gigabytes, so the bytes are decoded twice instead: once to
// count, once to fold.
class FrameCounter final : public AudioSink {
  public:
    void begin(int sampleRate, std::int64_t) override { sampleRate_ = sampleRate; }
    bool buffer(const float*, int frames, int) override {
        frames_ += static_cast<std::size_t>(frames);
        return true;
    }
    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] std::size_t frames() const { return frames_; }

  private:
    int sampleRate_ = 0;
    std::size_t frames_ = 0;
};

class Folder final : public AudioSink {
  public:
    explicit Folder(PeakFold& fold) : fold_(fold) {}
    void begin(int, std::int64_t) override {}
    bool buffer(const float* samples, int frames, int channels) override {
        fold_.add(samples, static_cast<std::size_t>(frames), channels);
        return true;
    }

  private:
    PeakFold& fold_;
};

} // namespace

std::optional<WaveData> decodePeaks(std::span<const std::uint8_t> bytes, int buckets) {
    FrameCounter counter;
    if (decodeFirstAudioTrack(bytes, counter) || counter.frames() == 0 || counter.sampleRate() <= 0)
        return std::nullopt;
    PeakFold fold(counter.frames(), static_cast<double>(counter.frames()) / counter.sampleRate(), buckets);
    Folder folder(fold);
    if (decodeFirstAudioTrack(bytes, folder)) return std::nullopt;
    return fold.finish();
}

} // namespace velvane
