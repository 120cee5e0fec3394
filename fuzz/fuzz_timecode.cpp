// libFuzzer target: timecode and frame-rate text as typed or found in files, at every rate.
#include "timing-core/rates.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)velvane::parseRateKey(text);
    (void)velvane::parseTC(text);
    for (velvane::RateKey rate : velvane::RATE_KEYS) (void)velvane::parseAndValidateTC(text, rate);
    return 0;
}
