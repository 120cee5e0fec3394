#pragma once
// Rounding used throughout the timing core: exact halves go toward positive infinity (2.5 -> 3,
// -2.5 -> -2). std::round sends halves away from zero and floor(x + 0.5) misrounds values just below a
// half (0.49999999999999994), so neither is used.

#include <cmath>
#include <cstdint>
#include <limits>

namespace velvane {

[[nodiscard]] inline double roundHalfUp(double x) {
    const double down = std::floor(x);
    return (x - down >= 0.5) ? down + 1.0 : down;
}

// Lossy: a value outside the int64 range (or NaN) saturates to the nearest end (NaN to 0) instead of
// being undefined behaviour. Used where a damaged input could otherwise produce absurd counts.
[[nodiscard]] inline std::int64_t saturatingInt64(double x) {
    if (std::isnan(x)) return 0;
    constexpr double hi = 9.0e18;
    if (x >= hi) return static_cast<std::int64_t>(hi);
    if (x <= -hi) return -static_cast<std::int64_t>(hi);
    return static_cast<std::int64_t>(x);
}

[[nodiscard]] inline int saturatingInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (x <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

} // namespace velvane
