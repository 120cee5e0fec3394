#pragma once
// Picture-cut candidates from per-frame statistics, with no decoding in sight: the scan (cut_scan.h) feeds
// frames in, tests feed made-up statistics.
//
// Terms:
//   luma stats    what one frame is reduced to: a 16 x 9 grid of block means of its luma, a histogram of its
//                 contrast-normalised luma, its mean and its contrast (standard deviation), all on 0 ... 1.
//   change        how different two frames look, 0 (same) ... 1 (unrelated); the smaller of a histogram distance
//                 (blind to camera moves) and a block distance (blind to a new arrangement of the same tones), both
//                 taken on contrast-normalised luma so a fade, which only scales the luma, changes nothing.
//   cut frame     the first frame of the new shot.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velvane {

inline constexpr int CUT_GRID_COLUMNS = 16;
inline constexpr int CUT_GRID_ROWS = 9;
inline constexpr int CUT_HISTOGRAM_BINS = 16;

struct LumaStats {
    std::array<float, CUT_GRID_COLUMNS * CUT_GRID_ROWS> blockMeans{};
    std::array<float, CUT_HISTOGRAM_BINS> normalisedHistogram{}; // sums to 1; all 0 for a flat frame
    float mean = 0.0f;
    float contrast = 0.0f;
};

// Reduces packed 8-bit RGB rows (3 bytes a pixel) to their luma stats (BT.709 weights).
[[nodiscard]] LumaStats lumaStatsFromRgb(std::span<const std::uint8_t> rgb, int width, int height, int stride);

// 0 ... 1. A flat frame (no contrast: black, a solid colour) has no normalised luma; against it only the means
// and contrasts count, so a fade from black (a little more of both each frame) does not read as a cut but a cut
// from black does. Low-contrast frames blend the two.
[[nodiscard]] double frameChange(const LumaStats& a, const LumaStats& b);

// How far back the scorer looks for the start of a gradual change: past the middle of a one-second dissolve.
inline constexpr int GRADUAL_LOOKBACK_FRAMES = 8;

// The changes into one frame from the frames before it: from the previous one, from two and three back (a flash
// comes back, a cut does not) and from GRADUAL_LOOKBACK_FRAMES back (a dissolve's last step is smaller than the
// whole; after a cut, every frame of the old shot is about as far). 1 where the picture has no such frame.
struct FrameChange {
    double fromPrevious = 0.0;
    double fromTwoBack = 1.0;
    double fromThreeBack = 1.0;
    double fromFarBack = 1.0;
};

// Feeds frames in order, one at a time, keeping only the last three frames' stats.
class FrameChangeTracker {
  public:
    [[nodiscard]] FrameChange push(const LumaStats& frame);

  private:
    std::array<LumaStats, GRADUAL_LOOKBACK_FRAMES> recent_{}; // [0] the previous frame, [1] two back, ...
    int seen_ = 0;
};

struct CutOptions {
    double minimumChange = 0.3;  // no cut below this, whatever the surroundings
    double contrastRatio = 3.0;  // a cut's change stands this far above its neighbourhood's usual change
    int neighbourhoodFrames = 6; // frames either side that make the neighbourhood
    double flashReturn = 0.5;    // a picture that comes back within two frames closer than this x the change
    // The last step of a dissolve into a low-contrast picture can be large; but the frames three and more back
    // are then further still.
    double gradualRatio = 1.3;
};

struct CutCandidate {
    std::int64_t frame = 0;  // the cut frame
    double confidence = 0.0; // 0 ... 1: how far the change stands above the threshold and its neighbourhood
    friend bool operator==(const CutCandidate&, const CutCandidate&) = default;
};

// The cut frames among `changes` (changes[i] is the change into frame i; frame 0's is ignored). A frame is a cut
// when its change is at least the minimum, the largest of its immediate neighbours, `contrastRatio` x the
// neighbourhood's upper median, not the end of a gradual change, and the picture does not come back within two frames
// (a flash). A fade or a dissolve spreads its change over many frames and so never stands out; a camera move keeps the
// histogram.
[[nodiscard]] std::vector<CutCandidate> pickCuts(std::span<const FrameChange> changes, const CutOptions& options = {});

} // namespace velvane
