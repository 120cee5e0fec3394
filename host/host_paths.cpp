#include "host/host_paths.h"

#include "host/app_identity.h"
#include "host/transcoder.h"

#include <QStandardPaths>
#include <cstdlib>

namespace velvane {

ResolvedDir platformDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return {std::filesystem::path(xdg) / APP_IDENTIFIER, {}};
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {std::nullopt, "the application data directory cannot be resolved: HOME is not set"};
    return {std::filesystem::path(home) / ".local" / "share" / APP_IDENTIFIER, {}};
}

ResolvedDir platformDocumentsDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) return {std::nullopt, "the platform reports no documents location"};
    return {std::filesystem::path(dir.toStdString()), {}};
}

HostPaths platformHostPaths() { return {platformDataDir(), platformDocumentsDir(), defaultFfmpegCandidates()}; }

} // namespace velvane
