/*
 * Gets the shortest round-trip digits from std::to_chars in scientific form, then places the
 * decimal point itself, since the choice between plain and exponent form follows other limits than
 * to_chars would. formatRounded rounds at the wanted decimal first and lets formatJsNumber write
 * what is left.
 */
#include "timing-core/numbers.h"

#include "timing-core/rounding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velvane {

std::string formatJsNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0"; // also -0
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::abs(value), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    if (digits.size() > 1) digits.erase(1, 1); // drop the point
    const int exp10 = std::atoi(sci.c_str() + ePos + 1);
    const int k = static_cast<int>(digits.size());
    // 88.5 arrives as "8.85e+01": digits "885", k = 3, n = 2, which gives "88.5". 0.05 has n = -1,
    // so one zero goes between "0." and "5".
    const int n = exp10 + 1; // position of the decimal point relative to the digits
    std::string out = value < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (n - 1 >= 0) ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string formatRounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return formatJsNumber(roundHalfUp(value * scale) / scale);
}

} // namespace velvane
