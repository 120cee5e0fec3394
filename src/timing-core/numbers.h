#pragma once
// Numbers written as text the way a JavaScript engine writes them (Number.prototype.toString): the
// shortest digits that read back to the same double, integers without ".0", exponent form outside
// 1e-7 .. 1e21. Project files, exports and display texts all use this one form, so a value written by
// any version of the product reads back identically.

#include <string>

namespace velvane {

// Non-finite values give "NaN", "Infinity" or "-Infinity"; JSON writers map them to null themselves.
[[nodiscard]] std::string formatJsNumber(double value);
// Rounded to the given decimals (halves up), then written without trailing zeros: 120, 88.5.
[[nodiscard]] std::string formatRounded(double value, int decimals);

} // namespace velvane
