#pragma once
// The live click: accented downbeats, plain beats and a punch on hits, handed to the engine's clock a little
// ahead of the playhead by a 25 ms tick on the UI thread. Clicks sound at exact sample times whatever the
// tick's jitter (up to SCHEDULE_AHEAD), and clicks handed over for a position the playhead has left are
// revoked before they sound.
#include "audio/audio_engine.h"
#include "audio/click_event.h"

#include <functional>

namespace velvane {

// The UI toolkit's repeating timer, behind a narrow interface (the app gives a QTimer, tests a fake).
class TickTimer {
  public:
    virtual ~TickTimer() = default;
    virtual void start(int intervalMs, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool active() const = 0;
};

struct CountIn {
    double firstDelayMs = 0.0;
    double intervalMs = 0.0;
};

class Metronome {
  public:
    static constexpr int LOOKAHEAD_MS = 25;
    static constexpr double SCHEDULE_AHEAD = 0.3;
    static constexpr double SEEK_GRACE = 0.04;

    using PlayheadFn = std::function<double()>;
    using EventsFn = std::function<const std::vector<ClickEvent>&()>;

    // engine null: a machine without audio output; every operation then quietly does nothing.
    Metronome(PlayheadFn getPlayhead, EventsFn getEvents, AudioEngine* engine, TickTimer& timer);
    ~Metronome();
    Metronome(const Metronome&) = delete;
    Metronome& operator=(const Metronome&) = delete;

    void setVolume(double v);
    [[nodiscard]] double volume() const { return volume_; }
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    void prime();
    [[nodiscard]] bool isWarm() const;
    void countClick(ClickKind kind = ClickKind::beat);
    std::optional<CountIn> scheduleCountIn(int beats, double intervalSec);
    void start();
    void stop();
    void notifySeek();
    void setSink(std::optional<int> deviceId);
    void dispose();

    // The scheduling tick (the timer calls it every LOOKAHEAD_MS; public so tests can drive it).
    void tick();
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }

  private:
    struct Pending {
        VoiceId voice;
        double at; // engine seconds
    };
    bool ensureContext();
    void click(ClickKind kind, double at);
    void revoke();
    void leaveActive();

    PlayheadFn getPlayhead_;
    EventsFn getEvents_;
    AudioEngine* engine_;
    TickTimer& timer_;
    bool contextReady_ = false;
    bool disposed_ = false;
    double scheduledUpTo_ = 0.0;
    double lastPh_ = 0.0;
    std::optional<double> offset_; // engine time minus playhead time, held steady between ticks
    bool enabled_ = false;
    double volume_ = 0.5;
    std::optional<int> sink_;
    std::vector<Pending> pending_;
};

} // namespace velvane
