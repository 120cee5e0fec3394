/*
 * Writes the companion plugin's text below the documents folder and later brings an existing copy
 * up to date. Both operations take their target from pluginPathIn, so a refresh looks exactly
 * where an install wrote. Failure is an empty optional with a text beside it.
 */
#include "host/plugin_installer.h"

#include "host/companion_plugin.h"
#include "host/file_services.h"

#include <system_error>

namespace fs = std::filesystem;

namespace velvane {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace

fs::path pluginPathIn(const fs::path& documentsDir) {
    return documentsDir / "MuseScore4" / "Plugins" / COMPANION_PLUGIN_FILE_NAME;
}

PluginInstall installMusescorePlugin(const ResolvedDir& documents, std::string_view text) {
    if (!documents.dir) return {std::nullopt, "no Documents folder: " + documents.error};
    const fs::path path = pluginPathIn(*documents.dir);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return {std::nullopt, ec.message()};
    // Atomic like every file the host writes, so MuseScore never loads half a plugin.
    if (auto error = writeAtomic(path, bytesOf(text))) return {std::nullopt, std::move(*error)};
    return {path, {}};
}

PluginRefresh refreshMusescorePlugin(const ResolvedDir& documents, std::string_view text) {
    if (!documents.dir) return {std::nullopt, "no Documents folder: " + documents.error};
    const fs::path path = pluginPathIn(*documents.dir);
    std::error_code ec;
    // A lookup error also gives false here, so a path that cannot be examined counts as not
    // installed.
    if (!fs::exists(path, ec)) return {false, {}};
    const BytesRead current = readFileBytes(path);
    // A copy that cannot be read fails this test and is rewritten, just like one with different
    // content.
    if (current.bytes &&
        std::string_view(reinterpret_cast<const char*>(current.bytes->data()), current.bytes->size()) == text)
        return {false, {}};
    if (auto error = writeAtomic(path, bytesOf(text))) return {std::nullopt, std::move(*error)};
    return {true, {}};
}

} // namespace velvane
