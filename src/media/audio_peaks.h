#pragma once
// A file's audio folded into a normalised peak strip for the waveform under the timeline.
//
// Terms: a fine peak is the largest |sample| over all channels of one block of 1024 frames; a bucket
// is one value of the answered strip, covering an equal share of the duration.

#include "media/audio_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velvane {

inline constexpr int PEAK_BLOCK_FRAMES = 1024;
inline constexpr int PEAK_BUCKETS_PER_SECOND = 20; // upper bound on the strip's density
inline constexpr std::uint64_t MIN_PEAK_BUCKETS = 16;

struct MediaPeaks {
    std::vector<float> peaks; // one per bucket, 0 … 1
    double duration = 0;      // seconds of decoded audio: decoded frames / the track's sample rate
};

// How many buckets a strip of `durationSeconds` gets when `requested` were asked for: at most 20 per
// second, never fewer than 16.
[[nodiscard]] std::uint64_t peakBucketCount(double durationSeconds, std::uint64_t requested);

// Folds the fine peaks into `bucketCount` buckets (each keeps the largest peak falling in it) and
// scales them so the largest is 1; silence stays all zeros.
[[nodiscard]] std::vector<float> foldPeaks(const std::vector<float>& finePeaks, std::uint64_t bucketCount);

// Failure texts are those of decodeFirstAudioTrack, and "no decodable audio" when the file decodes
// to 1024 frames or fewer.
AudioResult<MediaPeaks> computeMediaPeaks(const std::string& path, std::uint64_t requestedBuckets);

} // namespace velvane
