#pragma once
// The playback clock: while the transport plays, one step per display frame moves the store's playhead.
// The audio engine's sample clock is the one master clock (dt between its readings); the picture player
// is chased to the playhead, and only when the player's own sound drives (no engine buffer) does the
// picture's time pull the playhead. A playing notation program, when followed, drives instead.
//
// Everything here runs on the UI thread. The clock knows the player, the engine and the music track only
// through the narrow faces below, so tests drive it frame by frame with fakes and a real store.

#include "ui/stage/stage_rules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velvane {

class CueStore;

// What the clock asks of the picture player (seconds are media time).
class StageMedia {
  public:
    virtual ~StageMedia() = default;
    [[nodiscard]] virtual bool loaded() = 0; // a picture is loaded and has not failed
    [[nodiscard]] virtual bool ended() = 0;
    [[nodiscard]] virtual bool paused() = 0;
    [[nodiscard]] virtual bool seeking() = 0;
    [[nodiscard]] virtual bool hasEnoughData() = 0;
    [[nodiscard]] virtual double currentTime() = 0;
    // When the picture's last frame starts, on the player's time.
    [[nodiscard]] virtual double lastFrameSeconds() = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual bool play() = 0; // false when it cannot start
    virtual void pause() = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setVolume(double volume) = 0;
    // Whether the player sounds the picture itself. Ours never does (the engine plays the sound), and a
    // player without sound needs no muted pre-roll to hide its output's start-up delay.
    [[nodiscard]] virtual bool hasOwnSound() = 0;
};

// The rest of the stage, as the clock needs it.
struct ClockPorts {
    std::function<std::optional<double>()> engineNow; // the engine's clock while it runs
    std::function<bool()> engineOwns;                 // the engine plays the picture's sound
    std::function<void(double)> engineSync;           // media seconds
    std::function<void()> engineStop;
    std::function<bool()> musicLoaded;
    std::function<double()> musicDuration;
    std::function<void(double)> musicSync; // seconds into the track
    std::function<void()> musicStop;
    std::function<void()> notifySeek;                          // the metronome requeues its clicks
    std::function<double()> wallMs;                            // wall clock, milliseconds
    std::function<bool()> videoMuted;                          // the stage's own mute
    std::function<bool()> rehearsing;                          // the rehearse loop is on
    std::function<std::optional<RehearseSpan>()> rehearseSpan; // its span
    std::function<void(const std::string&)> glitch;            // "Playback glitch (recovered): …"
};

class PlaybackClock {
  public:
    PlaybackClock(CueStore& store, StageMedia& media, ClockPorts ports);

    // Playback started: the pre-roll decision and the start time. `frameSec` is the display clock now.
    void start(double frameSec);
    // Playback stopped: the pre-roll's mute goes back.
    void stop();
    // One display frame. Never throws: a failure is reported and the next frame runs.
    void frame(double frameSec);

    [[nodiscard]] bool preRollPending() const { return preRoll_; }
    [[nodiscard]] bool warmedThisPlay() const { return warmed_; }
    // The warm-up's pending pause (120 ms after it starts); the stage's timer calls finishWarmUp.
    [[nodiscard]] bool warmUpRunning() const { return warmUpRunning_; }
    void finishWarmUp();

  private:
    void step(double frameSec);
    void advance(double dt);
    void chasePicture();
    bool masterDriving() const;
    bool masterFellSilent() const;
    [[nodiscard]] double vsp() const;

    CueStore& store_;
    StageMedia& media_;
    ClockPorts ports_;
    std::optional<double> lastEngine_;
    std::optional<double> lastFrame_;
    double startMs_ = 0;
    double lastCatchUpMs_ = 0;
    std::optional<double> lastMediaReading_;
    bool preRoll_ = false;
    bool warmed_ = false;
    bool warmUpRunning_ = false;
};

} // namespace velvane
