/*
 * Visits the offsets in ascending order through a list of indices, so the count only moves forward
 * and each result still lands in its caller's slot.
 */
#include "formats/line_numbers.h"

#include <algorithm>
#include <numeric>

namespace velvane {

std::vector<int> linesAtOffsets(std::string_view text, const std::vector<std::ptrdiff_t>& offsets) {
    std::vector<std::size_t> order(offsets.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    std::vector<int> lines(offsets.size(), 0);
    std::size_t at = 0;
    int line = 1;
    for (const std::size_t i : order) {
        if (offsets[i] < 0) continue;
        const std::size_t until = std::min(static_cast<std::size_t>(offsets[i]), text.size());
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                            text.begin() + static_cast<std::ptrdiff_t>(until), '\n'));
        at = until;
        lines[i] = line;
    }
    return lines;
}

} // namespace velvane
