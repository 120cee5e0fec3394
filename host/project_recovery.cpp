/*
 * Collects the backup copy and the history entries with their write times, sorts them newest first
 * and returns the first that reads and parses. Contents are opened only after the sort, so the
 * search stops at the first good file.
 */
#include "host/project_recovery.h"

#include "host/file_services.h"
#include "timing-core/project_file.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace velvane {

std::optional<GoodBackup> newestGoodBackup(const fs::path& project) {
    std::vector<GoodBackup> candidates;
    const auto consider = [&](const fs::path& path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return;
        const MtimeRead written = fileMtimeMs(path);
        // Whole seconds: 1000 ms and 1999 ms both become 1, leaving the file name to decide.
        if (written.ms) candidates.push_back({path, *written.ms / 1000});
    };
    fs::path bak = project;
    // Appends to the full name: "a.velvane" becomes "a.velvane.bak".
    bak += ".bak";
    consider(bak);
    std::error_code ec;
    // A missing history folder sets ec, which skips the loop and leaves only the backup copy.
    for (fs::directory_iterator it(historyDirFor(project), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".velvane") consider(it->path());
    // Newest first; within one second the history entry's name (its save time) decides, then the path.
    std::sort(candidates.begin(), candidates.end(), [](const GoodBackup& a, const GoodBackup& b) {
        if (a.savedUnixSeconds != b.savedUnixSeconds) return a.savedUnixSeconds > b.savedUnixSeconds;
        return a.path.filename().native() > b.path.filename().native();
    });
    for (const GoodBackup& c : candidates) {
        const TextRead text = readFileText(c.path);
        if (text.text && tryDeserializeProjectFile(*text.text).ok) return c;
    }
    return std::nullopt;
}

} // namespace velvane
