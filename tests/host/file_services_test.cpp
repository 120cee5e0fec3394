// Atomic writes, project backups with their pruned history, strict Base64, modification times and the
// error log, on real files in a scratch folder.

#include "host/base64.h"
#include "host/file_services.h"
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velvane {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::TempDir;
using test::writeText;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The order of directory_iterator is unspecified, so the names are sorted by byte value. For
// history entries with ten-digit stamps this is also the order of age, which is why the tests
// below read front() as the oldest entry and back() as the newest.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Base64, StrictDecoding) {
    struct Case {
        const char* text;
        const char* want; // nullptr: refused
    };
    // The refusals include spare bits that are not zero. In "QR==" the R is 17, 010001 in binary,
    // and one output byte takes only its top two bits, leaving 0001; "QQ==" leaves 0000. In "QUJ="
    // the J is 9, 001001, and leaves 01. Without this rule several texts would decode to the same
    // bytes. Missing or misplaced padding, a trailing newline and the '-' of the URL alphabet are
    // refused too.
    const Case cases[] = {
        {"", ""},          {"QQ==", "A"},     {"QUI=", "AB"},      {"QUJD", "ABC"},
        {"QQ", nullptr},   {"QQ=", nullptr},  {"QR==", nullptr},   {"QUJ=", nullptr},
        {"Q===", nullptr}, {"QU=D", nullptr}, {"QUJD\n", nullptr}, {"QU-D", nullptr},
        {"====", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Base64Decoded d = decodeBase64Strict(c.text);
        // Tests the pointer, not the text: "" is a wanted result, an empty input that decodes to
        // no bytes and no error.
        if (c.want) {
            EXPECT_EQ(d.error, "");
            EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), c.want);
        } else {
            EXPECT_NE(d.error, "");
        }
    }
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    // Lengths 250 to 255 leave remainders 1, 2, 0, 1, 2, 0 when divided by 3, so two padding
    // signs, one and none each come up twice.
    for (std::size_t n = 0; n < 6; ++n) {
        const std::vector<std::uint8_t> part(all.begin(), all.begin() + 250 + n);
        EXPECT_EQ(decodeBase64Strict(encodeBase64(part)).bytes, part);
    }
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir / "reel 2.velvane";
    writeText(target, "old");
    ASSERT_EQ(writeAtomic(target, bytes("new content")), std::nullopt);
    EXPECT_EQ(readText(target), "new content");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"reel 2.velvane"});
    // The process id in the name lets a later save tell a dead writer's leftover from a write
    // still under way; the last number is the caller's.
    EXPECT_EQ(temporaryPathFor("/films/reel 2.velvane", 7).string(),
              "/films/reel 2.velvane.tmp-" + std::to_string(::getpid()) + "-7");
}

// The parent folder is not created on the way: the write fails with the system's text for ENOENT,
// and the scratch folder stays empty.
TEST(AtomicWrite, MissingFolderFailsWithoutLeftovers) {
    TempDir dir;
    const auto error = writeAtomic(dir / "absent/Film.velvane", bytes("x"));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No such file or directory");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AtomicWrite, ReadOnlyFolderKeepsTheTarget) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const fs::path target = dir / "Film.velvane";
    writeText(target, "old");
    // Read and execute only: no entry can be created or renamed here, yet the target file itself
    // stays writable. A fallback that wrote into it directly would succeed and show up as "new"
    // below.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(writeAtomic(target, bytes("new")));
    // Entries cannot be deleted from a folder without write permission, so it is given back before
    // the scratch folder goes out of scope.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Film.velvane"});
}

TEST(AtomicWrite, NeverReplacesADeviceAndWritesThroughALink) {
    TempDir dir;
    // A rename onto this path, with enough rights, would put a regular file where the device was,
    // so the kind of the target has to be checked first.
    EXPECT_EQ(writeAtomic("/dev/null", bytes("x")), "not a regular file");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(writeAtomic(dir.path(), bytes("x")), "Is a directory");
    writeText(dir / "real.csv", "old");
    fs::create_symlink(dir / "real.csv", dir / "link.csv");
    // Renaming onto the link's own path would turn the link into a regular file and leave real.csv
    // at "old". Both checks below are needed to tell the two outcomes apart.
    ASSERT_EQ(writeAtomic(dir / "link.csv", bytes("new")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(readText(dir / "real.csv"), "new");
}

// A rotation copies what the project file holds at that moment. With no project file yet it does
// nothing, and not even the history folder appears.
TEST(Backups, FirstSaveMakesNoBackup) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    rotateBackups(project, 1700000000);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(historyDirFor(project), dir / "Film.history");
    EXPECT_EQ(historyDirFor("/films/Film"), fs::path("/films/Film.history"));
}

// The stamps run from 1700000000 to 1700000065 in steps of 5. Fourteen entries less twelve drops
// the two oldest, ending in 00 and 05, so the front is 1700000010.
TEST(Backups, FourteenSavesKeepTheTwelveNewest) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    for (int i = 0; i < 14; ++i) {
        writeText(project, "version " + std::to_string(i));
        rotateBackups(project, 1700000000 + i * 5);
    }
    const auto names = namesIn(dir / "Film.history");
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "1700000010.velvane");
    EXPECT_EQ(names.back(), "1700000065.velvane");
    EXPECT_EQ(readText(dir / "Film.history/1700000065.velvane"), "version 13");
    EXPECT_EQ(readText(dir / "Film.velvane.bak"), "version 13");
}

// A history entry is named by the second alone, so a second rotation within it replaces the entry
// instead of adding one.
TEST(Backups, TwoSavesInOneSecondKeepTheEarlierContent) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    writeText(project, "first");
    rotateBackups(project, 1700000000);
    writeText(project, "second");
    rotateBackups(project, 1700000000);
    EXPECT_EQ(namesIn(dir / "Film.history"), std::vector<std::string>{"1700000000.velvane"});
    EXPECT_EQ(readText(dir / "Film.history/1700000000.velvane"), "second");
}

// Pruning goes by name order over all entries. '+' sorts before the digits and 'n' after them: the
// eleventh rotation makes thirteen entries and drops +early.txt, the twelfth drops 1700000000.
// Eleven stamped entries and notes.txt remain.
TEST(Backups, ForeignEntriesCountTowardTheTwelve) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    fs::create_directories(dir / "Film.history");
    writeText(dir / "Film.history/notes.txt", "mine");  // sorts after the digits: kept for good
    writeText(dir / "Film.history/+early.txt", "mine"); // sorts before them: deleted first
    for (int i = 0; i < 12; ++i) {
        writeText(project, "v" + std::to_string(i));
        rotateBackups(project, 1700000000 + i);
    }
    const auto names = namesIn(dir / "Film.history");
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "1700000001.velvane");
    EXPECT_EQ(names.back(), "notes.txt");
}

TEST(Backups, AreReplacedByARenameNeverRewrittenInPlace) {
    // A second name for the old backup and history entry shows whether a rotation wrote into them: a kill
    // during such a write would leave them empty, and the next save would rotate over the only good copy.
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    writeText(project, "first");
    rotateBackups(project, 1700000000);
    // A rename points the backup's name at a new file and leaves the old one to its second name. A
    // write in place would change what both names read.
    fs::create_hard_link(dir / "Film.velvane.bak", dir / "old-bak");
    fs::create_hard_link(dir / "Film.history/1700000000.velvane", dir / "old-history");
    writeText(project, "second");
    rotateBackups(project, 1700000000);
    EXPECT_EQ(readText(dir / "Film.velvane.bak"), "second");
    EXPECT_EQ(readText(dir / "Film.history/1700000000.velvane"), "second");
    EXPECT_EQ(readText(dir / "old-bak"), "first");
    EXPECT_EQ(readText(dir / "old-history"), "first");
    EXPECT_EQ(namesIn(dir / "Film.history"), std::vector<std::string>{"1700000000.velvane"}) << "no temporary left";
}

// The id of a process that has ended (and been reaped), for names a killed save would have left.
pid_t deadPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, so
    // the child cannot print test output twice. The wait that follows matters as well: until it is
    // reaped, an ended child still holds its process id.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(Backups, SavingRemovesTheTemporariesOfDeadSavesOfThisProjectOnly) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    writeText(project, "old");
    fs::create_directories(dir / "Film.history");
    const std::string dead = std::to_string(deadPid());
    const std::string live = "1"; // init never ends
    struct Case {
        std::string name;
        bool kept;
    };
    // Names to be removed are the project file, its .bak or a stamped history entry, followed by
    // ".tmp-", a dead process id, "-" and a number. A name that misses any one part stays.
    const std::vector<Case> cases = {
        {"Film.velvane.tmp-" + dead + "-0", false},
        {"Film.velvane.tmp-" + dead + "-17", false},
        {"Film.velvane.bak.tmp-" + dead + "-3", false},
        {"Film.history/1700000000.velvane.tmp-" + dead + "-4", false},
        {"Film.velvane.tmp-" + live + "-0", true},           // a save under way in another process
        {"Other.velvane.tmp-" + dead + "-0", true},          // another project's business
        {"Film.velvane.tmp-" + dead + "-x", true},           // not a name our writes make
        {"Film.velvane.tmp-" + dead, true},                  // nor this
        {"Film.history/notes.txt.tmp-" + dead + "-0", true}, // nor this
    };
    for (const auto& c : cases) writeText(dir / c.name, "partial");
    // This save's stamp ends in 100 while the leftover in the history folder carries 000, so the
    // cleanup has to reach entries of other stamps than its own.
    ASSERT_EQ(writeProjectFile(project, bytes("new"), true, 1700000100), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / c.name), c.kept);
    }
    EXPECT_EQ(readText(project), "new");
    EXPECT_EQ(readText(dir / "Film.velvane.bak"), "old");
    EXPECT_EQ(readText(dir / "Film.history/1700000100.velvane"), "old");
}

TEST(FileMtime, TruncatesToTheMillisecond) {
    TempDir dir;
    const fs::path file = dir / "score.mscz";
    writeText(file, "x");
    // 999'900'000 ns is 999.9 ms: rounding would carry into the next second and give
    // 1700000001000, truncating gives 1700000000999. The first element is the access time, the
    // second the modification time.
    const timespec times[2] = {{1700000000, 999'900'000}, {1700000000, 999'900'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const MtimeRead m = fileMtimeMs(file);
    ASSERT_TRUE(m.ms) << m.error;
    EXPECT_EQ(*m.ms, 1700000000999);
    EXPECT_EQ(fileMtimeMs(dir / "absent").error, "No such file or directory");
}

TEST(ReadText, RefusesInvalidUtf8) {
    TempDir dir;
    writeText(dir / "good.txt", "caf\xc3\xa9 \xe2\x99\xa9");
    // A lone E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which is cut off
    // here by the end of the file.
    writeText(dir / "bad.txt", "caf\xe9");
    EXPECT_EQ(readFileText(dir / "good.txt").text, "caf\xc3\xa9 \xe2\x99\xa9");
    EXPECT_FALSE(readFileText(dir / "bad.txt").text);
    EXPECT_EQ(readFileText(dir / "absent.txt").error, "No such file or directory");
}

TEST(ErrorLog, AppendsEntriesAndReadsEmptyBeforeTheFirst) {
    TempDir dir;
    // Neither folder level exists yet: reading gives an empty log rather than an error, and the
    // first append creates the path.
    const fs::path data = dir / "share/com.quillfen.velvane";
    EXPECT_EQ(readErrorLog(data), "");
    ASSERT_EQ(appendErrorLog(data, "decode failed\nsecond line", 1700000000), std::nullopt);
    ASSERT_EQ(appendErrorLog(data, "next", 1700000001), std::nullopt);
    // A message is stored as it is, line breaks included, so one entry may span several lines; the
    // bracketed seconds mark where an entry starts.
    EXPECT_EQ(readErrorLog(data), "[1700000000] decode failed\nsecond line\n[1700000001] next\n");
}

} // namespace
} // namespace velvane
