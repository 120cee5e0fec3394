#pragma once
// Magnitude spectra of short windows of a signal, for analysis (not for the real-time path: it allocates).
#include <complex>
#include <span>
#include <vector>

namespace velvane {

// In-place radix-2 transform; `values.size()` must be a power of two.
void fourierTransform(std::span<std::complex<double>> values);

// |X[k]| for k = 0 ... n/2 of the Hann-windowed `window` (its size a power of two).
[[nodiscard]] std::vector<double> hannMagnitudes(std::span<const float> window);

} // namespace velvane
