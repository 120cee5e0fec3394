#pragma once
// How the interface's bytes reach the disk: whole-file reads, atomic writes, project backups with a
// pruned history, modification times for the score watcher, and the append-only error log.
//
// Every failure answers a text for the composer: the system's own description where the system
// failed. Functions answering `std::optional<std::string>` answer the failure text, or nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

inline constexpr std::size_t HISTORY_KEEP = 12;
inline constexpr const char* ERROR_LOG_NAME = "errors.log";

struct [[nodiscard]] TextRead {
    std::optional<std::string> text;
    std::string error;
};
struct [[nodiscard]] BytesRead {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string error;
};
struct [[nodiscard]] MtimeRead {
    std::optional<std::int64_t> ms;
    std::string error;
};

BytesRead readFileBytes(const std::filesystem::path& path);
// The whole file as UTF-8 text; a file that is not valid UTF-8 is a failure, not a lossy read.
TextRead readFileText(const std::filesystem::path& path);

// "{target}.tmp-{pid}-{seq}", beside the target so the final rename stays on one file system.
[[nodiscard]] std::filesystem::path temporaryPathFor(const std::filesystem::path& target, std::uint64_t seq);

// Writes to a fresh temporary file, flushes it to stable storage and renames it over the target, so
// the target holds its old content or the new one, never a part. The temporary file never remains.
// A symbolic link is written through (the link stays); a device, pipe or folder is refused.
[[nodiscard]] std::optional<std::string> writeAtomic(const std::filesystem::path& target,
                                                     const std::vector<std::uint8_t>& bytes);

// The history folder of a project: its extension replaced by "history" (Film.velvane → Film.history).
[[nodiscard]] std::filesystem::path historyDirFor(const std::filesystem::path& project);

// Before a save: copies the existing project to "{path}.bak" and into the history folder as
// "{unixSeconds}.velvane", then prunes the folder to its 12 last entries in byte order. Nothing here
// may stop the save, so failures are ignored (a failed folder or copy only ends the rotation).
void rotateBackups(const std::filesystem::path& project, std::int64_t unixSeconds);

// Deletes the temporaries a killed save left beside the project, its backup copy and in its history
// folder: those named after this project whose process id belongs to no running process. Temporaries of
// live processes (a save under way elsewhere) and of other files stay.
void removeStaleTemporaries(const std::filesystem::path& project);

// Deletes every temporary of this program's pattern "{name}.tmp-{pid}-{seq}" in the folder whose process
// id belongs to no running process: what killed writes of any file there left behind.
void removeStaleTemporariesIn(const std::filesystem::path& dir);

// The one way a project is saved, by the app, its autosave and the command-line tool's in-place edits:
// clears the dead saves' temporaries, rotates the backups when asked, then writes atomically.
[[nodiscard]] std::optional<std::string> writeProjectFile(const std::filesystem::path& project,
                                                          const std::vector<std::uint8_t>& bytes, bool rotateBak,
                                                          std::int64_t unixSeconds);

// Modification time in whole milliseconds since the Unix epoch, truncated.
MtimeRead fileMtimeMs(const std::filesystem::path& path);

// Appends "[{unixSeconds}] {line}\n" to errors.log in `dataDir`, creating both when missing.
[[nodiscard]] std::optional<std::string> appendErrorLog(const std::filesystem::path& dataDir, const std::string& line,
                                                        std::int64_t unixSeconds);
// The whole log, or the empty text when it is missing, unreadable or not UTF-8.
[[nodiscard]] std::string readErrorLog(const std::filesystem::path& dataDir);

// Whole seconds since the Unix epoch; 0 when the clock reads earlier.
[[nodiscard]] std::int64_t unixSecondsNow();

} // namespace velvane
