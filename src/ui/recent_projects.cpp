/*
 * Parses stored JSON text into path and name pairs in their stored order, skipping entries that do
 * not fit.
 */
#include "ui/recent_projects.h"

#include <nlohmann/json.hpp>

namespace velvane {

std::vector<RecentProject> parseRecentProjects(const std::optional<std::string>& stored) {
    std::vector<RecentProject> list;
    if (!stored) return list;
    const auto j = nlohmann::json::parse(*stored, nullptr, false);
    if (!j.is_array()) return list;
    for (const auto& e : j) {
        // Presence is checked first because operator[] on a const JSON object must not be given a
        // missing key.
        if (!e.is_object() || !e.contains("path") || !e.contains("name")) continue;
        if (!e["path"].is_string() || !e["name"].is_string()) continue;
        list.push_back({e["path"].get<std::string>(), e["name"].get<std::string>()});
    }
    return list;
}

} // namespace velvane
