#pragma once
// A rate key's true frame rate as an exact fraction, for counting frames in the rational times editors'
// files and media streams carry without the rounding of a decimal rate.

#include "timing-core/rates.h"

#include <cstdint>
#include <optional>

namespace velvane {

struct ExactRate {
    std::int64_t num = 24; // frames ...
    std::int64_t den = 1;  // ... per this many seconds
};

[[nodiscard]] ExactRate exactRate(RateKey key);
// The key counting frames at an exact rate (a picture stream's), when it is one of the keys; 30000/1001 is
// drop-frame when the picture's own timecode says so.
[[nodiscard]] std::optional<RateKey> rateKeyOf(ExactRate rate, bool dropFrame);

} // namespace velvane
