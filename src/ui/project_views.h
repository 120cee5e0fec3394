#pragma once
// Where the composer left each project: the playhead, the timeline's window and the window's size, kept
// per project file on this machine (not in the file, which travels), so reopening a project comes back to
// the same place. Plain functions over the stored text; the newest project first, a bounded list.

#include <cstddef>
#include <optional>
#include <string>

namespace velvane {

inline constexpr const char* PROJECT_VIEWS_KEY = "vl:projectViews";
inline constexpr std::size_t PROJECT_VIEWS_LIMIT = 20;

struct ProjectView {
    double playheadSec = 0;
    double zoom = 1;
    double viewStart = 0;
    bool followView = true;
    int width = 0; // the window's size; 0 when not known
    int height = 0;
    friend bool operator==(const ProjectView&, const ProjectView&) = default;
};

// The view kept for a project file, from the stored text (none when absent or unreadable).
[[nodiscard]] std::optional<ProjectView> projectViewFor(const std::optional<std::string>& stored,
                                                        const std::string& path);
// The stored text with this project's view first, at most PROJECT_VIEWS_LIMIT projects.
[[nodiscard]] std::string withProjectView(const std::optional<std::string>& stored, const std::string& path,
                                          const ProjectView& view);

} // namespace velvane
