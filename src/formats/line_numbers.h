#pragma once
// Line numbers for byte offsets in a text, counted in one pass over it: a reader that reports many unreadable
// entries by line must not count the text from its start again for each one.

#include <cstddef>
#include <string_view>
#include <vector>

namespace velvane {

// The 1-based line of each offset (offsets in any order; a negative one, as a parser gives when it kept none,
// gives 0; one past the end counts to the end).
[[nodiscard]] std::vector<int> linesAtOffsets(std::string_view text, const std::vector<std::ptrdiff_t>& offsets);

} // namespace velvane
