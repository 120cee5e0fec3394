/*
 * Folds samples into buckets of per_ frames each, and scales the strip only when it is read.
 * bucket_ and offset_ carry the stream position between add calls, so a chunk may end in the
 * middle of a bucket.
 */
#include "audio/peak_fold.h"

#include <algorithm>
#include <cmath>

namespace velvane {

PeakFold::PeakFold(std::size_t totalFrames, double durationSeconds, int buckets) {
    const double perSecond = std::floor(durationSeconds * 20);
    // The minimum is taken as a double, before the cast, so a huge duration cannot overflow the
    // int. Ten seconds with 2000 asked for give 200 buckets.
    const int n = std::max(16, static_cast<int>(std::min<double>(buckets, perSecond)));
    wave_.duration = durationSeconds;
    wave_.peaks.assign(static_cast<std::size_t>(n), 0.0F);
    per_ = std::max<std::size_t>(1, totalFrames / static_cast<std::size_t>(n));
}

void PeakFold::add(const float* interleaved, std::size_t frames, int channels) {
    const std::size_t n = wave_.peaks.size();
    const auto width = static_cast<std::size_t>(std::max(1, channels));
    for (std::size_t f = 0; f < frames && bucket_ < n; ++f) {
        if (offset_ % 4 == 0) {
            float& peak = wave_.peaks[bucket_];
            const float* frame = interleaved + f * width;
            for (std::size_t c = 0; c < width; ++c) peak = std::max(peak, std::abs(frame[c]));
        }
        if (++offset_ == per_) {
            offset_ = 0;
            ++bucket_;
        }
    }
}

void PeakFold::rewind() {
    bucket_ = 0;
    offset_ = 0;
}

// Scales a copy, so the raw peaks stay comparable with samples added later.
WaveData PeakFold::finish() const {
    WaveData out = wave_;
    const float loudest = *std::max_element(out.peaks.begin(), out.peaks.end());
    if (loudest > 0)
        for (float& p : out.peaks) p /= loudest;
    return out;
}

} // namespace velvane
