#pragma once
// Who the application is, fixed at build time. The identifier also names the per-user data folder.
// The version comes from the CMake project version, so the window, `--version` and the package agree.

#include "host/app_version.h"

#include <string>
#include <string_view>

namespace velvane {

inline constexpr std::string_view APP_NAME = "Velvane";
inline constexpr std::string_view APP_VERSION = VELVANE_APP_VERSION;
inline constexpr std::string_view APP_IDENTIFIER = "com.quillfen.velvane";

// "Velvane 0.2.13": what the help card shows and what `velvane --version` and `velvane-cli --version` print.
[[nodiscard]] inline std::string versionLine() { return std::string(APP_NAME) + " " + std::string(APP_VERSION); }

} // namespace velvane
