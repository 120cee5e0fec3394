#pragma once
// A JACK server of the test's own, with the dummy driver (no sound card), under a name no other run uses,
// for tests that move MIDI between programs. Tests derive their fixture from JackServer; without jackd they
// are skipped.
#include "audio/midi_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velvane::test {

inline double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

inline std::optional<std::string> findJackd() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::filesystem::path p = std::filesystem::path(dir) / "jackd";
        if (std::filesystem::exists(p)) return p.string();
    }
    return std::nullopt;
}

// A JACK server per test, under a name no other run uses. 16-frame periods at 48 kHz: MIDI moves between
// clients once a period, so a third of a millisecond is the resolution of every time measured here. The
// server runs synchronously (-S): a client late in a busy period delays that period instead of losing its
// MIDI.
class JackServer : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::optional<std::string> jackd = findJackd();
        if (!jackd) GTEST_SKIP() << "jackd is not installed";
        const std::string name = "velvane-mtc-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::vector<std::string> words{*jackd, "-S", "-n", name, "-d", "dummy", "-r", "48000", "-p", "16"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        log_ = std::filesystem::temp_directory_path() / (name + ".log");
        posix_spawn_file_actions_addopen(&quiet, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&quiet, 1, 2);
        const int spawned = posix_spawn(&server_, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0) << "could not start jackd";
        // Ready when a client can connect.
        for (int i = 0; i < 100; ++i) {
            if (midiSystemAnswers(MidiSystem::jack)) return;
            sleepSeconds(0.05);
        }
        FAIL() << "jackd did not come up";
    }
    void TearDown() override {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            int status = 0;
            ::waitpid(server_, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove(log_, ignored);
    }
    // Lines the server wrote about lost periods (xruns) so far.
    [[nodiscard]] int serverXruns() const {
        std::ifstream in(log_);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("xrun") != std::string::npos || line.find("XRun") != std::string::npos) ++n;
        return n;
    }

  private:
    pid_t server_ = 0;
    std::filesystem::path log_;
};

} // namespace velvane::test
