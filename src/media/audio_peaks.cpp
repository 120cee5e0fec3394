/*
 * Reduces a file's first audio track to a short strip of peaks scaled to 1. The decoder pushes
 * sample buffers into PeakSink, which keeps one maximum per block of frames and the running frame
 * total. Once decoding ends, that total gives the duration, the duration caps the bucket count,
 * and the block maxima are folded into the buckets.
 */
#include "media/audio_peaks.h"

#include "media/audio_decoder.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

class PeakSink final : public AudioSink {
  public:
    void begin(int rate, std::int64_t) override { sampleRate = rate; }
    bool buffer(const float* samples, int frames, int channels) override {
        for (int f = 0; f < frames; ++f) {
            const float* frame = samples + static_cast<std::size_t>(f) * channels;
            for (int c = 0; c < channels; ++c) {
                const float a = std::fabs(frame[c]);
                if (a > blockMax) blockMax = a; // NaN never wins
            }
            // blockMax and blockFrames carry over between calls, so blocks ignore buffer
            // boundaries: with 1000-frame buffers the first block closes 24 frames into the
            // second.
            if (++blockFrames == PEAK_BLOCK_FRAMES) closeBlock();
        }
        totalFrames += static_cast<std::uint64_t>(frames);
        return true;
    }
    // Must run after the last buffer and before fine is read, or the trailing partial block is
    // lost.
    void finish() {
        if (blockFrames > 0) closeBlock();
    }

    int sampleRate = 0;
    std::uint64_t totalFrames = 0;
    std::vector<float> fine;

  private:
    void closeBlock() {
        fine.push_back(blockMax);
        blockMax = 0;
        blockFrames = 0;
    }
    float blockMax = 0;
    int blockFrames = 0;
};

} // namespace

std::uint64_t peakBucketCount(double durationSeconds, std::uint64_t requested) {
    const double dense = std::trunc(durationSeconds * PEAK_BUCKETS_PER_SECOND);
    // The negated test also catches a NaN duration, which must not reach the integer cast. For 10
    // s, dense is 200: a request of 1000 gives 200, a request of 5 gives 16.
    if (!(dense >= static_cast<double>(MIN_PEAK_BUCKETS))) return MIN_PEAK_BUCKETS;
    const auto d = static_cast<std::uint64_t>(dense);
    return std::min(d, std::max(requested, MIN_PEAK_BUCKETS));
}

std::vector<float> foldPeaks(const std::vector<float>& finePeaks, std::uint64_t bucketCount) {
    std::vector<float> buckets(bucketCount, 0.0f);
    if (bucketCount == 0) return buckets;
    const std::uint64_t m = finePeaks.size();
    // With 100 fine peaks and 40 buckets, peaks 0 to 2 land in bucket 0, peak 3 in bucket 1 and
    // peak 99 in bucket 39.
    for (std::uint64_t i = 0; i < m; ++i) {
        // i × n fits easily: both are counts of blocks or buckets of a file of at most days of audio.
        const std::uint64_t b = std::min(i * bucketCount / m, bucketCount - 1);
        buckets[b] = std::max(buckets[b], finePeaks[i]);
    }
    float largest = 0;
    for (float v : buckets)
        if (v > largest) largest = v;
    if (largest > 0)
        for (float& v : buckets) v /= largest;
    return buckets;
}

AudioResult<MediaPeaks> computeMediaPeaks(const std::string& path, std::uint64_t requestedBuckets) {
    PeakSink sink;
    if (auto error = decodeFirstAudioTrack(path, sink)) return AudioResult<MediaPeaks>::failure(std::move(*error));
    sink.finish();
    if (sink.fine.size() < 2 || sink.sampleRate <= 0) return AudioResult<MediaPeaks>::failure("no decodable audio");
    MediaPeaks out;
    out.duration = static_cast<double>(sink.totalFrames) / sink.sampleRate;
    out.peaks = foldPeaks(sink.fine, peakBucketCount(out.duration, requestedBuckets));
    return AudioResult<MediaPeaks>::success(std::move(out));
}

} // namespace velvane
