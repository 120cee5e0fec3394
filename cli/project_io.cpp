/*
 * Opens a project for a command and, when the file is damaged, turns to its newest good backup.
 * readProject makes one attempt and gives either a project or an error text. loadProjectFile tries
 * the path itself first; after that, the caller's choice decides whether the backup is named in
 * the error or read instead. loadProjectCue builds on this and picks one cue, by number or the
 * open one.
 */
#include "project_io.h"

#include "args.h"
#include "files.h"

#include "host/file_services.h"
#include "host/project_recovery.h"

#include <ctime>
#include <iostream>

namespace velvane::cli {

namespace {

LoadedProject readProject(const std::string& path) {
    const FileText file = readWholeFile(path, PROJECT_LIMIT);
    if (!file.text) return {std::nullopt, {}, file.error};
    ProjectRead read = deserializeProjectFile(*file.text);
    if (!read.project) return {std::nullopt, {}, read.error ? read.error->message : "Could not read project"};
    return {std::move(read.project), std::move(read.warnings), {}};
}

std::string utcText(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

} // namespace

LoadedProject loadProjectFile(const std::string& path, DamagedProject damaged) {
    removeStaleTemporaries(path); // what killed saves left beside it
    LoadedProject loaded = readProject(path);
    if (loaded.project) return loaded;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return loaded; // missing, not damaged: nothing to offer
    const auto backup = newestGoodBackup(path);
    if (!backup) return loaded;
    const std::string named = backup->path.string() + " (saved " + utcText(backup->savedUnixSeconds) + ")";
    if (damaged == DamagedProject::Refuse) {
        loaded.error += " · its newest good backup is " + named + "; copy it over " + path + " to go back to it";
        return loaded;
    }
    // Read directly, not through loadProjectFile, so no backup of the backup is looked for. If
    // this fails too, the error of the project itself is returned.
    LoadedProject fromBackup = readProject(backup->path.string());
    if (!fromBackup.project) return loaded;
    std::cerr << "velvane-cli: " << path << " does not open (" << loaded.error << "); read its newest good backup "
              << named << " instead\n";
    return fromBackup;
}

ProjectCue loadProjectCue(const std::string& path, const std::optional<std::string>& cueOption) {
    LoadedProject loaded = loadProjectFile(path);
    if (!loaded.project) return {std::nullopt, 0, std::move(loaded.error)};
    const std::size_t count = loaded.project->cues.size();
    if (!cueOption) {
        // Read before the return, because inside the braces the move comes first and would leave
        // nothing to read it from.
        const auto open = static_cast<std::size_t>(loaded.project->activeCue);
        return {std::move(loaded.project), open, {}};
    }
    const auto number = parseCount(*cueOption);
    // With 3 cues, 1 to 3 pass and "2" becomes index 1 below. 0 must be refused here, as taking 1
    // off it leaves no valid index.
    if (!number || *number < 1 || *number > count)
        return {std::nullopt, 0,
                "--cue must be a cue number from 1 to " + std::to_string(count) + ", got \"" + *cueOption + "\""};
    return {std::move(loaded.project), static_cast<std::size_t>(*number - 1), {}};
}

} // namespace velvane::cli
