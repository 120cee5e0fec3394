/*
 * Maps rate keys to exact frame-rate fractions and back, using integers only.
 */
#include "timing-core/exact_rate.h"

namespace velvane {

ExactRate exactRate(RateKey key) {
    switch (key) {
    case RateKey::R24:
        return {24, 1};
    case RateKey::R23_976:
        return {24000, 1001};
    case RateKey::R25:
        return {25, 1};
    // Drop-frame changes how frames are numbered, not how fast they run, so both keys share one
    // fraction.
    case RateKey::R29_97nd:
    case RateKey::R29_97df:
        return {30000, 1001};
    case RateKey::R30:
        return {30, 1};
    }
    return {24, 1};
}

std::optional<RateKey> rateKeyOf(ExactRate rate, bool dropFrame) {
    // Without this check 0/0 would pass the first comparison below. Cross-multiplying accepts
    // unreduced fractions: 48/2 matches R24 because 48 == 24 * 2.
    if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
    if (rate.num == 24 * rate.den) return RateKey::R24;
    if (rate.num == 25 * rate.den) return RateKey::R25;
    if (rate.num == 30 * rate.den) return RateKey::R30;
    if (rate.num * 1001 == 24000 * rate.den) return RateKey::R23_976;
    if (rate.num * 1001 == 30000 * rate.den) return dropFrame ? RateKey::R29_97df : RateKey::R29_97nd;
    return std::nullopt;
}

} // namespace velvane
