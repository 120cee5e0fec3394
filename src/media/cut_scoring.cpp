#include "media/cut_scoring.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

// Below this contrast (about 6 of 255 levels) a frame is flat: its normalised luma would be noise.
constexpr float FLAT_CONTRAST = 0.025f;
// From flat up to this contrast the normalised luma is only partly trusted: the change blends from the plain
// one (means and contrasts) to the normalised one.
constexpr float LOW_CONTRAST = 0.08f;
// Normalised luma is binned over this many standard deviations either side of the mean.
constexpr float HISTOGRAM_SPAN = 2.5f;
// Mean |a - b| of two unrelated normalised images (2 / sqrt(pi) for Gaussian tones): the block distance is
// scaled so that unrelated pictures come out near 1.
constexpr double UNRELATED_BLOCK_DISTANCE = 1.128;
// Without normalised luma, frames differ by their means and contrasts; half the luma range reads as unrelated.
constexpr double PLAIN_DISTANCE_SCALE = 2.0;

bool flat(const LumaStats& s) { return s.contrast < FLAT_CONTRAST; }

double histogramDistance(const LumaStats& a, const LumaStats& b) {
    double sum = 0.0;
    for (int i = 0; i < CUT_HISTOGRAM_BINS; ++i)
        sum += std::abs(static_cast<double>(a.normalisedHistogram[i]) - b.normalisedHistogram[i]);
    return 0.5 * sum;
}

double blockDistance(const LumaStats& a, const LumaStats& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.blockMeans.size(); ++i) {
        const double za = (a.blockMeans[i] - a.mean) / a.contrast;
        const double zb = (b.blockMeans[i] - b.mean) / b.contrast;
        sum += std::abs(za - zb);
    }
    return std::min(1.0, sum / static_cast<double>(a.blockMeans.size()) / UNRELATED_BLOCK_DISTANCE);
}

// The upper median of the changes around frame i (i itself left out), the level a cut must stand above.
double neighbourhoodLevel(std::span<const FrameChange> changes, std::size_t i, int frames) {
    std::vector<double> around;
    const std::size_t from = i > static_cast<std::size_t>(frames) ? i - static_cast<std::size_t>(frames) : 1;
    const std::size_t to = std::min(changes.size(), i + static_cast<std::size_t>(frames) + 1);
    for (std::size_t j = from; j < to; ++j)
        if (j != i) around.push_back(changes[j].fromPrevious);
    if (around.empty()) return 0.0;
    const std::size_t upper = around.size() / 2;
    std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(upper), around.end(),
                     std::greater<>());
    return around[upper];
}

// The picture before frame i comes back within two frames (a flash at i), or frame i brings back the picture of
// two or three frames before (the end of a flash).
bool flashAt(std::span<const FrameChange> changes, std::size_t i, double returnLevel) {
    if (i + 1 < changes.size() && changes[i + 1].fromTwoBack < returnLevel) return true;
    if (i + 2 < changes.size() && changes[i + 2].fromThreeBack < returnLevel) return true;
    return changes[i].fromTwoBack < returnLevel || changes[i].fromThreeBack < returnLevel;
}

} // namespace

LumaStats lumaStatsFromRgb(std::span<const std::uint8_t> rgb, int width, int height, int stride) {
    LumaStats stats;
    if (width <= 0 || height <= 0) return stats;
    std::array<double, CUT_GRID_COLUMNS * CUT_GRID_ROWS> blockSum{};
    std::array<int, CUT_GRID_COLUMNS * CUT_GRID_ROWS> blockCount{};
    std::vector<float> luma(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + static_cast<std::ptrdiff_t>(y) * stride;
        const int blockRow = y * CUT_GRID_ROWS / height;
        for (int x = 0; x < width; ++x) {
            const float v = (0.2126f * row[3 * x] + 0.7152f * row[3 * x + 1] + 0.0722f * row[3 * x + 2]) / 255.0f;
            luma[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = v;
            const int block = blockRow * CUT_GRID_COLUMNS + x * CUT_GRID_COLUMNS / width;
            blockSum[static_cast<std::size_t>(block)] += v;
            ++blockCount[static_cast<std::size_t>(block)];
            sum += v;
            sumSquares += static_cast<double>(v) * v;
        }
    }
    const double n = static_cast<double>(luma.size());
    stats.mean = static_cast<float>(sum / n);
    stats.contrast = static_cast<float>(std::sqrt(std::max(0.0, sumSquares / n - (sum / n) * (sum / n))));
    for (std::size_t b = 0; b < blockSum.size(); ++b)
        stats.blockMeans[b] = blockCount[b] == 0 ? stats.mean : static_cast<float>(blockSum[b] / blockCount[b]);
    if (flat(stats)) return stats;
    for (const float v : luma) {
        const float z = (v - stats.mean) / stats.contrast;
        const float position = (z + HISTOGRAM_SPAN) / (2.0f * HISTOGRAM_SPAN) * CUT_HISTOGRAM_BINS;
        const int bin = std::clamp(static_cast<int>(std::floor(position)), 0, CUT_HISTOGRAM_BINS - 1);
        stats.normalisedHistogram[static_cast<std::size_t>(bin)] += 1.0f;
    }
    for (float& h : stats.normalisedHistogram) h = static_cast<float>(h / n);
    return stats;
}

double frameChange(const LumaStats& a, const LumaStats& b) {
    // A fade changes mean and contrast a little each frame; a cut to or from a flat frame changes one of them at once.
    const double plain = std::min(1.0, PLAIN_DISTANCE_SCALE * (std::abs(static_cast<double>(a.mean) - b.mean) +
                                                               std::abs(static_cast<double>(a.contrast) - b.contrast)));
    if (flat(a) || flat(b)) return plain;
    // The normalised histogram forgets the tone itself, which a camera move keeps but a cut seldom does.
    const double normalised = std::min(std::max(histogramDistance(a, b), plain), blockDistance(a, b));
    const double trust =
        std::min(1.0f, (std::min(a.contrast, b.contrast) - FLAT_CONTRAST) / (LOW_CONTRAST - FLAT_CONTRAST));
    return trust * normalised + (1.0 - trust) * plain;
}

FrameChange FrameChangeTracker::push(const LumaStats& frame) {
    FrameChange change;
    if (seen_ >= 1) change.fromPrevious = frameChange(recent_[0], frame);
    if (seen_ >= 2) change.fromTwoBack = frameChange(recent_[1], frame);
    if (seen_ >= 3) change.fromThreeBack = frameChange(recent_[2], frame);
    if (seen_ >= GRADUAL_LOOKBACK_FRAMES) change.fromFarBack = frameChange(recent_.back(), frame);
    std::move_backward(recent_.begin(), recent_.end() - 1, recent_.end());
    recent_[0] = frame;
    seen_ = std::min(seen_ + 1, GRADUAL_LOOKBACK_FRAMES);
    return change;
}

std::vector<CutCandidate> pickCuts(std::span<const FrameChange> changes, const CutOptions& options) {
    std::vector<CutCandidate> cuts;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        const double change = changes[i].fromPrevious;
        if (change < options.minimumChange) continue;
        if (changes[i - 1].fromPrevious >= change) continue;
        if (i + 1 < changes.size() && changes[i + 1].fromPrevious > change) continue;
        const double level = neighbourhoodLevel(changes, i, options.neighbourhoodFrames);
        if (change < options.contrastRatio * level) continue;
        const double furthest = std::max(i >= 3 ? changes[i].fromThreeBack : 0.0,
                                         i >= GRADUAL_LOOKBACK_FRAMES ? changes[i].fromFarBack : 0.0);
        if (furthest > options.gradualRatio * change) continue;
        if (flashAt(changes, i, options.flashReturn * change)) continue;
        const double aboveFloor = (change - options.minimumChange) / (1.0 - options.minimumChange);
        const double aboveLevel = 1.0 - options.contrastRatio * level / change;
        cuts.push_back({static_cast<std::int64_t>(i), std::clamp(0.5 * (aboveFloor + aboveLevel), 0.0, 1.0)});
    }
    return cuts;
}

} // namespace velvane
