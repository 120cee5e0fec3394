/*
 * Fills an updater configuration from the build's endpoint, public key and version plus the given
 * executable path; timeouts keep their defaults.
 */
#include "host/app_identity.h"
#include "host/update_settings.h"
#include "host/updater.h"

namespace velvane {

UpdaterConfig builtInUpdaterConfig(const std::filesystem::path& executable) {
    UpdaterConfig config;
    config.endpoint = VELVANE_UPDATE_ENDPOINT;
    config.publicKeyBase64 = VELVANE_UPDATE_PUBLIC_KEY;
    config.currentVersion = std::string(APP_VERSION);
    config.executable = executable;
    return config;
}

} // namespace velvane
