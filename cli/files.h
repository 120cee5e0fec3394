#pragma once
// File access for velvane-cli through the host's file services: whole-file reads with a message naming
// the path and a size limit fitting the kind of file, atomic writes that name the path and clear what
// killed runs left, and the check that an output does not land on an input.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velvane::cli {

// The largest file of a kind worth reading, checked before a byte is read: a project, score or list
// beyond it is not one (a feature's project is under a megabyte, the largest real score tens of MB).
struct SizeLimit {
    const char* what; // "project", "score", ...
    std::uint64_t bytes;
};
inline constexpr SizeLimit PROJECT_LIMIT{"project", 256ull << 20};
inline constexpr SizeLimit SCORE_LIMIT{"score", 256ull << 20};
inline constexpr SizeLimit LIST_LIMIT{"spotting list", 64ull << 20};
inline constexpr SizeLimit MIDI_LIMIT{"MIDI file", 64ull << 20};

struct FileText {
    std::optional<std::string> text;
    std::string error; // set when text is empty, naming the path
};

// Failure texts: "cannot read {path}: {system's text}" (a folder too: "Is a directory"),
// "cannot read {path}: {n} MB is too large for a {what} (at most {limit} MB)".
[[nodiscard]] FileText readWholeFile(const std::string& path, SizeLimit limit);

// Clears the stale temporaries of the target's folder, then writes atomically; a device or pipe is
// written into instead. Empty on success, otherwise "cannot write {path}: {detail}".
[[nodiscard]] std::string writeFileAtomically(const std::string& path, const std::string& contents);
[[nodiscard]] std::string writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether two paths name one file: the same file when both exist (through links and different
// spellings), else the same normalised absolute path.
[[nodiscard]] bool sameFile(const std::string& a, const std::string& b);

inline constexpr const char* OUTPUT_IS_INPUT = "the output is the input";

} // namespace velvane::cli
