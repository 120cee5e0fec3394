#pragma once
// The one output stream, opened at launch and kept running: PortAudio with 1024-frame buffers. When no device
// exists, opening fails, or no callback has come for about 200 ms, a null-output thread paced by the steady
// clock calls the same render function instead, so the application works silently and its clock keeps
// running. When the device calls again it takes the output back: a sound server can hold a new stream
// for a second or more before its first regular callback, and a stall must not silence the whole session.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velvane {

class AudioRenderer {
  public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` frames of interleaved stereo. Runs on the audio thread: never allocates, locks or waits.
    virtual void renderBlock(float* stereo, int frames) = 0;
};

struct AudioOutputOptions {
    bool useDevice = true;       // false: the null output from the start (tests, machines without sound)
    std::optional<int> deviceId; // none: the system default output
    int sampleRate = 48000;
    int blockFrames = 1024;
    // Tests: no PortAudio; the test delivers the device's callbacks itself through onDeviceBlock.
    bool simulatedDevice = false;
};

struct OutputDevice {
    int id = 0;
    std::string label;
};

// The output devices PortAudio can see (empty when there are none).
[[nodiscard]] std::vector<OutputDevice> listOutputDevices();

class AudioOutput {
  public:
    explicit AudioOutput(AudioOutputOptions options);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts calling the renderer; it must outlive this object.
    void start(AudioRenderer& renderer);
    [[nodiscard]] bool usingDevice() const { return hasDevice_ && !nullOwns_.load(); }
    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] int blockFrames() const { return blockFrames_; }

    // The device's callback lands here. Runs on the audio thread.
    void onDeviceBlock(float* stereo, int frames);

  private:
    void nullOutputLoop();

    AudioRenderer* renderer_ = nullptr;
    // Whoever holds `rendering_` renders; the other writes silence. The two never run the renderer at
    // once, and neither ever waits for the other.
    bool render(float* stereo, int frames);

    void* stream_ = nullptr; // PaStream, kept opaque so PortAudio's header stays out of this one
    bool hasDevice_ = false; // a stream is open (or a test plays the device)
    bool paInitialised_ = false;
    int sampleRate_;
    int blockFrames_;
    std::vector<float> nullBlock_;
    std::atomic<bool> nullOwns_{false}; // the device is silent and the null output renders
    std::atomic<bool> rendering_{false};
    std::atomic<std::int64_t> lastCallbackNs_{0}; // steady-clock time of the device's last callback
    std::atomic<bool> quit_{false};
    std::thread nullThread_;
};

} // namespace velvane
