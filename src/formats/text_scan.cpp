#include "formats/text_scan.h"

#include <algorithm>

#include <charconv>
#include <cmath>

namespace velvane::scan {

namespace {
// Plain comparisons work for the bytes of UTF-8 text too, which may be negative as char and must
// not go to std::isspace unconverted.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of s (0 when none).
std::size_t decimalLength(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        std::size_t frac = 0;
        while (j < s.size() && isDigit(s[j])) ++j, ++frac;
        // Digits on either side of the point are enough: ".5" and "5." count in full, while a lone
        // "." leaves i before the point.
        if (digits + frac > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp = 0;
        while (j < s.size() && isDigit(s[j])) ++j, ++exp;
        // An exponent without digits is not part of the number: "1e3" has length 3, but "96em" has
        // length 2.
        if (exp > 0) i = j;
    }
    return i;
}

std::optional<double> toDouble(std::string_view s) {
    // std::from_chars takes a minus sign but no plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ptr != s.data() + s.size()) return std::nullopt;
    // A number too large for a double, such as "1e999", reads as none and not as infinity.
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    if (ec != std::errc{}) return std::nullopt;
    return v;
}
} // namespace

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<long long> leadingInt(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long value = 0;
    std::size_t digits = 0;
    constexpr long long CAP = 1'000'000'000'000LL;
    while (digits < s.size() && isDigit(s[digits])) {
        // Clamping at each digit keeps value * 10 + 9 far inside long long, so a digit string of
        // any length saturates at CAP and cannot overflow.
        value = std::min(CAP, value * 10 + (s[digits] - '0'));
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> leadingDecimal(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    const std::size_t n = decimalLength(s);
    if (n == 0) return std::nullopt;
    return toDouble(s.substr(0, n));
}

std::optional<double> wholeDecimal(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    // "96 bpm" is refused here: the number covers 2 of 6 characters.
    if (decimalLength(s) != s.size()) return std::nullopt;
    return toDouble(s);
}

std::optional<int> wholePositiveInt(std::string_view s) {
    s = trim(s);
    // Nine digits reach at most 999,999,999, which fits a 32-bit int, so the loop needs no
    // overflow check. Leading zeros count toward the nine.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (!isDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v <= 0) return std::nullopt;
    return v;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Differs from std::round on negative halves: -2.5 gives -2, not -3.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

bool printsNothing(std::string_view s) {
    // U+00A0, U+200B..U+200D, U+2060 and U+FEFF in UTF-8.
    static constexpr std::string_view blanks[] = {"\xC2\xA0",     "\xE2\x80\x8B", "\xE2\x80\x8C",
                                                  "\xE2\x80\x8D", "\xE2\x81\xA0", "\xEF\xBB\xBF"};
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        const auto blank = std::find_if(std::begin(blanks), std::end(blanks),
                                        [&](std::string_view b) { return s.substr(i, b.size()) == b; });
        // substr stops at the end of the text, so a sequence cut short there matches no blank and
        // counts as printing.
        if (blank == std::end(blanks)) return false;
        i += blank->size();
    }
    return true;
}

} // namespace velvane::scan
