#pragma once
// Small text rules every deliverable shares: CSV fields, markup escaping, fixed decimals written the way
// a browser's toFixed writes them, and the signed frame counts of the lists.

#include <string>
#include <string_view>

namespace velvane {

// A field with a double quote, comma or line feed is quoted, inner quotes doubled; others stay bare.
[[nodiscard]] std::string csvField(std::string_view text);
// Always quoted, inner quotes doubled.
[[nodiscard]] std::string csvQuoted(std::string_view text);
// &, <, >, " and ' as entities: text and attribute values of the timing sheet and the score skeleton.
[[nodiscard]] std::string escapeMarkup(std::string_view text);
// Only &, < and >: the master cue list's cells.
[[nodiscard]] std::string escapeHtmlText(std::string_view text);
// Exactly `decimals` digits after the point; exact halves of the stored value round away from zero
// (JavaScript's toFixed), so 0.0625 gives "0.063" where printf would give "0.062".
[[nodiscard]] std::string toFixed(double value, int decimals);
// "0", "+3", "-2".
[[nodiscard]] std::string signedCount(long long value);

} // namespace velvane
