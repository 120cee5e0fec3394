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
    // The user's private settings (holds the follow link's token). Left unresolved, with no error, by
    // callers that keep everything in one folder: the data folder serves instead.
    ResolvedDir configDir = {};
};

// "$XDG_DATA_HOME/com.quillfen.velvane", or "~/.local/share/com.quillfen.velvane".
[[nodiscard]] ResolvedDir platformDataDir();
// "~/.config/com.quillfen.velvane" ("~/Library/Application Support/com.quillfen.velvane" on macOS).
// XDG_CONFIG_HOME is deliberately not consulted: the companion plugin inside the notation program must
// find the follow token here, and a plugin sees the home folder but not the environment.
[[nodiscard]] ResolvedDir platformConfigDir();
// Where the follow link's token file lives: in `configDir`, or the data folder when that is unresolved
// without an error; nothing when neither is known.
[[nodiscard]] std::optional<std::filesystem::path> followTokenFileIn(const HostPaths& paths);
// The platform's standard documents folder.
[[nodiscard]] ResolvedDir platformDocumentsDir();
[[nodiscard]] HostPaths platformHostPaths();

} // namespace velvane
