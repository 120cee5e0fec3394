// The engine on a real output: a PulseAudio server whose sink writes into a pipe stands in for a sound
// card, and the test reads what the engine played from that pipe. Skips (with the reason) where no
// PulseAudio server can be started.
#include "audio/audio_engine.h"
#include "audio/audio_track.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Under LeakSanitizer: ALSA's PulseAudio plugin and the client library keep a little memory for the life of
// the process. The plugins are loaded by ALSA and unloaded again before the leak check, which would leave
// such blocks without a name to suppress them by; the test keeps them loaded (see keepAlsaPluginsLoaded).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libasound_module_\nleak:libpulse\nleak:libasound.so\nleak:libportaudio\nleak:libjack\n";
}

namespace velvane {
namespace {

namespace fs = std::filesystem;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A child process with its output sent to a file; stopped and reaped on destruction.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const fs::path& output) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (output.string() + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Reads everything written into a pipe, on a thread of its own, until stopped (at the latest when it goes
// out of scope, so a failed or skipped check never leaves the thread running).
class PipeRecorder {
  public:
    explicit PipeRecorder(const fs::path& pipe) : thread_([this, pipe] { run(pipe); }) {}
    ~PipeRecorder() { (void)stop(); }
    PipeRecorder(const PipeRecorder&) = delete;
    PipeRecorder& operator=(const PipeRecorder&) = delete;
    // Everything read: interleaved stereo floats, as the sink wrote them.
    std::vector<char> stop() {
        recording_ = false;
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }

  private:
    void run(const fs::path& pipe) {
        const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        char chunk[16384];
        while (recording_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) bytes_.insert(bytes_.end(), chunk, chunk + n);
        }
        ::close(fd);
    }

    std::atomic<bool> recording_{true};
    std::vector<char> bytes_;
    std::thread thread_; // last: starts once the members it uses exist
};

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioEnginePulseAudio, ClicksAndABufferReachTheSinkOnTheirSamples) {
    const fs::path dir = fs::temp_directory_path() / ("velvane-pulse-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    test::keepAlsaPluginsLoaded();
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir}; // declared before the children, so it runs after they are stopped
    // A private server: its own runtime folder, no session bus, no autospawn, nothing of the machine's. It
    // quits by itself 20 s after its last client leaves, should the test die before stopping it.
    ::setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
    ::setenv("PULSE_STATE_PATH", dir.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (dir / "native").string()).c_str(), 1);
    // The sink writes what it plays into a pipe, paced by the system clock as a sound card would be; the
    // test reads the pipe itself, so nothing between the sink and the check can drop or delay samples.
    const fs::path pipe = dir / "sink.fifo";
    Child server({"pulseaudio", "--daemonize=no", "--exit-idle-time=20", "-n", "--use-pid-file=no",
                  "--log-target=stderr", "--disable-shm=yes",
                  "--load=module-pipe-sink sink_name=velvane_pipe file=" + pipe.string() +
                      " format=float32le rate=48000 channels=2 use_system_clock_for_timing=yes",
                  "--load=module-native-protocol-unix auth-anonymous=1"},
                 dir / "server.log");
    if (!server.started()) GTEST_SKIP() << "pulseaudio is not installed";
    for (int i = 0; i < 50 && !(fs::exists(dir / "native") && fs::exists(pipe)); ++i) sleepMs(100);
    if (!server.running() || !fs::exists(dir / "native") || !fs::exists(pipe))
        GTEST_SKIP() << "PulseAudio could not start here: " << readText(dir / "server.log.err");

    PipeRecorder recorder(pipe);

    // Every sample of the buffer different and non-zero, so the first one heard says where playing began.
    auto numbered = std::make_shared<AudioBuffer>();
    numbered->channels.assign(2, std::vector<float>(48000 * 2));
    for (std::size_t i = 0; i < numbered->channels[0].size(); ++i)
        numbered->channels[0][i] = numbered->channels[1][i] = static_cast<float>(i % 9973 + 1) / 10000.0F;

    {
        AudioEngineOptions options;
        options.captureFrames = 48000 * 3;
        AudioEngine engine(options);
        // A new stream through ALSA's PulseAudio plugin can sit for well over a second before its callbacks
        // run regularly; meanwhile the null output keeps the clock going.
        for (int i = 0; i < 50 && !engine.usingDevice(); ++i) sleepMs(100);
        if (!engine.usingDevice()) GTEST_SKIP() << "PortAudio's default output did not reach the PulseAudio server";
        sleepMs(200);
        const double t0 = engine.now() + 0.5;
        engine.startClick(ClickKind::down, t0);
        engine.startClick(ClickKind::beat, t0 + 0.5); // 120 BPM: 24,000 samples later
        sleepMs(1600);
        EXPECT_TRUE(engine.usingDevice()) << "the device kept calling back";
        // What the engine rendered, for the sample each click starts on.
        const std::vector<std::int64_t> rendered = test::onsets(engine.captured());
        ASSERT_EQ(rendered.size(), 2u);
        EXPECT_EQ(rendered[0] - 1, engine.frameAt(t0));
        EXPECT_EQ(rendered[1] - rendered[0], 24000);

        // A buffer started 1.25 s in: the first sample the output plays is the buffer's sample at 1.25 s.
        AudioTracks tracks(&engine);
        tracks.musicTrack.setBuffer(std::make_shared<const AudioBuffer>(*numbered));
        tracks.musicTrack.playAt(1.25);
        sleepMs(300);
        tracks.musicTrack.stop();
        sleepMs(100);
    }
    sleepMs(300);
    const std::vector<char> bytes = recorder.stop();

    std::vector<float> left(bytes.size() / 8);
    for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + i * 8, sizeof(float));
    const std::vector<std::int64_t> heard = test::onsets(left);
    ASSERT_EQ(heard.size(), 3u) << "both clicks and the buffer, and nothing else, reached the sink";
    EXPECT_EQ(heard[1] - heard[0], 24000) << "on their samples: no drift, drop or resampling on the way";
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(left[static_cast<std::size_t>(heard[2]) + i], numbered->channels[0][60000 + i]) << i;
}

} // namespace
} // namespace velvane
