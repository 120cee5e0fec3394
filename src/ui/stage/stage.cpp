/*
 * Builds the stage widget and runs its frame loop, tying the store, the picture player, the
 * metronome and the playback clock together. Store changes come in through refresh, which compares
 * them with remembered values, starts or stops playback and then rebuilds the view models from
 * current state. While playing, a timer calls clockFrame, which steps the clock and then shows the
 * frame that belongs to the moved playhead. While stopped, the same timer runs just as long as the
 * wanted frame is still being decoded. Views must exist before the store subscription, because
 * refresh uses them without a null check.
 */
#include "ui/stage/stage.h"

#include "audio/audio_engine.h"
#include "audio/click_policy.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/documents.h"
#include "ui/layers.h"
#include "ui/stage/align_strip.h"
#include "ui/stage/follow_setup.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/picture_view.h"
#include "ui/stage/stage_mtc.h"
#include "ui/stage/stage_overlays.h"
#include "ui/stage/transport_bar.h"
#include "ui/theme.h"
#include "ui/timeline/scrub_timeline.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace velvane {

// The timeout is connected once and reads tick_ when it fires, so start can swap the callback
// without reconnecting.
QtTickTimer::QtTickTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (tick_) tick_();
    });
}

// The callback is stored before the timer starts, so the first timeout already runs the new one.
// Starting a running QTimer restarts it with the new interval.
void QtTickTimer::start(int intervalMs, std::function<void()> tick) {
    tick_ = std::move(tick);
    timer_.start(intervalMs);
}

void QtTickTimer::stop() { timer_.stop(); }

namespace {

// The grip under the picture: dragging it sets the picture's height.
class Grip final : public QWidget {
  public:
    // onDrag is called unchecked, so it must be set. The value it gets is the pointer's
    // scenePosition, measured within the window, not on the screen.
    Grip(QWidget* parent, std::function<void(double globalY)> onDrag) : QWidget(parent), onDrag_(std::move(onDrag)) {
        setFixedHeight(9);
        setCursor(Qt::SizeVerCursor);
        setToolTip("Drag to resize the picture");
    }

  protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) onDrag_(e->scenePosition().y());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(colours().dimText);
        p.setFont(uiFont(7));
        p.drawText(rect(), Qt::AlignCenter, "•••");
    }

  private:
    std::function<void(double)> onDrag_;
};

} // namespace

// The lambdas handed to the player, metronome and clock capture this and read members at call
// time, so they see the current state_ and not a copy. That also means none of them may outlive
// the stage.
Stage::Stage(QWidget* parent, CueStore& store, StageServices services)
    : QWidget(parent), store_(store), services_(std::move(services)), tracks_(services_.audio),
      player_([this] { return nowSec(); }), media_(player_) {
    // Started before anything else in the body, since nowSec and the fallback wall clock read it
    // and an unstarted QElapsedTimer gives no meaningful time.
    monotonic_.start();
    metronome_ = std::make_unique<Metronome>([this] { return store_.playheadSec(); },
                                             [this]() -> const std::vector<ClickEvent>& {
                                                 // The click list is rebuilt on demand: several
                                                 // project changes in a row cost one rebuild, at the
                                                 // next read.
                                                 if (clickEventsStale_) rebuildClickEvents();
                                                 return clickEvents_;
                                             },
                                             services_.audio, tickTimer_);
    ClockPorts ports;
    ports.engineNow = [this] { return engineNow(services_.audio); };
    ports.engineOwns = [this] { return state_.engineOwns; };
    ports.engineSync = [this](double t) { velvane::engineSync(tracks_, t); };
    ports.engineStop = [this] { velvane::engineStop(tracks_); };
    ports.musicLoaded = [this] { return state_.musicLoaded; };
    ports.musicDuration = [this] { return tracks_.musicTrack.duration(); };
    ports.musicSync = [this](double t) { tracks_.musicTrack.sync(t); };
    ports.musicStop = [this] { tracks_.musicTrack.stop(); };
    ports.notifySeek = [this] { metronome_->notifySeek(); };
    ports.wallMs = [this] { return static_cast<double>(services_.nowMs ? services_.nowMs() : monotonic_.elapsed()); };
    ports.videoMuted = [this] { return state_.videoMuted; };
    ports.rehearsing = [this] { return state_.rehearsing; };
    ports.rehearseSpan = [this] { return velvane::rehearseSpan(store_); };
    ports.glitch = [this](const std::string& detail) { reportGlitch(detail); };
    clock_ = std::make_unique<PlaybackClock>(store_, media_, std::move(ports));
    mtc_ = std::make_unique<StageMtc>(
        store_, services_.prefs, [this] { return nowSec(); },
        [this] { return static_cast<double>(services_.nowMs ? services_.nowMs() : monotonic_.elapsed()); });

    frameTimer_.setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms, so the timer asks for about 62 ticks a second, slightly more
    // than 60.
    frameTimer_.setInterval(1000 / 60);
    // One timer serves two jobs: stepping the clock while playing, and retrying a frame that was
    // not decoded yet while stopped.
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        if (store_.playing())
            clockFrame();
        else
            showFrameForPlayhead();
    });
    metronome_->setVolume(state_.clickVol);
    // The stored id is text. "3" parses and selects sink 3; text that is not a number leaves ok
    // false and the metronome keeps the sink it has.
    if (const auto& sink = store_.prefs().clickSinkId) {
        bool ok = false;
        const int id = QString::fromStdString(*sink).toInt(&ok);
        if (ok) metronome_->setSink(id);
    }
    buildViews();
    // The first press of play should sound like every later one: prime the output now, and again on every
    // pointer press until it takes.
    metronome_->prime();
    metronomeWarm_ = metronome_->isWarm();
    // The filter sits on the whole application because the first press may land on any widget, not
    // just the stage.
    if (!metronomeWarm_ && qApp) qApp->installEventFilter(this);

    hostCall("ffmpeg_available", nlohmann::json::object(), [this](const HostReply& reply) {
        // A failed reply, or one that is not a boolean, counts as no ffmpeg.
        state_.ffmpegOk = reply.ok() && reply.json.is_boolean() && reply.json.get<bool>();
        refreshViews();
    });
    storeToken_ = store_.subscribe([this](ChangeSet changes) { refresh(changes.bits); });
    mtc_->restore();
    // The nonces are taken over before the first refresh, so scrubs and rehearse requests from
    // before the stage existed are not acted on as new.
    lastScrubNonce_ = store_.scrubNonce();
    lastRehearseNonce_ = store_.rehearseNonce();
    // With all bits set, the first refresh goes through the project, selection, view and playhead
    // branches alike, bringing the stage level with a store that may already hold a project.
    refresh(~0u);
}

// Sources of callbacks are cut off first: the event filter, then the store subscription, then the
// frame timer. The metronome is disposed while the members its lambdas read still exist.
Stage::~Stage() {
    if (qApp) qApp->removeEventFilter(this);
    store_.unsubscribe(storeToken_);
    ++countInGeneration_;
    ++tasteGeneration_;
    frameTimer_.stop();
    metronome_->dispose();
    if (fullscreen_) leaveFullscreen();
}

// Seconds on the engine's clock when there is one, else on the steady clock: 2,500,000,000 ns
// gives 2.5. The origins differ, so compare values from one source only.
double Stage::nowSec() const {
    if (services_.audio) return services_.audio->now();
    return static_cast<double>(monotonic_.nsecsElapsed()) / 1e9;
}

bool Stage::pictureLoaded() { return media_.loaded(); }

// Widgets are added in screen order, top to bottom. Those created with this as parent belong to
// Qt's object tree, so the raw pointers are never deleted here.
void Stage::buildViews() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    PictureAreaActions areaActions;
    areaActions.choosePicture = [this] { choosePicture(); };
    areaActions.loadExample = [this] { store_.loadExample(); };
    areaActions.openRecent = [this](const std::string& path) {
        if (services_.docs) services_.docs->openProjectPath(path);
    };
    areaActions.makeProxy = [this] { makeProxy(); };
    areaActions.cancelTranscode = [this] { cancelTranscode(); };
    pictureArea_ = new PictureArea(this, std::move(areaActions));
    column_->addWidget(pictureArea_);
    grip_ = new Grip(this, [this](double sceneY) {
        // The canvas is laid out in logical pixels already (the view magnifies it by the UI scale).
        const double top = pictureArea_->mapTo(window(), QPoint(0, 0)).y();
        store_.setViewerH(gripHeight(sceneY - top, window()->height()));
    });
    column_->addWidget(grip_);

    TransportActions a;
    a.backToStart = [this] { backToStart(); };
    a.togglePlay = [this] { togglePlay(); };
    a.stepBack = [this] { step(-1, false); };
    a.stepForward = [this] { step(1, false); };
    // Count-in lives in state_, not in the store, so no store notification follows and the views
    // must be refreshed here. The same holds for the picture sound and align toggles.
    a.toggleCountIn = [this] {
        state_.countInOn = !state_.countInOn;
        refreshViews();
    };
    a.setScrubMode = [this](ScrubMode m) { store_.setScrubMode(m); };
    a.mark = [this] { store_.markAtPlayhead(); };
    a.toggleRehearse = [this] { toggleRehearse(); };
    a.toggleClick = [this] { toggleClick(); };
    a.setClickVolume = [this](double v) { setClickVolume(v); };
    a.togglePictureSound = [this] {
        state_.videoMuted = !state_.videoMuted;
        engineSetMuted(tracks_, state_.videoMuted);
        // The player stays muted while the engine owns the sound, even when the user unmutes:
        // engineOwns true and videoMuted false still give true. The user's choice reaches the
        // engine through the call above.
        player_.muted = state_.engineOwns || state_.videoMuted;
        refreshViews();
    };
    a.toggleWave = [this] { store_.setShowWave(!store_.prefs().showWave); };
    a.toggleFilm = [this] { store_.setShowFilm(!store_.prefs().showFilm); };
    a.toggleNotes = [this] { store_.setShowNotes(!store_.prefs().showNotes); };
    a.toggleScore = [this] { store_.setScoreViewOn(!store_.scoreViewOn()); };
    a.toggleCurve = [this] { store_.setTempoLane(!store_.prefs().tempoLane); };
    a.toggleMusicMute = [this] { store_.setMusicMuted(!store_.musicMuted()); };
    a.openMusicMenu = [this] {
        const QPoint p = mapTo(window(), mapFromGlobal(QCursor::pos()));
        openMusicMenu(p.x(), p.y());
    };
    a.addMusic = [this] { chooseMusic(); };
    a.toggleAlign = [this] {
        state_.showAlign = !state_.showAlign;
        refreshViews();
    };
    a.tap = [this] { tap(); };
    a.applyTap = [this] { applyTap(); };
    a.clearTaps = [this] { clearTaps(); };
    a.toggleSession = [this] { toggleSession(); };
    a.follow = [this] { followButton(); };
    a.suggest = [this] { suggestSyncPoints(); };
    transport_ = new TransportBar(this, std::move(a));
    column_->addWidget(transport_);
    align_ = new AlignStrip(this, store_);
    column_->addWidget(align_);
    timeline_ = new ScrubTimeline(this, store_, [this] { return pictureLoaded() ? videoStartPlayhead(store_) : 0.0; });
    timeline_->setFixedHeight(timeline_->drawingHeight());
    column_->addWidget(timeline_);

    // Without a canvas followLayer_ and followSetup_ stay null, so code that uses them has to
    // check first, as refreshViews does.
    if (services_.canvas) {
        followLayer_ = new BackdropLayer(services_.canvas, true, [this] { closeFollowSetup(); });
        FollowSetupActions f;
        f.installPlugin = [this] { installPlugin(); };
        f.startListening = [this] {
            if (services_.prefs) services_.prefs->write("vl:followSeen", "1");
            closeFollowSetup();
            if (services_.startFollow) services_.startFollow();
        };
        f.close = [this] { closeFollowSetup(); };
        followSetup_ = std::make_unique<FollowSetup>(*followLayer_, std::move(f));
        buildSuggestionLayer();
    }
}

void Stage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutHeights();
}

// In fullscreen the picture area's height is left alone; fixing it to the stored viewer height
// would shrink the picture. Called at the end of refreshViews and on resize, so it must not
// trigger a refresh itself.
void Stage::layoutHeights() {
    const double h = viewerHeight(store_.prefs().viewerH, window()->height(), pictureLoaded());
    if (!fullscreen_) pictureArea_->setFixedHeight(static_cast<int>(std::lround(h)));
    grip_->setVisible(!state_.sessionOn);
}

// Does two separate jobs. Until the metronome is warm, a mouse press primes it and still travels
// on to its target. In fullscreen, keys sent to the picture area are handled here: Escape toggles
// the session and is consumed, others are consumed only if handleKey takes them.
bool Stage::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && !metronomeWarm_) {
        metronome_->prime();
        metronomeWarm_ = metronome_->isWarm();
        if (metronomeWarm_ && qApp) qApp->removeEventFilter(this);
    }
    if (fullscreen_ && watched == pictureArea_ && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Escape) {
            toggleSession();
            return true;
        }
        return handleKey(key->key(), (key->modifiers() & Qt::ShiftModifier) != 0);
    }
    return QWidget::eventFilter(watched, e);
}

// ---- Refresh from the store

void Stage::refresh(unsigned bits) {
    const ChangeSet changes{bits};
    if (changes.has(ChangeGroup::Project)) {
        clickEventsStale_ = true;
        if (state_.sessionOn) refreshStreamers();
        syncPictureWithProject();
        syncMusicWithProject();
    }
    if (changes.has(ChangeGroup::Selection) || changes.has(ChangeGroup::Project)) {
        // The rehearse loop lives only as long as its span.
        if (state_.rehearsing && !velvane::rehearseSpan(store_)) state_.rehearsing = false;
    }
    if (changes.has(ChangeGroup::View) || changes.has(ChangeGroup::Preferences)) {
        tracks_.musicTrack.setMuted(store_.musicMuted());
        maybeBuildFilmstrip();
    }
    if (changes.has(ChangeGroup::Playhead)) followReportChanged();
    // Play state and the nonces are compared with remembered values rather than read from the
    // bits, so a change is noticed whichever group announced it. Each remembered value is updated
    // before its handler acts, so a nested refresh does not handle the same change twice.
    if (store_.playing() != wasPlaying_) playingChanged();
    if (store_.scrubNonce() != lastScrubNonce_) {
        lastScrubNonce_ = store_.scrubNonce();
        scrubbed();
    }
    if (store_.rehearseNonce() != lastRehearseNonce_) {
        lastRehearseNonce_ = store_.rehearseNonce();
        rehearseNonceChanged();
    }
    // On a stop, playingChanged has already paused the player by now, so this seek does not
    // compete with the clock.
    if (!store_.playing()) syncStoppedPicture();
    if (state_.sessionOn && changes.has(ChangeGroup::Playhead)) pictureArea_->view()->update();
    if (changes.has(ChangeGroup::Playhead) || changes.has(ChangeGroup::Project)) mtc_->transportMoved();
    refreshViews();
}

void Stage::refreshViews() {
    const bool loaded = pictureLoaded();
    PictureAreaModel m;
    PictureFaceInputs in;
    in.pictureLoaded = loaded;
    in.codecUnsupported = state_.codecUnsupported;
    in.videoError = state_.videoError;
    in.videoPath = store_.cue().videoPath;
    in.loadedVideoPath = state_.loadedVideoPath;
    in.fresh = freshSession(store_, loaded);
    m.face = pictureFace(in);
    m.videoBaseName = store_.cue().videoPath ? baseName(*store_.cue().videoPath) : std::string();
    m.ffmpegOk = state_.ffmpegOk;
    m.proxyPending = state_.pendingProSource.has_value();
    m.transcoding = state_.transcoding;
    // Recent projects are fetched just for a fresh session, as refreshViews runs on each store
    // notification.
    if (in.fresh && services_.docs) m.recents = services_.docs->getRecentProjects();
    m.sessionOn = state_.sessionOn;
    pictureArea_->showModel(m);
    pictureArea_->readout()->setReadout(stageReadout(store_), store_.prefs().feetFrames);
    pictureArea_->countIn()->setNumber(state_.countingIn);
    TransportModel t;
    t.state = &state_;
    t.pictureLoaded = loaded;
    t.rehearseSpan = velvane::rehearseSpan(store_);
    t.chasingMtc = mtc_->chasing();
    transport_->refresh(store_, t);
    const bool aligning = state_.showAlign && loaded;
    align_->setVisible(aligning);
    if (aligning) align_->refresh();
    if (followSetup_) followSetup_->refresh(state_.pluginInstalling, state_.pluginInstalledAt);
    layoutHeights();
}

// ---- Playing and stopping

void Stage::playingChanged() {
    wasPlaying_ = store_.playing();
    // Playhead taps and wall-clock taps never mix.
    state_.taps = {};
    if (wasPlaying_) {
        // start and clockFrame must use the same time base, monotonic_ in seconds, because the
        // clock receives both as display time. nowSec may be the audio clock and would not fit
        // here.
        clock_->start(static_cast<double>(monotonic_.nsecsElapsed()) / 1e9);
        if (state_.clickOn) metronome_->start();
        frameTimer_.start();
        return;
    }
    clock_->stop();
    frameTimer_.stop();
    player_.pause();
    engineStop(tracks_);
    tracks_.musicTrack.stop();
    metronome_->stop();
    // Must come after frameTimer_.stop(): it starts the timer again when the stopped frame is not
    // decoded yet.
    showFrameForPlayhead();
}

void Stage::clockFrame() {
    // The state before the step is kept so the 120 ms pause is scheduled once, on the step that
    // starts the warm-up. Testing only afterwards would queue another shot on each of the roughly
    // seven frames it lasts.
    const bool warming = clock_->warmUpRunning();
    clock_->frame(static_cast<double>(monotonic_.nsecsElapsed()) / 1e9);
    mtc_->transportMoved();
    if (!warming && clock_->warmUpRunning()) QTimer::singleShot(120, this, [this] { clock_->finishWarmUp(); });
    showFrameForPlayhead();
    // The streamers move with the playhead at the display's rate, not the picture's.
    if (state_.sessionOn) pictureArea_->view()->update();
}

// Seeks the stopped player to the playhead in media time. With the playhead at 12 s and the
// picture starting at 10 s, 2 s is wanted: a player at 1.99 is left alone, one at 1.95 is moved. A
// playhead before the picture's start gives 0. The 0.02 s tolerance is under half a frame at 24
// fps and avoids needless seeks.
void Stage::syncStoppedPicture() {
    if (!pictureLoaded()) return;
    const double wanted = std::max(0.0, store_.playheadSec() - videoStartPlayhead(store_));
    if (std::abs(player_.currentTime() - wanted) > 0.02) player_.setCurrentTime(wanted);
    showFrameForPlayhead();
}

std::int64_t Stage::shownFrameIndex() const {
    const RgbFramePtr& f = pictureArea_->view()->frame();
    return f ? f->index : -1;
}

void Stage::showFrameForPlayhead() {
    if (!pictureLoaded()) return;
    const double mediaSec = store_.playheadSec() - videoStartPlayhead(store_);
    const std::int64_t wanted = pictureFrameIndex(mediaSec, pictureFps_, store_.playing());
    pictureArea_->view()->showFrame(player_.frameAtIndex(wanted));
    // Read back from the view, since the frame on screen need not be the one asked for.
    const std::int64_t shown = shownFrameIndex();
    if (onFramePainted) onFramePainted(shown, mediaSec);
    // A frame still decoding is looked for again on the next display frame.
    if (!store_.playing()) {
        // The wanted index is capped at the last frame, or a playhead stopped past the end would
        // wait for a frame that cannot come. With 240 frames and 250 wanted, showing 239 counts as
        // done and the timer stops; showing 238 keeps it running.
        const std::int64_t last = player_.info() ? player_.info()->frameCount - 1 : 0;
        if (shown != std::min(wanted, last) && !frameTimer_.isActive())
            frameTimer_.start();
        else if (shown == std::min(wanted, last))
            frameTimer_.stop();
    }
}

// Takes the cue, its report and the session state as input. Clearing the flag lets later reads
// reuse the list until it is marked stale again.
void Stage::rebuildClickEvents() {
    clickEvents_ = buildClickEvents(store_.cue(), store_.report(), state_.sessionOn);
    clickEventsStale_ = false;
}

// The notice on screen does not depend on a host; the log entry is made only when there is one,
// and its result is ignored.
void Stage::reportGlitch(const std::string& detail) {
    store_.flash("Playback glitch (recovered): " + detail, 12000);
    if (services_.host) (void)services_.host->callAndWait("log_error", {{"line", detail}});
}

} // namespace velvane
