#pragma once
// A sample player glued to the transport: the picture's sound (`videoTrack`) and the imported music
// (`musicTrack`). Playback starts at the exact requested position at once, because the engine's output never
// stops.
#include "audio/audio_engine.h"
#include "audio/pcm.h"

namespace velvane {

class AudioTrack {
  public:
    AudioTrack(AudioEngine* engine,
               AudioBus bus); // engine null: a machine without audio, every call does nothing

    void setBuffer(AudioBufferPtr buffer); // stops, then holds the buffer (none unloads)
    [[nodiscard]] bool hasBuffer() const { return buffer_ != nullptr; }
    [[nodiscard]] double duration() const { return buffer_ ? buffer_->duration() : 0.0; }
    void playAt(double offsetSeconds);
    void stop();
    void sync(double wantedSeconds, double toleranceSeconds = 0.06);
    void setMuted(bool muted);
    [[nodiscard]] bool muted() const { return muted_; }
    void blip(double offsetSeconds, double lengthMs = 140.0);
    [[nodiscard]] std::optional<WaveData> peaks(int buckets = 2000) const;

    [[nodiscard]] bool playing();
    // Seconds into the buffer while playing, -1 otherwise.
    [[nodiscard]] double position();

  private:
    void stopBlip();

    AudioEngine* engine_;
    AudioBus bus_;
    AudioBufferPtr buffer_;
    std::optional<VoiceId> source_;
    std::optional<VoiceId> blipSource_;
    double anchorCtxTime_ = 0.0;
    double anchorOffset_ = 0.0;
    bool playing_ = false;
    bool muted_ = false;
};

// The picture's sound and the music, for the life of the program.
struct AudioTracks {
    explicit AudioTracks(AudioEngine* engine)
        : videoTrack(engine, AudioBus::video), musicTrack(engine, AudioBus::music) {}
    AudioTrack videoTrack;
    AudioTrack musicTrack;
};

// The engine's clock while it runs, else none; the stage's clock rides it while the engine owns the sound.
[[nodiscard]] std::optional<double> engineNow(const AudioEngine* engine);
// The picture track's operations under the names the stage uses.
void engineSetBuffer(AudioTracks& tracks, AudioBufferPtr buffer);
void engineSync(AudioTracks& tracks, double wantedSeconds, double toleranceSeconds = 0.06);
void engineStop(AudioTracks& tracks);
void engineSetMuted(AudioTracks& tracks, bool muted);
void engineBlip(AudioTracks& tracks, double offsetSeconds, double lengthMs = 140.0);

} // namespace velvane
