#pragma once
// Failure reporting shared by the commands: with --json a {"ok":false,"reason":...} object on stdout,
// otherwise the reason on stderr; exit status 2 either way.

#include "formats/spotting.h"

#include <string>
#include <vector>

namespace velvane::cli {

int fail(bool json, const std::string& reason);

// "line 4 not read: 01:00:04:99 typo" on stderr for each line of a spotting list that gave no entry.
void reportUnreadLines(const std::vector<UnreadLine>& unread);

} // namespace velvane::cli
