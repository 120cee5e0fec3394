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

ChosenCue chooseCue(const ProjectContent& project, const std::optional<std::string>& cueOption) {
    if (!cueOption) return {&project.cues[static_cast<std::size_t>(project.activeCue)], {}};
    const auto number = parseCount(*cueOption);
    if (!number || *number < 1 || *number > project.cues.size())
        return {nullptr, "--cue must be a cue number from 1 to " + std::to_string(project.cues.size()) + ", got \"" +
                             *cueOption + "\""};
    return {&project.cues[*number - 1], {}};
}

} // namespace velvane::cli
