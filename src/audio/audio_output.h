#pragma once
// The one output stream, opened at launch and kept running: PortAudio with 1024-frame buffers. When no device
// exists, opening fails, or no callback has come for about 200 ms, a null-output thread paced by the steady
// clock calls the same render function instead, so the application works silently and its clock keeps
// running.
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
    [[nodiscard]] bool usingDevice() const { return stream_ != nullptr && !nullOwns_.load(); }
    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] int blockFrames() const { return blockFrames_; }

    // The device's callback lands here. Runs on the audio thread.
    void onDeviceBlock(float* stereo, int frames);

  private:
    void nullOutputLoop();

    AudioRenderer* renderer_ = nullptr;
    void* stream_ = nullptr; // PaStream, kept opaque so PortAudio's header stays out of this one
    bool paInitialised_ = false;
    int sampleRate_;
    int blockFrames_;
    std::vector<float> nullBlock_;
    std::atomic<bool> nullOwns_{false};           // once true the device callback only writes silence
    std::atomic<std::int64_t> lastCallbackNs_{0}; // steady-clock time of the device's last callback
    std::atomic<bool> quit_{false};
    std::thread nullThread_;
};

} // namespace velvane
