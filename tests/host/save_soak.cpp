// Crash-safe saving under kill -9: a child process saves a real project in a loop through the host's
// write_project_file (the command the app's Save and autosave call; the command-line tool's in-place edits
// call the same writeProjectFile), alternating two versions, and is killed with SIGKILL at random moments.
// After every kill the project is the old or the new version byte for byte, the backup copy and every
// history entry are whole, and the next save clears what the killed one left behind. Also: a save that
// runs out of room (a file-size limit standing in for a full disk) fails with the system's text and leaves
// the project untouched.
//
// Run in CI at a reduced count (label "soak"); the full proof: VELVANE_SOAK_KILLS=1000 build/bin/save_soak_tests

#include "host/base64.h"
#include "host/file_services.h"
#include "host/host.h"
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int killCount() {
    const char* env = std::getenv("VELVANE_SOAK_KILLS");
    return env != nullptr ? std::max(1, std::atoi(env)) : 100;
}

HostPaths pathsIn(const TempDir& dir) { return HostPaths{{dir / "data", {}}, {dir / "Documents", {}}, {"ffmpeg"}}; }

// The child: saves A, B, A, B, ... with backup rotation until killed. Never returns into the test runner.
[[noreturn]] void saveForever(const HostPaths& paths, const fs::path& project, const std::string& a,
                              const std::string& b) {
    Host host(paths);
    const nlohmann::json saves[2] = {
        {{"path", project.string()}, {"contentsB64", encodeBase64({a.begin(), a.end()})}, {"rotateBak", true}},
        {{"path", project.string()}, {"contentsB64", encodeBase64({b.begin(), b.end()})}, {"rotateBak", true}}};
    for (std::uint64_t i = 0;; ++i)
        if (!host.callAndWait("write_project_file", saves[i % 2]).ok()) ::_exit(3);
}

// Where the save is when the kill lands: a stray name left next to the project, in the history folder.
std::vector<std::string> strays(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e.path().string());
    return found;
}

TEST(SaveSoak, KilledSavesLeaveTheOldOrTheNewProjectAndWholeBackups) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    const std::string a = fileText(VELVANE_SOURCE_DIR "/bench/fixtures/feature-cue.velvane");
    const std::string b = fileText(VELVANE_SOURCE_DIR "/tests/fixtures/project/golden-project.velvane");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    test::writeText(project, a);
    const HostPaths paths = pathsIn(dir);

    std::mt19937 rng(23);
    // Mostly inside the first few saves (a rotation and a write take about a millisecond each), sometimes
    // later, so the kill lands at every step of a save.
    std::uniform_int_distribution<int> delayUs(0, 40'000);
    const int kills = killCount();
    int sawTemporaries = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE(k);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveForever(paths, project, a, b);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped saving by itself: status " << status;

        const std::string now = fileText(project);
        ASSERT_TRUE(now == a || now == b) << "project holds " << now.size() << " bytes, neither version";
        if (fs::exists(dir / "Film.velvane.bak")) {
            const std::string bak = fileText(dir / "Film.velvane.bak");
            ASSERT_TRUE(bak == a || bak == b) << "backup copy holds " << bak.size() << " bytes";
        }
        if (fs::exists(dir / "Film.history")) {
            for (const auto& e : fs::directory_iterator(dir / "Film.history")) {
                if (e.path().filename().string().find(".tmp-") != std::string::npos) continue;
                const std::string entry = fileText(e.path());
                ASSERT_TRUE(entry == a || entry == b) << e.path() << " holds " << entry.size() << " bytes";
            }
        }
        if (!strays(dir.path()).empty()) ++sawTemporaries;
    }
    // The temporaries of the killed saves are gone after the next save.
    Host host(paths);
    ASSERT_TRUE(host.callAndWait("write_project_file", {{"path", project.string()},
                                                        {"contentsB64", encodeBase64({a.begin(), a.end()})},
                                                        {"rotateBak", true}})
                    .ok());
    EXPECT_EQ(strays(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(fileText(project), a);
    std::cout << kills << " kills; " << sawTemporaries << " left temporaries behind, all cleared by the next save\n";
}

TEST(SaveSoak, ASaveThatRunsOutOfRoomFailsClearlyAndLeavesTheProject) {
    TempDir dir;
    const fs::path project = dir / "Film.velvane";
    const std::string old = fileText(VELVANE_SOURCE_DIR "/tests/fixtures/project/golden-project.velvane");
    const std::string big = fileText(VELVANE_SOURCE_DIR "/bench/fixtures/feature-cue.velvane");
    ASSERT_LT(old.size() * 4, big.size());
    test::writeText(project, old);
    const HostPaths paths = pathsIn(dir);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the backups of the old version, not for the new one: the disk fills during the write.
        const rlimit limit{old.size() * 2, old.size() * 2};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Host host(paths);
        const HostReply reply = host.callAndWait(
            "write_project_file",
            {{"path", project.string()}, {"contentsB64", encodeBase64({big.begin(), big.end()})}, {"rotateBak", true}});
        const std::string text = reply.ok() ? "saved" : reply.error;
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(answer, "File too large");
    EXPECT_EQ(fileText(project), old) << "the previous file is untouched";
    EXPECT_EQ(fileText(dir / "Film.velvane.bak"), old);
    EXPECT_EQ(strays(dir.path()), std::vector<std::string>{}) << "no temporary left";
}

} // namespace
} // namespace velvane
