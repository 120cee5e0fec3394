#pragma once
// A rate key's true frame rate as an exact fraction, for counting frames in the rational times editors'
// files and media streams carry without the rounding of a decimal rate.

#include "timing-core/rates.h"

#include <cstdint>

namespace velvane {

struct ExactRate {
    std::int64_t num = 24; // frames ...
    std::int64_t den = 1;  // ... per this many seconds
};

[[nodiscard]] ExactRate exactRate(RateKey key);

} // namespace velvane
