/*
 * Turns text and numbers into the strings the deliverables print, keeping no state between calls.
 * Both public escapers run one character loop and differ only in a flag for quotes, while csvField
 * passes a field on to csvQuoted only when it needs quoting. toFixed rounds on a string of decimal
 * digits rather than on a double, so no second binary rounding can creep in.
 */
#include "timing-core/export_text.h"

#include "timing-core/numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace velvane {

std::string csvField(std::string_view text) {
    if (text.find_first_of("\",\n") == std::string_view::npos) return std::string(text);
    return csvQuoted(text);
}

std::string csvQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// The output is never rescanned, so text that already holds an entity gets its ampersand escaped
// again.
std::string escape(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        case '\'':
            out += quotes ? "&apos;" : "'";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string escapeMarkup(std::string_view text) { return escape(text, true); }
std::string escapeHtmlText(std::string_view text) { return escape(text, false); }

std::string toFixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // toFixed writes huge values in their ordinary form.
    if (std::fabs(value) >= 1e21) return formatJsNumber(value);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    // glibc prints the exact binary value, so the digit after the last kept one decides the rounding
    // without the ties-to-even of a short printf.
    constexpr int kExtra = 40;
    decimals = std::clamp(decimals, 0, 100);
    // Below 1e21 the integer part has at most 21 digits, so with the point and 140 decimals the
    // text needs 162 characters and fits.
    std::array<char, 256> buf{};
    const int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals + kExtra, magnitude);
    std::string digits(buf.data(), static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(buf.size()) - 1)));
    const std::size_t point = digits.find('.');
    const bool roundUp = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    // Without the point a carry can run from the decimals into the integer part: 9.99 at one
    // decimal keeps 99, which becomes 00 and then 100, read as 10.0.
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, static_cast<std::size_t>(decimals));
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<std::size_t>(i)];
    }
    // Counted from the right, because a carry may have added a digit. The sign comes from the
    // unrounded value, so -0.001 at two decimals gives -0.00.
    const std::size_t intLen = kept.size() - static_cast<std::size_t>(decimals);
    std::string out = (negative ? "-" : "") + kept.substr(0, intLen);
    if (decimals > 0) out += "." + kept.substr(intLen);
    return out;
}

std::string signedCount(long long value) { return (value > 0 ? "+" : "") + std::to_string(value); }

} // namespace velvane
