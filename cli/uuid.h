#pragma once
// Random version-4 UUIDs, as the application makes them for new sync points.

#include <string>

namespace velvane::cli {

[[nodiscard]] std::string randomUuid();

} // namespace velvane::cli
