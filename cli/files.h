#pragma once
// File access for velvane-cli through the host's file services: whole-file reads with a message naming
// the path, and atomic writes, so that a failed write never leaves half a file.

#include <optional>
#include <string>

namespace velvane::cli {

struct FileText {
    std::optional<std::string> text;
    std::string error; // set when text is empty
};

[[nodiscard]] FileText readWholeFile(const std::string& path);
// Empty on success, otherwise the reason.
[[nodiscard]] std::string writeFileAtomically(const std::string& path, const std::string& contents);

} // namespace velvane::cli
