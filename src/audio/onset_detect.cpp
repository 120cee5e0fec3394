#include "audio/onset_detect.h"

#include "audio/spectrum.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

// Log compression of magnitudes (normalised so a full-scale sine peaks near 0.5): loudness-like, so a rise in
// quiet bins counts as much as one in loud bins.
constexpr double LOG_COMPRESSION = 100.0;

// The first bin of each band, and one past the last band: log-spaced from LOWEST_BAND_HZ to the top, each band
// at least one bin wide.
constexpr double LOWEST_BAND_HZ = 30.0;
// A band of one bin swings widely in noise from one window to the next; a few bins' mean rise is steadier.
constexpr std::size_t MIN_BAND_BINS = 3;

std::vector<std::size_t> bandEdges(int sampleRate, int windowSamples) {
    const std::size_t bins = static_cast<std::size_t>(windowSamples) / 2 + 1;
    const double binHz = static_cast<double>(sampleRate) / windowSamples;
    const double top = sampleRate / 2.0;
    std::vector<std::size_t> edges{1}; // the DC bin says nothing about onsets
    for (int b = 1; b <= ONSET_BANDS; ++b) {
        const double hz = LOWEST_BAND_HZ * std::pow(top / LOWEST_BAND_HZ, static_cast<double>(b) / ONSET_BANDS);
        const auto bin = std::min(bins, static_cast<std::size_t>(std::lround(hz / binHz)) + 1);
        if (bin >= edges.back() + MIN_BAND_BINS) edges.push_back(bin);
    }
    if (edges.back() < bins) edges.back() = bins;
    return edges;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The sample within [from, to) where the rectified signal's rise over a short span is largest: the start of
// the new sound within the analysis frame's hop.
std::int64_t steepestRise(std::span<const float> mono, std::int64_t from, std::int64_t to, int span) {
    from = std::clamp<std::int64_t>(from, span, static_cast<std::int64_t>(mono.size()));
    to = std::clamp<std::int64_t>(to, from, static_cast<std::int64_t>(mono.size()) - span);
    std::int64_t best = from;
    double bestRise = -1.0;
    for (std::int64_t i = from; i < to; ++i) {
        double before = 0.0;
        double after = 0.0;
        for (int k = 0; k < span; ++k) {
            before += std::abs(mono[static_cast<std::size_t>(i - span + k)]);
            after += std::abs(mono[static_cast<std::size_t>(i + k)]);
        }
        if (after - before > bestRise) {
            bestRise = after - before;
            best = i;
        }
    }
    return best;
}

} // namespace

std::vector<double> spectralFlux(std::span<const float> mono, int sampleRate, int windowSamples, int hopSamples) {
    std::vector<double> flux;
    if (sampleRate <= 0 || windowSamples < 64 || hopSamples <= 0 ||
        mono.size() < static_cast<std::size_t>(windowSamples))
        return flux;
    const std::vector<std::size_t> edges = bandEdges(sampleRate, windowSamples);
    const std::size_t bands = edges.size() - 1;
    const std::size_t frames = (mono.size() - static_cast<std::size_t>(windowSamples)) / hopSamples + 1;
    flux.reserve(frames);
    std::vector<double> previous;
    const double scale = 2.0 / windowSamples;
    for (std::size_t n = 0; n < frames; ++n) {
        std::vector<double> current =
            hannMagnitudes(mono.subspan(n * hopSamples, static_cast<std::size_t>(windowSamples)));
        for (double& m : current) m = std::log1p(LOG_COMPRESSION * scale * m);
        double rise = 0.0;
        if (!previous.empty())
            for (std::size_t b = 0; b < bands; ++b) {
                double bandRise = 0.0;
                for (std::size_t k = edges[b]; k < edges[b + 1]; ++k)
                    bandRise += std::max(0.0, current[k] - previous[k]);
                rise += bandRise / static_cast<double>(edges[b + 1] - edges[b]);
            }
        flux.push_back(rise / static_cast<double>(bands));
        previous = std::move(current);
    }
    return flux;
}

int onsetWindowSamples(int sampleRate, const OnsetOptions& options) {
    // The power of two nearest on a log scale: 1024 at 44.1 and 48 kHz, 2048 at 96 kHz.
    const double wanted = std::max(64.0, sampleRate * options.windowSeconds);
    return 1 << static_cast<int>(std::lround(std::log2(wanted)));
}

std::vector<Onset> detectOnsets(std::span<const float> mono, int sampleRate, const OnsetOptions& options) {
    std::vector<Onset> onsets;
    if (sampleRate <= 0) return onsets;
    const int window = onsetWindowSamples(sampleRate, options);
    const int hop = std::max(1, window / std::max(1, options.hopsPerWindow));
    const std::vector<double> flux = spectralFlux(mono, sampleRate, window, hop);
    const auto local = static_cast<std::ptrdiff_t>(options.localSeconds * sampleRate / hop);
    const auto gap =
        std::max<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(options.minimumGapSeconds * sampleRate / hop));
    const auto count = static_cast<std::ptrdiff_t>(flux.size());
    for (std::ptrdiff_t n = 1; n < count; ++n) {
        const double value = flux[static_cast<std::size_t>(n)];
        if (value < options.minimumFlux) continue;
        bool largest = true;
        for (std::ptrdiff_t m = std::max<std::ptrdiff_t>(1, n - gap); m <= std::min(count - 1, n + gap) && largest; ++m)
            largest = m == n || flux[static_cast<std::size_t>(m)] < value ||
                      (flux[static_cast<std::size_t>(m)] == value && m > n);
        if (!largest) continue;
        const auto from = std::max<std::ptrdiff_t>(0, n - local);
        const auto to = std::min(count, n + local + 1);
        const double threshold =
            std::max(options.minimumFlux, options.thresholdRatio * median({flux.begin() + from, flux.begin() + to}));
        if (value < threshold) continue;
        // The flux peaks once the new sound has come well into the window; its start is the steepest rise there.
        const std::int64_t start = static_cast<std::int64_t>(n) * hop;
        const std::int64_t sample = steepestRise(mono, start, start + window, std::max(8, hop / 8));
        onsets.push_back({sample, std::clamp(1.0 - threshold / value, 0.0, 1.0)});
    }
    return onsets;
}

} // namespace velvane
