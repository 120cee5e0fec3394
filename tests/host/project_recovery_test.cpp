// Finding the newest backup of a damaged project that still opens.

#include "host/file_services.h"
#include "host/project_recovery.h"
#include "test_support.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace velvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeText;

// Reads the bytes unchanged, because half of this text and its exact content matter to the cases
// below.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VELVANE_SOURCE_DIR "/tests/fixtures/project/") + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The time is set after the write, since writing the file would stamp it with the current time.
// The file clock's epoch is not fixed by the standard, so the Unix seconds go through from_sys.
void writeAt(const fs::path& path, const std::string& text, std::int64_t unixSeconds) {
    writeText(path, text);
    fs::last_write_time(
        path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds))));
}

TEST(NewestGoodBackup, SkipsWhatDoesNotOpenAndPrefersTheNewest) {
    const std::string good = fixture("golden-project.velvane");
    const std::string older = fixture("golden-single-cue.velvane");
    const std::string cut = good.substr(0, good.size() / 2);
    // Well-formed JSON, so a refusal has to come from what it says and not from its syntax.
    const std::string newer = R"({"app":"Velvane","schema":9})";
    // The byte 0xff cannot occur anywhere in UTF-8.
    const std::string notUtf8 = "{\"app\":\"Velvane\xff\"}";
    struct Entry {
        std::string name;
        std::string text;
        // Modification time in Unix seconds. For history entries named by a number it equals that
        // number, so name and file time agree on the order.
        std::int64_t at;
    };
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        // Path relative to the scratch folder; nullopt means that no backup may be found.
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"nothing backed up", {}, std::nullopt},
        {"only damaged backups",
         {{"Film.velvane.bak", cut, 1700000300}, {"Film.history/1700000200.velvane", notUtf8, 1700000200}},
         std::nullopt},
        {"newest entries cut short, wrong schema, not UTF-8",
         {{"Film.velvane.bak", cut, 1700000300},
          {"Film.history/1700000300.velvane", cut, 1700000300},
          {"Film.history/1700000200.velvane", newer, 1700000200},
          {"Film.history/1700000150.velvane", notUtf8, 1700000150},
          {"Film.history/1700000100.velvane", good, 1700000100},
          {"Film.history/1700000000.velvane", older, 1700000000}},
         "Film.history/1700000100.velvane"},
        {"the backup copy is the newest good one",
         {{"Film.velvane.bak", good, 1700000400}, {"Film.history/1700000100.velvane", older, 1700000100}},
         "Film.velvane.bak"},
        {"foreign files in the history folder are not projects",
         {{"Film.history/notes.txt", good, 1700000900}, {"Film.history/1700000100.velvane", older, 1700000100}},
         "Film.history/1700000100.velvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Made for every case, so "nothing backed up" runs against an empty history folder, not an
        // absent one.
        fs::create_directories(dir / "Film.history");
        writeText(dir / "Film.velvane", cut);
        for (const Entry& e : c.entries) writeAt(dir / e.name, e.text, e.at);
        const auto found = newestGoodBackup(dir / "Film.velvane");
        // Must stop the test on a mismatch: past the next line both optionals are dereferenced.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found) continue;
        EXPECT_EQ(found->path, dir / *c.expected);
        // The earliest time in the table is 1700000000, so any entry's time in Unix seconds passes
        // and an unset zero does not.
        EXPECT_GT(found->savedUnixSeconds, 1'699'999'999);
    }
}

TEST(NewestGoodBackup, AnEmptyProjectIsNotRotatedOverTheLastGoodBackup) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    writeText(project, "good");
    rotateBackups(project, 1700000000);
    writeText(project, "");
    // The first rotation stored "good" as the backup copy. This one finds an empty project and
    // must neither replace that copy nor add a history entry, which would be named after the time
    // passed in.
    rotateBackups(project, 1700000100);
    EXPECT_EQ(test::readText(dir / "Film.velvane.bak"), "good");
    EXPECT_FALSE(fs::exists(dir / "Film.history/1700000100.velvane"));
}

} // namespace
} // namespace velvane
