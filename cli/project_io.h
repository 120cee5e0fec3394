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

// A project that does not open while one of its backups does: commands that only read it read the newest
// good backup and say so on standard error; commands that would save over it fail, naming that backup.
enum class DamagedProject { ReadNewestGoodBackup, Refuse };

[[nodiscard]] LoadedProject loadProjectFile(const std::string& path,
                                            DamagedProject damaged = DamagedProject::ReadNewestGoodBackup);

// A project and the cue named by --cue N (counting from 1), or its open cue; no project, with a message,
// when the file does not read or N names no cue.
struct ProjectCue {
    std::optional<ProjectContent> project;
    std::size_t index = 0;
    std::string error;
    [[nodiscard]] const Cue& cue() const { return project->cues[index]; }
};
[[nodiscard]] ProjectCue loadProjectCue(const std::string& path, const std::optional<std::string>& cueOption);

} // namespace velvane::cli
