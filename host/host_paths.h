#pragma once
// The per-user folders the host writes into, resolved once from the platform so tests and tools can
// point the host elsewhere. Each is a folder or the platform's text for why it cannot be resolved.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct ResolvedDir {
    std::optional<std::filesystem::path> dir;
    std::string error; // set exactly when dir is empty
};

struct HostPaths {
    ResolvedDir dataDir;      // the application's data folder (holds errors.log)
    ResolvedDir documentsDir; // the user's documents (MuseScore's plugin folder lies under it)
    std::vector<std::string> ffmpegCandidates;
};

// "$XDG_DATA_HOME/com.quillfen.velvane", or "~/.local/share/com.quillfen.velvane".
[[nodiscard]] ResolvedDir platformDataDir();
// The platform's standard documents folder.
[[nodiscard]] ResolvedDir platformDocumentsDir();
[[nodiscard]] HostPaths platformHostPaths();

} // namespace velvane
