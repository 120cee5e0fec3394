/*
 * Reads and writes a JSON array of views keyed by project path, as text in and text out. Both
 * public functions go through storedList, which turns missing or damaged text into an empty array,
 * so neither reports an error for it. Writing puts the current project first, and reading takes
 * the first match.
 */
#include "ui/project_views.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace velvane {
namespace {

nlohmann::json storedList(const std::optional<std::string>& stored) {
    if (!stored) return nlohmann::json::array();
    // With exceptions switched off, bad text parses to a discarded value, which is not an array
    // and so ends as an empty one.
    nlohmann::json list = nlohmann::json::parse(*stored, nullptr, false);
    return list.is_array() ? list : nlohmann::json::array();
}

// A number as written, when it is a finite one.
std::optional<double> finite(const nlohmann::json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

bool isFor(const nlohmann::json& entry, const std::string& path) {
    if (!entry.is_object()) return false;
    const auto it = entry.find("path");
    return it != entry.end() && it->is_string() && it->get<std::string>() == path;
}

} // namespace

std::optional<ProjectView> projectViewFor(const std::optional<std::string>& stored, const std::string& path) {
    for (const nlohmann::json& entry : storedList(stored)) {
        if (!isFor(entry, path)) continue;
        ProjectView v;
        // What a damaged entry cannot say stays at its default: a view is a convenience, never a refusal.
        v.playheadSec = std::max(0.0, finite(entry, "playhead").value_or(0));
        // A stored zoom of 500 becomes 64 and 0.2 becomes 1; a missing or non-numeric one is 1.
        v.zoom = std::clamp(finite(entry, "zoom").value_or(1), 1.0, 64.0);
        v.viewStart = std::max(0.0, finite(entry, "viewStart").value_or(0));
        const auto follow = entry.find("follow");
        // Only a stored false turns following off; a missing or non-boolean value counts as true.
        v.followView = follow == entry.end() || !follow->is_boolean() || follow->get<bool>();
        // Clamped while still a double, because converting one outside int's range is undefined.
        v.width = static_cast<int>(std::clamp(finite(entry, "width").value_or(0), 0.0, 100000.0));
        v.height = static_cast<int>(std::clamp(finite(entry, "height").value_or(0), 0.0, 100000.0));
        return v;
    }
    return std::nullopt;
}

std::string withProjectView(const std::optional<std::string>& stored, const std::string& path,
                            const ProjectView& view) {
    nlohmann::json list = nlohmann::json::array();
    list.push_back({{"path", path},
                    {"playhead", view.playheadSec},
                    {"zoom", view.zoom},
                    {"viewStart", view.viewStart},
                    {"follow", view.followView},
                    {"width", view.width},
                    {"height", view.height}});
    for (const nlohmann::json& entry : storedList(stored)) {
        // With 20 other projects stored, the new entry and the first 19 are kept and the last
        // falls off.
        if (list.size() >= PROJECT_VIEWS_LIMIT) break;
        // Skipping the old entry for this path keeps the project from appearing twice.
        if (entry.is_object() && !isFor(entry, path)) list.push_back(entry);
    }
    return list.dump();
}

} // namespace velvane
