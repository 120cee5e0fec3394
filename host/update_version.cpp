/*
 * Parses dotted release numbers into integer parts and orders them part by part, as numbers rather
 * than text: 0.2.9 comes before 0.2.13.
 */
#include "host/update_version.h"

#include <algorithm>

namespace velvane {
namespace {

constexpr std::size_t MAX_PARTS = 4;
// Nine digits keep every part inside 32 bits.
constexpr std::size_t MAX_DIGITS = 9;

} // namespace

std::optional<ReleaseVersion> parseReleaseVersion(std::string_view text) {
    ReleaseVersion v;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // A trailing dot leaves an empty last part, so "1.2." is refused here, as is "".
        if (part.empty() || part.size() > MAX_DIGITS) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        v.parts.push_back(n);
        // "1.2.3.4.5" fails on its fifth part.
        if (v.parts.size() > MAX_PARTS) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return v;
}

std::strong_ordering compareVersions(const ReleaseVersion& a, const ReleaseVersion& b) {
    const std::size_t n = std::max(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Padding with zeros makes 1.2 against 1.2.1 compare as 1.2.0 against 1.2.1: less.
        const std::uint32_t x = i < a.parts.size() ? a.parts[i] : 0;
        const std::uint32_t y = i < b.parts.size() ? b.parts[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

} // namespace velvane
