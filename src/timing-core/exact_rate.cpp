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
    case RateKey::R29_97nd:
    case RateKey::R29_97df:
        return {30000, 1001};
    case RateKey::R30:
        return {30, 1};
    }
    return {24, 1};
}

} // namespace velvane
