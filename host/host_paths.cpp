/*
 * Works out the per-user folders from HOME, XDG_DATA_HOME and Qt, and gathers them in one
 * HostPaths. Each resolver returns either a folder or an error text and leaves the disk untouched,
 * so a returned folder may not exist yet. The follow token's file is chosen afterwards from two of
 * those results.
 */
#include "host/host_paths.h"

#include "host/app_identity.h"
#include "host/follow_token.h"
#include "host/transcoder.h"

#include <QStandardPaths>
#include <cstdlib>

namespace velvane {

ResolvedDir platformDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative value falls through to HOME: "/srv/data" is used, "data" is not.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return {std::filesystem::path(xdg) / APP_IDENTIFIER, {}};
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {std::nullopt, "the application data directory cannot be resolved: HOME is not set"};
    return {std::filesystem::path(home) / ".local" / "share" / APP_IDENTIFIER, {}};
}

ResolvedDir platformConfigDir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {std::nullopt, "the configuration directory cannot be resolved: HOME is not set"};
#if defined(__APPLE__)
    return {std::filesystem::path(home) / "Library" / "Application Support" / APP_IDENTIFIER, {}};
#else
    return {std::filesystem::path(home) / ".config" / APP_IDENTIFIER, {}};
#endif
}

std::optional<std::filesystem::path> followTokenFileIn(const HostPaths& paths) {
    if (paths.configDir.dir) return *paths.configDir.dir / FOLLOW_TOKEN_FILE_NAME;
    // An error text means resolving the config folder was tried and failed, so the token is not
    // moved to the data folder.
    if (!paths.configDir.error.empty() || !paths.dataDir.dir) return std::nullopt;
    return *paths.dataDir.dir / FOLLOW_TOKEN_FILE_NAME;
}

ResolvedDir platformDocumentsDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) return {std::nullopt, "the platform reports no documents location"};
    return {std::filesystem::path(dir.toStdString()), {}};
}

HostPaths platformHostPaths() {
    return {platformDataDir(), platformDocumentsDir(), defaultFfmpegCandidates(), platformConfigDir()};
}

} // namespace velvane
