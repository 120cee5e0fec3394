#include "ui/stage/playback_clock.h"

#include "model/cue_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace velvane {

namespace {

constexpr double MAX_DT = 0.25;
constexpr double BEND = 0.06; // the playhead leans at most 6 % toward its master

double bend(double drift) { return 1 + std::clamp(2 * drift, -BEND, BEND); }

} // namespace

PlaybackClock::PlaybackClock(CueStore& store, StageMedia& media, ClockPorts ports)
    : store_(store), media_(media), ports_(std::move(ports)) {}

double PlaybackClock::vsp() const { return videoStartPlayhead(store_); }

bool PlaybackClock::masterDriving() const {
    const std::optional<FollowTarget>& t = store_.followTarget();
    return store_.following() && t && t->playing && !followReportStale(*t, ports_.wallMs());
}

bool PlaybackClock::masterFellSilent() const {
    const std::optional<FollowTarget>& t = store_.followTarget();
    return store_.following() && t && t->playing && followReportStale(*t, ports_.wallMs());
}

void PlaybackClock::start(double frameSec) {
    lastEngine_.reset();
    lastFrame_ = frameSec;
    lastMediaReading_.reset();
    warmed_ = false;
    preRoll_ = false;
    const double playhead = store_.playheadSec();
    const double start = vsp();
    if (!ports_.engineOwns() && media_.loaded() && media_.hasOwnSound() && !media_.ended() && media_.paused() &&
        !ports_.rehearsing() && !masterDriving() && playhead + 0.0001 >= start) {
        const double wanted = std::max(0.0, playhead - start);
        media_.setVolume(1);
        media_.setMuted(true);
        media_.setCurrentTime(std::max(0.0, wanted - std::min(0.3, wanted)));
        preRoll_ = media_.play();
    }
    startMs_ = ports_.wallMs();
    lastCatchUpMs_ = startMs_;
}

void PlaybackClock::stop() {
    if (preRoll_) media_.setMuted(ports_.videoMuted());
    preRoll_ = false;
    lastEngine_.reset();
    lastFrame_.reset();
}

void PlaybackClock::advance(double dt) { store_.seek(store_.playheadSec() + dt); }

void PlaybackClock::chasePicture() {
    const double wanted = store_.playheadSec() - vsp();
    if (wanted >= 0) {
        if (media_.paused()) (void)media_.play();
        if (!media_.seeking() && std::abs(media_.currentTime() - wanted) > 0.25) media_.setCurrentTime(wanted);
    } else if (!media_.paused()) {
        media_.pause();
    }
}

void PlaybackClock::finishWarmUp() {
    if (!warmUpRunning_) return;
    warmUpRunning_ = false;
    media_.pause();
    media_.setCurrentTime(0);
    media_.setMuted(ports_.videoMuted());
}

void PlaybackClock::frame(double frameSec) {
    try {
        step(frameSec);
    } catch (const std::exception& e) {
        ports_.glitch(std::string("tick: ") + e.what());
    } catch (...) {
        ports_.glitch("tick: unknown failure");
    }
}

void PlaybackClock::step(double frameSec) {
    // 1. The time step: the engine's clock when it runs, else the display clock.
    const std::optional<double> engine = ports_.engineNow();
    double dt = 0;
    if (engine && lastEngine_)
        dt = *engine - *lastEngine_;
    else if (lastFrame_)
        dt = frameSec - *lastFrame_;
    lastEngine_ = engine;
    lastFrame_ = frameSec;
    dt = std::clamp(dt, 0.0, MAX_DT);

    // A master that said "playing" and then went quiet (closed, crashed, plugin stopped) must not leave the
    // playhead running on its last word: hold where it is until it reports again.
    if (masterFellSilent()) {
        ports_.engineStop();
        ports_.musicStop();
        store_.setPlaying(false);
        return;
    }
    const bool driving = masterDriving();
    const bool rehearsing = ports_.rehearsing();
    const bool musicLoaded = ports_.musicLoaded();
    const double musicStart = musicStartSec(store_);
    const double musicEnd =
        musicLoaded ? musicStart + ports_.musicDuration() : -std::numeric_limits<double>::infinity();
    const double start = vsp();
    const bool loaded = media_.loaded();
    const bool ended = loaded && media_.ended();

    // 4. The picture ended: stop at the music's end (a longer music track keeps the transport rolling), and
    // without music on the picture's last frame, which the playhead has passed by a display frame or more.
    if (ended && !rehearsing && !driving && store_.playheadSec() >= musicEnd) {
        ports_.engineStop();
        ports_.musicStop();
        store_.setPlaying(false);
        const double lastFrame = start + media_.lastFrameSeconds();
        if (lastFrame >= musicEnd && store_.playheadSec() > lastFrame) {
            store_.seek(lastFrame);
            media_.setCurrentTime(lastFrame - start);
        }
        return;
    }
    // 5. Keep the engine's buffers on the playhead.
    if (ports_.engineOwns()) ports_.engineSync(store_.playheadSec() - start);
    if (musicLoaded) ports_.musicSync(store_.playheadSec() - musicStart);

    // 6. The rehearse wrap.
    if (!driving && rehearsing) {
        if (const auto span = ports_.rehearseSpan(); span && store_.playheadSec() >= span->end) {
            // The metronome sees the jump back itself; the wrap point leaves the next downbeat unqueued.
            store_.seek(span->start);
            if (loaded) media_.setCurrentTime(std::max(0.0, span->start - start));
        }
    }
    // 7. The A/B loop wrap.
    if (!driving && !rehearsing && store_.loopRegion() && store_.playheadSec() >= store_.loopRegion()->end) {
        store_.seek(store_.loopRegion()->start);
        ports_.notifySeek();
        if (!ports_.engineOwns() && loaded) media_.setCurrentTime(std::max(0.0, store_.loopRegion()->start - start));
    }

    const double playhead = store_.playheadSec();
    const double nowMs = ports_.wallMs();
    if (driving) {
        const FollowTarget& t = *store_.followTarget();
        const double expected = std::max(0.0, t.seconds + (nowMs - t.epochMs) / 1000.0);
        const double drift = expected - playhead;
        if (std::abs(drift) > 0.12)
            store_.seek(expected);
        else
            advance(dt * bend(drift));
        if (loaded) chasePicture();
        return;
    }
    if (rehearsing) {
        advance(dt);
        if (loaded) chasePicture();
        return;
    }
    const bool inPicture = loaded && !ended && playhead >= start;
    if (ports_.engineOwns() && inPicture) {
        chasePicture();
        advance(dt);
        return;
    }
    if (inPicture) {
        // The picture drives: its player's time pulls the playhead.
        const double wanted = playhead - start;
        if (media_.paused() && !preRoll_) {
            media_.setVolume(1);
            media_.setMuted(ports_.engineOwns() || ports_.videoMuted());
            if (std::abs(media_.currentTime() - std::max(0.0, wanted)) > 0.04)
                media_.setCurrentTime(std::max(0.0, wanted));
            (void)media_.play();
        }
        const double reading = media_.currentTime();
        const double vt = reading + start;
        const bool rolling = !media_.paused() && !media_.seeking() && media_.hasEnoughData() &&
                             (!lastMediaReading_ || reading != *lastMediaReading_);
        lastMediaReading_ = reading;
        if (preRoll_) {
            if ((rolling && vt >= playhead - 0.012) || nowMs - startMs_ > 1500) {
                media_.setMuted(ports_.videoMuted());
                preRoll_ = false;
            }
            return;
        }
        if (!rolling) {
            advance(dt);
        } else {
            const double drift = vt - playhead;
            if (drift > 0.25) {
                store_.seek(vt);
            } else if (drift < -0.5 && !media_.seeking() && nowMs - lastCatchUpMs_ > 1200) {
                lastCatchUpMs_ = nowMs;
                advance(dt);
                media_.setCurrentTime(std::max(0.0, store_.playheadSec() + 0.15 - start));
            } else {
                advance(dt * bend(drift));
            }
        }
        if (media_.ended()) store_.setPlaying(false);
        return;
    }
    // Pickup bars before the picture, the picture ended with music still playing, or no picture.
    if (!loaded && musicLoaded && playhead >= musicEnd) {
        store_.setPlaying(false);
        return;
    }
    if (loaded) {
        if (!media_.paused() && !warmUpRunning_) media_.pause();
        if (media_.paused() && !media_.seeking() && media_.currentTime() > 0.01 && playhead < start)
            media_.setCurrentTime(0);
        const double lead = start - playhead;
        if (!warmed_ && !ports_.engineOwns() && lead > 0.2 && lead < 1.2) {
            // Warm the player a second ahead so the hand-over at the picture's start has its frames ready.
            warmed_ = true;
            media_.setMuted(true);
            if (media_.play())
                warmUpRunning_ = true;
            else
                media_.setMuted(ports_.videoMuted());
        }
    }
    advance(dt);
}

} // namespace velvane
