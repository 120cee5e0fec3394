#pragma once
// The live audio engine: one output kept running whose sample counter is the clock of playback, with voices
// (clicks, buffer playback, blips) started at sample times and revocable before they start.
//
// Threads: every public function runs on the UI thread except where marked. The UI thread talks to the audio
// thread only through a lock-free single-producer queue of commands. Buffers are immutable and owned by the
// UI side; the audio thread plays them through plain pointers, and a buffer given up is released only after
// the audio thread has processed the command that stopped its voices, so no buffer is ever freed on (or
// under) the audio thread.
#include "audio/audio_output.h"
#include "audio/spsc_queue.h"
#include "audio/voice_mixer.h"

#include <atomic>
#include <memory>
#include <optional>
#include <span>

namespace velvane {

class Metronome;

struct AudioEngineOptions {
    AudioOutputOptions output;
    // Tests: no output thread at all; the caller renders with pump() and the clock is exactly the frames
    // pumped.
    bool manualClock = false;
    bool startSuspended = false;   // a platform that opens its output only on the first user gesture
    std::size_t captureFrames = 0; // tests: keep the first frames rendered (left channel) for inspection
};

class AudioEngine final : private AudioRenderer {
  public:
    explicit AudioEngine(AudioEngineOptions options = {});
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] bool running() const { return running_; }
    void resume(); // starts the output when suspended
    // Seconds on the output's clock: the frames rendered, interpolated within the current block by the steady
    // clock (never past the block's end, so it never runs backward).
    [[nodiscard]] double now() const;
    [[nodiscard]] std::int64_t frameAt(double seconds) const;

    // Voices. A start time in the past (or none) starts at once. Answers the voice's id for stopVoice.
    VoiceId startClick(ClickKind kind, double atSeconds);
    VoiceId startBuffer(AudioBus bus, const AudioBufferPtr& buffer, std::optional<double> atSeconds,
                        double offsetSeconds, double lengthSeconds = -1.0);
    void stopVoice(VoiceId id);
    void stopBus(AudioBus bus);
    void setBusGain(AudioBus bus, float gain);
    // The buffer's voices have been stopped: release it once the audio thread has let go of it.
    void retire(AudioBufferPtr buffer);

    // Switches the output to another device (none: the system default). The clock runs on without a jump.
    void setOutputDevice(std::optional<int> deviceId);
    [[nodiscard]] bool usingDevice() const { return output_ && output_->usingDevice(); }

    // The running metronomes (at most one: starting one stops the others).
    [[nodiscard]] std::vector<Metronome*>& activeMetronomes() { return active_; }

    // Tests.
    void pump(int frames); // manual clock only: render on the caller's thread
    [[nodiscard]] std::span<const float> captured() const;
    [[nodiscard]] std::uint64_t droppedCommands() const { return dropped_; }

  private:
    struct Command {
        enum class Type : std::uint8_t { start, stop, stopBus, setGain } type = Type::start;
        VoiceStart voice;
        VoiceId id = 0;
        AudioBus bus = AudioBus::click;
        float gain = 1.0F;
        std::uint64_t seq = 0;
    };
    void send(Command command);
    void collectRetired();
    void startOutput();
    void renderBlock(float* stereo, int frames) override; // audio thread

    AudioEngineOptions options_;
    int sampleRate_;
    std::unique_ptr<AudioOutput> output_;
    std::atomic<bool> running_{false}; // read by the MTC sender's thread through now()
    VoiceMixer mixer_;                 // audio thread only (after construction)
    AudioBufferPtr punchNoise_;        // lives as long as the engine
    SpscQueue<Command, 4096> commands_;
    std::uint64_t nextSeq_ = 1; // UI thread
    VoiceId nextVoice_ = 1;     // UI thread
    std::uint64_t dropped_ = 0; // UI thread
    std::atomic<std::uint64_t> processedSeq_{0};
    std::vector<std::pair<AudioBufferPtr, std::uint64_t>> retired_; // UI thread
    std::vector<Metronome*> active_;                                // UI thread
    // The clock, published by the audio thread under a sequence lock (writer never waits).
    std::atomic<std::uint64_t> clockSeq_{0};
    std::atomic<std::int64_t> clockBlockStart_{0};
    std::atomic<std::int64_t> clockWallNs_{0};
    std::atomic<int> clockBlockFrames_{0};
    std::int64_t framesRendered_ = 0; // audio thread only
    std::vector<float> capture_;
    std::atomic<std::size_t> captured_{0};
};

} // namespace velvane
