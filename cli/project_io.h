#pragma once
// Reading a project file for the commands that work on one: the file's text through the file
// helpers, the project through the core's reader, a clear message for either failure.

#include "timing-core/project_file.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane::cli {

struct LoadedProject {
    std::optional<ProjectContent> project;
    std::vector<std::string> warnings;
    std::string error;
};

[[nodiscard]] LoadedProject loadProjectFile(const std::string& path);

// The cue named by --cue N (counting from 1), or the open cue; nothing with a message otherwise.
struct ChosenCue {
    const Cue* cue = nullptr;
    std::string error;
};
[[nodiscard]] ChosenCue chooseCue(const ProjectContent& project, const std::optional<std::string>& cueOption);

} // namespace velvane::cli
