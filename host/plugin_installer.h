#pragma once
// Putting the companion plugin where MuseScore looks for it:
// "<Documents>/MuseScore4/Plugins/Velvane Follow.qml", byte for byte the carried text.

#include "host/host_paths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velvane {

[[nodiscard]] std::filesystem::path pluginPathIn(const std::filesystem::path& documentsDir);

struct [[nodiscard]] PluginInstall {
    std::optional<std::filesystem::path> path;
    std::string error;
};
struct [[nodiscard]] PluginRefresh {
    std::optional<bool> rewritten;
    std::string error;
};

// Writes the plugin, creating the folders, replacing any earlier copy. Failure texts:
// "no Documents folder: {detail}" or the system's text.
PluginInstall installMusescorePlugin(const ResolvedDir& documents, std::string_view text);

// Rewrites an installed copy whose content differs from `text` (true), leaves a matching copy alone
// (false), and never installs: without a copy it answers false and creates nothing.
PluginRefresh refreshMusescorePlugin(const ResolvedDir& documents, std::string_view text);

} // namespace velvane
