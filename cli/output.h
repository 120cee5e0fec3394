#pragma once
// Failure reporting shared by the commands: with --json a {"ok":false,"reason":...} object on stdout,
// otherwise the reason on stderr; exit status 2 either way.

#include "formats/spotting.h"

#include <string>
#include <string_view>
#include <vector>

namespace velvane::cli {

int fail(bool json, const std::string& reason);

// "line 4 not read: 01:00:04:99 typo" on stderr for each line of a spotting list that gave no entry,
// each echoed as echoedLine shows it.
void reportUnreadLines(const std::vector<UnreadLine>& unread);

// A line of someone else's file made safe to echo on a terminal: at most 80 characters, then "…";
// control characters, bytes that are not UTF-8 and a backslash written as escapes (\t, \x00, \\), so a
// binary file cannot flood or steer the terminal.
[[nodiscard]] std::string echoedLine(std::string_view text);

} // namespace velvane::cli
