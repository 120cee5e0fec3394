#pragma once
// Failure reporting shared by the commands: with --json a {"ok":false,"reason":...} object on stdout,
// otherwise the reason on stderr; exit status 2 either way.

#include <string>

namespace velvane::cli {

int fail(bool json, const std::string& reason);

} // namespace velvane::cli
