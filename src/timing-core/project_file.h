#pragma once
// The project file (".velvane"): one JSON document holding every cue, the open cue, title and composer,
// and kept versions. This module is the only definition of the format: how it is written, how every
// older shape (schemas 1 and 2, single-cue documents) is read, and how each value is repaired.
//
// A read returns its warnings (dropped sync points) with its result. loadWarnings() also gives the
// warnings of the most recent read on this thread, for callers that read them right after the read.

#include "timing-core/cue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvane {

inline constexpr int PROJECT_SCHEMA_VERSION = 3;
inline constexpr std::string_view PROJECT_APP_NAME = "Velvane";
inline constexpr std::string_view PROJECT_FILE_EXT = ".velvane";

struct ProjectMeta {
    std::string title;
    std::string composer;
    friend bool operator==(const ProjectMeta&, const ProjectMeta&) = default;
};

// A named copy of the whole project: `json` is a project document as serializeProjectFile writes it.
struct VersionSnapshot {
    std::string name;
    std::string json;
    friend bool operator==(const VersionSnapshot&, const VersionSnapshot&) = default;
};

struct ProjectParseError {
    std::string message;
};

struct ProjectContent {
    std::vector<Cue> cues;
    int activeCue = 0;
    ProjectMeta meta;
    std::vector<VersionSnapshot> versions;
};

struct ProjectRead {
    std::optional<ProjectContent> project;  // set on success
    std::optional<ProjectParseError> error; // set on failure
    std::vector<std::string> warnings;
};

struct CueRead {
    std::optional<Cue> cue;
    std::optional<ProjectParseError> error;
    std::vector<std::string> warnings;
};

struct TryProjectRead {
    bool ok = false;
    ProjectContent project; // when ok
    std::string error;      // when !ok
};

[[nodiscard]] ProjectMeta emptyProjectMeta();
[[nodiscard]] std::string
serializeProjectFile(const std::vector<Cue>& cues, int activeCue, const std::optional<ProjectMeta>& meta = std::nullopt,
                     const std::optional<std::vector<VersionSnapshot>>& versions = std::nullopt);
[[nodiscard]] std::string serializeProject(const Cue& cue);
[[nodiscard]] ProjectRead deserializeProjectFile(std::string_view text);
[[nodiscard]] CueRead deserializeProject(std::string_view text);
[[nodiscard]] TryProjectRead tryDeserializeProjectFile(std::string_view text);
[[nodiscard]] const std::vector<std::string>& loadWarnings();

// A file-name stem for default project and export names: "1m01 Opening!" gives "1m01_Opening".
[[nodiscard]] std::string safeFileBase(std::string_view name);

} // namespace velvane
