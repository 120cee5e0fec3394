#include "project_io.h"

#include "args.h"
#include "files.h"

namespace velvane::cli {

LoadedProject loadProjectFile(const std::string& path) {
    const FileText file = readWholeFile(path);
    if (!file.text) return {std::nullopt, {}, file.error};
    ProjectRead read = deserializeProjectFile(*file.text);
    if (!read.project) return {std::nullopt, {}, read.error ? read.error->message : "Could not read project"};
    return {std::move(read.project), std::move(read.warnings), {}};
}

ProjectCue loadProjectCue(const std::string& path, const std::optional<std::string>& cueOption) {
    LoadedProject loaded = loadProjectFile(path);
    if (!loaded.project) return {std::nullopt, 0, std::move(loaded.error)};
    const std::size_t count = loaded.project->cues.size();
    if (!cueOption) {
        const auto open = static_cast<std::size_t>(loaded.project->activeCue);
        return {std::move(loaded.project), open, {}};
    }
    const auto number = parseCount(*cueOption);
    if (!number || *number < 1 || *number > count)
        return {std::nullopt, 0,
                "--cue must be a cue number from 1 to " + std::to_string(count) + ", got \"" + *cueOption + "\""};
    return {std::move(loaded.project), static_cast<std::size_t>(*number - 1), {}};
}

} // namespace velvane::cli
