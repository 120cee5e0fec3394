// Who renders the output: the device while it calls back, the null output while it is silent, and the
// device again once it returns. The device here is played by the test.
#include "audio/audio_output.h"
#include "audio/audio_probe_log.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace velvane {
namespace {

struct CountingRenderer final : AudioRenderer {
    void renderBlock(float* stereo, int frames) override {
        if (inside.exchange(true)) overlapped = true; // two threads inside at once
        std::fill_n(stereo, frames * 2, 0.5F);
        (std::this_thread::get_id() == deviceThread ? byDevice : byNull) += frames;
        inside = false;
    }
    std::thread::id deviceThread = std::this_thread::get_id();
    std::atomic<long> byDevice{0};
    std::atomic<long> byNull{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};
};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(AudioOutput, TheNullOutputCoversAStalledDeviceAndHandsBackWhenItCallsAgain) {
    AudioOutputOptions options;
    options.simulatedDevice = true;
    AudioOutput output(options);
    CountingRenderer renderer;
    std::vector<float> block(1024 * 2);
    auto deviceFor = [&](int ms) {
        for (int t = 0; t < ms; t += 21) {
            output.onDeviceBlock(block.data(), 1024);
            sleepMs(21);
        }
    };
    output.start(renderer);
    deviceFor(300);
    EXPECT_TRUE(output.usingDevice());
    EXPECT_EQ(renderer.byNull, 0) << "a device that calls back is never doubled by the null output";

    // The device stalls, as a sound server's new stream can for over a second: the clock must run on.
    sleepMs(700);
    EXPECT_FALSE(output.usingDevice());
    const long covered = renderer.byNull;
    EXPECT_GT(covered, 1024 * 10) << "about 0.5 s rendered by the null output";

    // The device comes back and takes over again: at most the block in flight at the hand-over is doubled.
    const long deviceBefore = renderer.byDevice;
    deviceFor(400);
    EXPECT_TRUE(output.usingDevice());
    EXPECT_GT(renderer.byDevice - deviceBefore, 1024 * 15);
    EXPECT_LE(renderer.byNull - covered, 1024 * 2);
    EXPECT_FALSE(renderer.overlapped);
}

TEST(AudioOutput, WithoutADeviceTheNullOutputRendersFromTheStart) {
    AudioOutputOptions options;
    options.useDevice = false;
    AudioOutput output(options);
    CountingRenderer renderer;
    output.start(renderer);
    sleepMs(250);
    EXPECT_FALSE(output.usingDevice());
    EXPECT_GT(renderer.byNull, 1024 * 5);
}

// Everything written to the process's standard error while `run` runs.
template <class Run> std::string consoleDuring(Run run) {
    std::fflush(stderr);
    char path[] = "/tmp/velvane-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    return text.str();
}

TEST(AudioOutput, ProbingWithoutASoundCardKeepsTheConsoleCleanAndLogsWhatWasTried) {
    // No sound server to reach: ALSA's PulseAudio plugin fails, JACK finds no server, and ALSA's other
    // configured devices do not exist on a machine without a card. Each library would say so on stderr.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/velvane-test", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    test::keepAlsaPluginsLoaded(); // what ALSA's plugins keep for the process stays nameable for the leak check
    (void)takeAudioProbeLog();
    bool usedDevice = false;
    const std::string console = consoleDuring([&] {
        AudioOutput output(AudioOutputOptions{});
        CountingRenderer renderer;
        output.start(renderer);
        usedDevice = output.usingDevice();
        (void)listOutputDevices();
    });
    ::unsetenv("PULSE_SERVER");
    EXPECT_EQ(console, "");
    const std::vector<std::string> log = takeAudioProbeLog();
    if (!usedDevice) {
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.front().find("playing silently"), std::string::npos) << "why, first: " << log.front();
    }
    EXPECT_LE(log.size(), 2 * AUDIO_PROBE_KEEP + 1);
}

} // namespace
} // namespace velvane
