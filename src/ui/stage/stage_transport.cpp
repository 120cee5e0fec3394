// The stage's transport: play and stop, stepping, sync-point jumps, the count-in, tap tempo, the rehearse
// loop, the click, session mode, the scrub taste and the transport keys.

#include "audio/audio_engine.h"
#include "model/cue_store.h"
#include "timing-core/tempo_text.h"
#include "ui/layers.h"
#include "ui/overlays/streamer_overlay.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/picture_view.h"
#include "ui/stage/stage.h"
#include "ui/stage/stage_mtc.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace velvane {

void Stage::togglePlay() {
    if (mtc_->chasing()) {
        // Another machine's time code drives the transport: it starts and stops there.
        store_.flash("Chasing MTC from " + *mtc_->chasing() + ": start and stop it there");
        return;
    }
    if (store_.following()) {
        // The button drives the notation program; its next report moves the picture.
        const bool wasPlaying = store_.followTarget() && store_.followTarget()->playing;
        if (services_.commandMuseScore) services_.commandMuseScore(wasPlaying ? "stop" : "play");
        QTimer::singleShot(1800, this, [this, wasPlaying] {
            const bool now = store_.followTarget() && store_.followTarget()->playing;
            if (store_.following() && now == wasPlaying)
                store_.flash("MuseScore did not respond. Reinstall the plugin (Follow setup button), restart "
                             "MuseScore, run the plugin, and check its title says v3.",
                             9000);
        });
        return;
    }
    if (store_.playing()) {
        store_.setPlaying(false);
        return;
    }
    if (state_.countingIn) {
        cancelCountIn();
        return;
    }
    if (state_.countInOn) {
        startCountIn();
        return;
    }
    store_.setPlaying(true);
}

void Stage::backToStart() {
    cancelCountIn();
    store_.seek(0);
    store_.markScrub();
}

void Stage::step(int dir, bool shift) {
    cancelCountIn();
    store_.setPlaying(false);
    if (store_.scrubMode() == ScrubMode::Frame && shift)
        store_.seek(store_.playheadSec() + dir);
    else
        store_.stepScrub(dir);
    store_.markScrub();
}

void Stage::jumpToHit(int dir) {
    const std::optional<HitReport> r = neighbourHit(store_.report().reports, store_.playheadSec(), dir);
    if (!r) return;
    store_.selectHit(r->hitId);
    store_.seek(std::max(0.0, r->relSeconds));
    store_.markScrub();
    const std::string label = r->label.empty() ? "sync point" : r->label;
    store_.flash("“" + label + "” · " + formatTC(store_.tcAtSec(r->relSeconds), store_.cue().rate));
}

void Stage::startCountIn() {
    cancelCountIn();
    metronome_->prime();
    const CountInPlan plan = countInPlanNow(store_);
    const std::optional<CountIn> scheduled = metronome_->scheduleCountIn(plan.beats, plan.beatSec);
    const double firstMs = scheduled ? scheduled->firstDelayMs : 20.0;
    const double beatMs = plan.beatSec * 1000;
    const std::uint64_t generation = countInGeneration_;
    auto later = [this, generation](double ms, std::function<void()> fn) {
        QTimer::singleShot(static_cast<int>(std::lround(ms)), this, [this, generation, fn = std::move(fn)] {
            if (generation == countInGeneration_) fn();
        });
    };
    state_.countingIn = plan.beats;
    for (int i = 0; i < plan.beats; ++i)
        later(firstMs + i * beatMs, [this, n = plan.beats - i] {
            state_.countingIn = n;
            refreshViews();
        });
    later(firstMs + plan.beats * beatMs, [this] {
        state_.countingIn.reset();
        // With the click on, the metronome's own scheduler sounds this downbeat; sounding it here too flams.
        if (!state_.clickOn) metronome_->countClick(ClickKind::down);
        store_.setPlaying(true);
        refreshViews();
    });
    refreshViews();
}

void Stage::cancelCountIn() {
    ++countInGeneration_;
    if (!state_.countingIn) return;
    state_.countingIn.reset();
    refreshViews();
}

void Stage::tap() {
    const double t =
        store_.playing() ? store_.playheadSec() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    addTap(state_.taps, t, store_.playheadSec());
    refreshViews();
}

void Stage::applyTap() {
    const std::optional<double> tempo = tappedTempo(state_.taps.taps);
    if (!tempo) return;
    const int bar = store_.barAtTime(state_.taps.anchorSec).bar;
    const double rounded = static_cast<double>(std::lround(*tempo));
    store_.setTempoEventAtBar(bar, rounded, false);
    store_.flash("Set " + noteGlyph(store_.cue().beatUnit) + "=" + std::to_string(std::lround(*tempo)) + " from bar " +
                 std::to_string(store_.displayBar(bar)));
    clearTaps();
}

void Stage::clearTaps() {
    state_.taps = {};
    refreshViews();
}

void Stage::toggleRehearse() {
    const std::optional<RehearseSpan> span = rehearseSpan(store_);
    if (state_.rehearsing) {
        state_.rehearsing = false; // playback runs on
        refreshViews();
        return;
    }
    if (!span) {
        store_.flash("Click a sync point first, then rehearse the approach to it.");
        return;
    }
    cancelCountIn();
    state_.rehearsing = true;
    store_.seek(span->start);
    store_.markScrub();
    store_.setPlaying(true);
    refreshViews();
}

void Stage::rehearseNonceChanged() {
    if (!state_.rehearsing) toggleRehearse();
}

void Stage::toggleClick() {
    state_.clickOn = !state_.clickOn;
    metronome_->prime();
    metronome_->setEnabled(state_.clickOn);
    if (state_.clickOn && store_.playing())
        metronome_->start();
    else if (!state_.clickOn)
        metronome_->stop();
    refreshViews();
}

void Stage::setClickVolume(double volume) {
    state_.clickVol = std::clamp(volume, 0.0, 1.0);
    metronome_->setVolume(state_.clickVol);
}

void Stage::toggleSession() {
    state_.sessionOn = !state_.sessionOn;
    clickEventsStale_ = true; // session mode adds the hit clicks
    if (state_.sessionOn) {
        refreshStreamers();
        pictureArea_->view()->setOverlayPainter(
            [this](QPainter& p, const QRectF& area) { streamerOverlay_.paint(p, area, store_.playheadSec()); });
        if (!state_.clickOn) toggleClick();
        state_.countInOn = true;
        enterFullscreen();
    } else {
        pictureArea_->view()->setOverlayPainter(nullptr);
        leaveFullscreen();
    }
    refreshViews();
}

void Stage::refreshStreamers() {
    streamerOverlay_.setHits(
        streamerHits(store_.cue(), store_.report(), [this](int bar) { return store_.displayBar(bar); }));
}

// The picture area leaves the window for a screen of its own, letterboxed; it comes back as it was.
void Stage::enterFullscreen() {
    if (fullscreen_) return;
    fullscreen_ = true;
    column_->removeWidget(pictureArea_);
    pictureArea_->setParent(nullptr);
    pictureArea_->setMinimumHeight(0);
    pictureArea_->setMaximumHeight(QWIDGETSIZE_MAX);
    pictureArea_->installEventFilter(this);
    pictureArea_->setFocusPolicy(Qt::StrongFocus);
    // The screen's whole area even where no window manager honours the fullscreen request.
    if (QScreen* screen = window()->screen()) pictureArea_->setGeometry(screen->geometry());
    pictureArea_->showFullScreen();
    pictureArea_->setFocus();
}

void Stage::leaveFullscreen() {
    if (!fullscreen_) return;
    fullscreen_ = false;
    pictureArea_->removeEventFilter(this);
    pictureArea_->hide();
    pictureArea_->setParent(this);
    column_->insertWidget(0, pictureArea_);
    pictureArea_->show();
    layoutHeights();
}

void Stage::followButton() {
    if (mtc_->chasing()) {
        (void)mtc_->chase(std::nullopt);
        store_.flash("Stopped chasing MTC");
        return;
    }
    if (store_.following()) {
        if (services_.stopFollow) services_.stopFollow();
        return;
    }
    const bool seen = services_.prefs && services_.prefs->read("vl:followSeen") == std::optional<std::string>("1");
    if (seen && services_.startFollow) {
        cancelCountIn();
        services_.startFollow();
        return;
    }
    openFollowSetup();
}

void Stage::openFollowSetup() {
    if (!followLayer_) return;
    followLayer_->openCentred(services_.scale ? services_.scale() : 1.0);
    store_.setUiModal(true);
}

bool Stage::followSetupOpen() const { return followLayer_ && followLayer_->isVisible(); }

void Stage::closeFollowSetup() {
    if (!followLayer_) return;
    followLayer_->hide();
    store_.setUiModal(false);
}

// ---- Scrubbing

void Stage::scrubbed() {
    const double mediaSec = store_.playheadSec() - videoStartPlayhead(store_);
    if (store_.playing()) {
        if (mediaSec >= 0 && pictureLoaded() && !player_.seeking() && std::abs(player_.currentTime() - mediaSec) > 0.1)
            player_.setCurrentTime(mediaSec);
        metronome_->notifySeek();
        return;
    }
    scrubTaste();
}

// A short taste of sound at the new spot; holding an arrow key keeps it rolling.
void Stage::scrubTaste() {
    ++tasteGeneration_;
    if (state_.musicLoaded) {
        tracks_.musicTrack.blip(std::max(0.0, store_.playheadSec() - musicStartSec(store_)));
        return;
    }
    if (!pictureLoaded()) return;
    const double mediaSec = std::max(0.0, store_.playheadSec() - videoStartPlayhead(store_));
    if (state_.engineOwns) {
        if (!state_.videoMuted) engineBlip(tracks_, mediaSec);
        return;
    }
    player_.setCurrentTime(mediaSec);
    (void)player_.play();
    const std::uint64_t generation = tasteGeneration_;
    QTimer::singleShot(140, this, [this, generation, mediaSec] {
        if (generation != tasteGeneration_ || store_.playing()) return;
        player_.pause();
        player_.setCurrentTime(mediaSec);
    });
}

// ---- Keys

bool Stage::handleKey(int key, bool shift) {
    switch (key) {
    case Qt::Key_Space:
        togglePlay();
        return true;
    case Qt::Key_Home:
        backToStart();
        return true;
    case Qt::Key_Left:
        step(-1, shift);
        return true;
    case Qt::Key_Right:
        step(1, shift);
        return true;
    case Qt::Key_M:
        store_.markAtPlayhead();
        return true;
    case Qt::Key_T:
        tap();
        return true;
    case Qt::Key_C:
        toggleClick();
        return true;
    case Qt::Key_F:
        toggleSession();
        return true;
    case Qt::Key_R:
        toggleRehearse();
        return true;
    case Qt::Key_BracketLeft:
        jumpToHit(-1);
        return true;
    case Qt::Key_BracketRight:
        jumpToHit(1);
        return true;
    default:
        return false;
    }
}

} // namespace velvane
