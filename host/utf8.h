#pragma once
// UTF-8 validity, for the reads that must answer text and for names that must be shown as text.

#include <string_view>

namespace velvane {

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

} // namespace velvane
