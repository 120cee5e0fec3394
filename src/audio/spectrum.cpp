/*
 * Turns a window of samples into magnitudes: hannMagnitudes tapers the samples into complex
 * values, runs fourierTransform over them in place and keeps the lower half of the result.
 */
#include "audio/spectrum.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace velvane {

void fourierTransform(std::span<std::complex<double>> values) {
    const std::size_t n = values.size();
    // Zero needs its own test, since the bit trick alone would accept it.
    if (n == 0 || (n & (n - 1)) != 0) throw std::invalid_argument("fourierTransform needs a power-of-two size");
    // Puts the values in bit-reversed order, which the in-place passes below need. j counts with
    // its bits mirrored: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps
    // a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

std::vector<double> hannMagnitudes(std::span<const float> window) {
    const std::size_t n = window.size();
    std::vector<std::complex<double>> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        values[i] = {hann * window[i], 0.0};
    }
    fourierTransform(values);
    // Real input gives a mirrored spectrum, so the bins above n/2 would add nothing.
    std::vector<double> magnitudes(n / 2 + 1);
    for (std::size_t k = 0; k < magnitudes.size(); ++k) magnitudes[k] = std::abs(values[k]);
    return magnitudes;
}

} // namespace velvane
