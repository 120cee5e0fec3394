#pragma once
// Strict standard Base64 (RFC 4648 alphabet), the way the interface's encoder writes it: the "="
// fill of the last group is required exactly, and the spare low bits of the last character must be
// zero. Anything else is refused with a description of the fault, so a damaged payload never
// reaches the disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velvane {

struct [[nodiscard]] Base64Decoded {
    std::vector<std::uint8_t> bytes;
    std::string error; // empty when the text decoded
};

Base64Decoded decodeBase64Strict(std::string_view text);
[[nodiscard]] std::string encodeBase64(const std::vector<std::uint8_t>& bytes);

} // namespace velvane
