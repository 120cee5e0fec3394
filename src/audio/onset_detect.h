#pragma once
// Sound onsets (impacts, door slams, clicks) in decoded PCM: spectral flux with adaptive peak picking.
//
// Terms:
//   analysis frame  one window of `windowSamples` samples starting at n x hop; its log-compressed magnitude
//                   spectrum is compared with the previous one.
//   band            one of ONSET_BANDS log-spaced frequency bands (each at least one bin wide), so a low thump
//                   weighs as much as a bright click although it fills far fewer bins.
//   flux            the rise (never the fall) of each bin's log magnitude from one analysis frame to the next,
//                   averaged within each band, then over the bands: large when energy appears at once. Taken
//                   per bin, so partials that beat against each other within a band do not read as onsets.
//   onset sample    the steepest rise of the signal's envelope within the window of the flux peak.
#include <cstdint>
#include <span>
#include <vector>

namespace velvane {

struct OnsetOptions {
    double windowSeconds = 0.02; // made a power of two of samples (1024 at 44.1 and 48 kHz)
    int hopsPerWindow = 4;
    double localSeconds = 0.25;      // either side: the stretch whose median flux a peak must stand above
    double thresholdRatio = 3.0;     // ... by this factor
    double minimumFlux = 0.06;       // and above this, so that near-silence never yields onsets
    double minimumGapSeconds = 0.05; // one onset per impact: a smaller peak this close to a larger one is its tail
};

struct Onset {
    std::int64_t sample = 0;
    double confidence = 0.0; // 0 ... 1: how far the peak stands above its threshold
    friend bool operator==(const Onset&, const Onset&) = default;
};

inline constexpr int ONSET_BANDS = 24;

// The flux of each analysis frame (the first is 0).
[[nodiscard]] std::vector<double> spectralFlux(std::span<const float> mono, int sampleRate, int windowSamples,
                                               int hopSamples);

// The analysis window for a sample rate: a power of two, at least 64.
[[nodiscard]] int onsetWindowSamples(int sampleRate, const OnsetOptions& options = {});

// Onsets in a mono signal, in order.
[[nodiscard]] std::vector<Onset> detectOnsets(std::span<const float> mono, int sampleRate,
                                              const OnsetOptions& options = {});

} // namespace velvane
