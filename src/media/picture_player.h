#pragma once
// The media-player face of the picture decoder, as the stage's transport drives it: load, current time (a set
// is a seek), paused / seeking / ended, enough data to play ahead, play and pause, error kinds, a
// metadata-loaded notification. The player keeps no time of its own: while playing its time is the caller's
// clock (the audio engine's) measured from the moment play began.
#include "media/frame_cache.h"

#include <functional>

namespace velvane {

class PicturePlayer {
  public:
    using Clock = std::function<double()>; // seconds, monotonic; the audio engine's sample clock
    using MetadataListener = std::function<void(const PictureInfo&)>;

    explicit PicturePlayer(Clock clock, FrameCacheOptions cacheOptions = {});

    // Opens the picture (replacing any other); on success notifies the metadata listener and answers no
    // failure.
    std::optional<PictureOpenFailure> load(const std::string& path);
    void unload();
    void onMetadataLoaded(MetadataListener listener) { metadataLoaded_ = std::move(listener); }

    [[nodiscard]] bool loaded() const { return cache_ != nullptr; }
    [[nodiscard]] const std::optional<PictureOpenFailure>& error() const { return error_; }
    [[nodiscard]] const PictureInfo* info() const { return cache_ ? &cache_->info() : nullptr; }

    [[nodiscard]] double currentTime();
    void setCurrentTime(double seconds); // a seek
    [[nodiscard]] bool paused() const { return paused_; }
    [[nodiscard]] bool seeking();
    [[nodiscard]] bool ended();
    [[nodiscard]] double lastFrameSeconds() const; // when the last frame starts
    [[nodiscard]] bool hasEnoughData(); // the next half second is decoded
    bool play();                        // false when nothing is loaded
    void pause();

    // Muted and volume are kept for the stage; the picture's sound is played by the audio engine, never here.
    bool muted = true;
    double volume = 1.0;

    // The frame for the current time, never waiting for a decode: while a seek is still decoding, the last
    // frame shown stays up (as a player keeps its picture during a seek). Null before any frame was decoded.
    [[nodiscard]] RgbFramePtr currentFrame();
    // The frame at this index, never waiting, as currentFrame does: the stage picks the index from its own
    // playhead so that the picture and the readouts name one frame.
    [[nodiscard]] RgbFramePtr frameAtIndex(std::int64_t index);
    // The exact frame, waiting for the decode when needed (frame export, tests).
    [[nodiscard]] RgbFramePtr frameAtTime(double seconds);

  private:
    [[nodiscard]] double durationSeconds() const;
    [[nodiscard]] std::int64_t indexAt(double seconds) const;

    Clock clock_;
    FrameCacheOptions cacheOptions_;
    MetadataListener metadataLoaded_;
    std::unique_ptr<FrameCache> cache_;
    std::optional<PictureOpenFailure> error_;
    double pausedTime_ = 0.0;  // the time while paused
    double anchorClock_ = 0.0; // clock reading when play began
    double anchorTime_ = 0.0;  // picture time when play began
    bool paused_ = true;
    bool ended_ = false;
    RgbFramePtr shown_;
};

} // namespace velvane
