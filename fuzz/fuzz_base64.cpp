// libFuzzer target: the strict Base64 decoder every write command goes through; whatever it accepts must
// encode back to the same text.
#include "host/base64.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velvane::Base64Decoded decoded = velvane::decodeBase64Strict(text);
    if (decoded.error.empty() && velvane::encodeBase64(decoded.bytes) != text) __builtin_trap();
    return 0;
}
