#pragma once
// Lenient number reading for values found in other programs' files. Score files write numbers the way
// their writers liked ("3+2" beats, " 96 " tempos), so each reader states which reading it wants:
// a leading integer, a leading decimal, or a whole-text decimal. All are locale-independent.

#include <optional>
#include <string>
#include <string_view>

namespace velvane::scan {

[[nodiscard]] std::string_view trim(std::string_view s);
// Leading white space, an optional sign and digits; anything may follow ("3+2" reads 3).
[[nodiscard]] std::optional<long long> leadingInt(std::string_view s);
// Leading white space, then the longest decimal number (sign, digits, point, exponent); anything may follow.
[[nodiscard]] std::optional<double> leadingDecimal(std::string_view s);
// The whole trimmed text must be one decimal number; an empty text reads as none.
[[nodiscard]] std::optional<double> wholeDecimal(std::string_view s);
// Only digits after trimming, and not too many of them to fit.
[[nodiscard]] std::optional<int> wholePositiveInt(std::string_view s);
[[nodiscard]] std::string lower(std::string_view s);
// True when the UTF-8 text would print nothing: only white space, no-break spaces and zero-width
// characters (a tempo text a program plays but the page does not show).
[[nodiscard]] bool printsNothing(std::string_view s);
// Round half toward positive infinity, as every displayed and stored rounding does.
[[nodiscard]] double roundHalfUp(double x);

} // namespace velvane::scan
