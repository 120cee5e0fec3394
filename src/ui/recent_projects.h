#pragma once
// The recent-projects list as the preferences store it: a JSON array of {"path", "name"} records. Read
// on every launch from a file the composer (or a damaged disk) may have changed, so any text reads as some
// list. Plain C++ over nlohmann-json.

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct RecentProject {
    std::string path;
    std::string name;
    friend bool operator==(const RecentProject&, const RecentProject&) = default;
};

// The stored recent list: entries without text path or name dropped, anything unreadable gives none.
[[nodiscard]] std::vector<RecentProject> parseRecentProjects(const std::optional<std::string>& stored);

} // namespace velvane
