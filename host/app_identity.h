#pragma once
// Who the application is, fixed at build time. The identifier also names the per-user data folder.

#include <string_view>

namespace velvane {

inline constexpr std::string_view APP_NAME = "Velvane";
inline constexpr std::string_view APP_VERSION = "0.2.13";
inline constexpr std::string_view APP_IDENTIFIER = "com.quillfen.velvane";

} // namespace velvane
