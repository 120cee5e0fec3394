#pragma once
// The companion plugin's QML text ("Velvane Follow.qml"), carried inside the host at build time from
// musescore-plugin/, so an installed copy can always be compared with and restored to this build's.

#include <string_view>

namespace velvane {

extern const std::string_view COMPANION_PLUGIN_TEXT;
inline constexpr std::string_view COMPANION_PLUGIN_FILE_NAME = "Velvane Follow.qml";

} // namespace velvane
