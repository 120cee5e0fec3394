// libFuzzer target: the recent-projects list read from the preferences on every launch.
#include "ui/recent_projects.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)velvane::parseRecentProjects(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
