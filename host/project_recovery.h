#pragma once
// When a project file does not open (cut short by a full disk, from a newer version, not UTF-8), its
// backups usually do: the backup copy and the history folder the saves rotate (file_services.h). This
// finds the newest of them that opens as a project, so the user can be offered it instead of an error.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velvane {

struct GoodBackup {
    std::filesystem::path path;
    std::int64_t savedUnixSeconds = 0; // the backup file's modification time
};

// The most recently written of "{project}.bak" and the history folder's "*.velvane" entries that reads as
// UTF-8 and parses as a project file; nothing when none does.
[[nodiscard]] std::optional<GoodBackup> newestGoodBackup(const std::filesystem::path& project);

} // namespace velvane
