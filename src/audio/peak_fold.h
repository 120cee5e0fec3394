#pragma once
// The peak strip drawn under the timeline, folded from a stream of samples so a long decode never has to
// be held in memory whole: about 20 buckets a second (at least 16, at most the number asked for); bucket
// i covers frames i x per up to i x per + per, where per = floor(total frames / buckets) (1 when that is
// 0), and every fourth frame of that range raises the bucket to the largest |sample| of its channels.
// Frames after buckets x per are not looked at. The strip is normalised so the largest bucket is 1;
// silence stays all zeros.
#include "audio/wave_data.h"

#include <cstddef>

namespace velvane {

class PeakFold {
  public:
    // `totalFrames` and `durationSeconds` describe the whole stream, known before the first sample.
    PeakFold(std::size_t totalFrames, double durationSeconds, int buckets);

    // The next `frames` frames of the stream, `channels` interleaved samples each.
    void add(const float* interleaved, std::size_t frames, int channels);
    // Back to frame 0, to fold one more channel of a planar buffer over the same buckets.
    void rewind();
    [[nodiscard]] WaveData finish() const;

  private:
    WaveData wave_;
    std::size_t per_ = 1;
    std::size_t bucket_ = 0; // where the stream is: bucket and frame within it
    std::size_t offset_ = 0;
};

} // namespace velvane
