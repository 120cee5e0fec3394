#pragma once
// Release version numbers as the update service and the window write them: one to four whole numbers
// joined by dots ("0.2.13"). A missing trailing part counts as zero, so "1.2" and "1.2.0" are equal.
// Anything else (a letter, a sign, an empty part) is not a version, so a malformed offer is refused
// rather than guessed at.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velvane {

struct ReleaseVersion {
    std::vector<std::uint32_t> parts;
};

[[nodiscard]] std::optional<ReleaseVersion> parseReleaseVersion(std::string_view text);
[[nodiscard]] std::strong_ordering compareVersions(const ReleaseVersion& a, const ReleaseVersion& b);

} // namespace velvane
