#pragma once
// The voice mixer: every sound is a voice started at an engine frame (sample time) on one of three buses,
// each bus with its own gain. The live output and the offline render drive the same mixer, so an exported
// click equals a live one. All voice state lives in slots allocated up front: starting, stopping and
// rendering never allocate.
#include "audio/click_voice.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace velvane {

enum class AudioBus : std::uint8_t {
    click = 0, // the metronome's master gain (its volume)
    video = 1, // the picture's sound
    music = 2, // the imported music track
};
inline constexpr int AUDIO_BUS_COUNT = 3;

using VoiceId = std::uint64_t;
// A start frame meaning "as soon as the mixer sees it".
inline constexpr std::int64_t START_NOW = std::numeric_limits<std::int64_t>::min();

struct VoiceStart {
    VoiceId id = 0;
    AudioBus bus = AudioBus::click;
    std::int64_t startFrame = START_NOW; // engine frame of the first sample; a past frame means "now"
    bool isClick = true;
    ClickKind kind = ClickKind::beat;    // click voices
    const AudioBuffer* noise = nullptr;  // click voices: the punch noise, or null
    const AudioBuffer* buffer = nullptr; // buffer voices
    double offsetFrames = 0.0;           // buffer voices: where in the buffer to begin, in the buffer's frames
    double lengthFrames = -1.0;          // buffer voices: how much to play, negative for to the end
};

class VoiceMixer {
  public:
    VoiceMixer(int sampleRate, int maxVoices = 256, int maxBlockFrames = 4096);

    // Everything below runs on the audio thread (or the offline render's thread).
    void start(const VoiceStart& voice, std::int64_t blockStart);
    void stop(VoiceId id); // before its start it never sounds; while sounding it is cut
    void stopBus(AudioBus bus);
    void setBusGain(AudioBus bus, float gain);
    // Renders `frames` frames of interleaved stereo starting at engine frame blockStart (overwrites
    // `stereo`).
    void render(float* stereo, int frames, std::int64_t blockStart);

    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] int activeVoices() const;
    [[nodiscard]] std::uint64_t droppedVoices() const { return dropped_; }

  private:
    struct Slot {
        bool used = false;
        VoiceStart spec;
        ClickVoice click;
    };
    void renderChunk(float* stereo, int frames, std::int64_t blockStart);
    // Both answer false once the voice has ended.
    bool renderClick(Slot& slot, std::int64_t blockStart, int frames);
    bool renderBuffer(Slot& slot, std::int64_t blockStart, int frames);

    int sampleRate_;
    int maxBlockFrames_;
    std::vector<Slot> slots_;
    std::vector<float> clickMono_;
    std::vector<float> busLeft_; // AUDIO_BUS_COUNT x maxBlockFrames
    std::vector<float> busRight_;
    float busGain_[AUDIO_BUS_COUNT] = {1.0F, 1.0F, 1.0F};
    std::uint64_t dropped_ = 0;
};

} // namespace velvane
