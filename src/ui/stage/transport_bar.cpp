/*
 * Lays out the transport controls in wrapping groups and keeps them in step with the cue store and
 * stage state. Control runs one way round: a click calls a function from TransportActions, the
 * owner changes the state, and refresh() then copies that state back onto the widgets. The buttons
 * therefore hold no truth of their own, and refresh() must run after construction and after each
 * change that the bar shows. Several tips and texts are left blank by the constructor and first
 * filled in there.
 */
#include "ui/stage/transport_bar.h"

#include "model/cue_store.h"
#include "timing-core/tempo_text.h"
#include "ui/layers.h"
#include "ui/stage/stage_rules.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <cmath>

namespace velvane {

namespace {

constexpr const char* FOLLOW_TIP = "Follow your notation software: press play there and the picture chases";

// A right press on a button opens its menu (the window keeps the platform's own context menus away).
class RightPress final : public QObject {
  public:
    RightPress(QObject* parent, std::function<void()> onPress) : QObject(parent), onPress_(std::move(onPress)) {}
    // Swallows just the right press, so the button doesn't see it; other events pass through and a
    // left click still works as usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress) return false;
        if (static_cast<QMouseEvent*>(e)->button() != Qt::RightButton) return false;
        onPress_();
        return true;
    }

  private:
    std::function<void()> onPress_;
};

// A short-lived builder for one group. The box belongs to the bar and the layout to the box, so
// both live on when the Group goes out of scope at the end of the constructor.
class Group {
  public:
    Group(QWidget* bar, FlowLayout* flow) : box_(new QWidget(bar)), row_(new QHBoxLayout(box_)) {
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(4);
        flow->addWidget(box_);
    }
    // The action is copied into the click handler, so a later change to the caller's function has
    // no effect on the button. An empty action makes a button that does nothing. With toggle set,
    // the button is checkable and carries the "lit" property that the theme's style sheet selects
    // on.
    QPushButton* add(const QString& text, const QString& title, const std::function<void()>& action,
                     bool toggle = false) {
        auto* b = new QPushButton(text, box_);
        b->setToolTip(title);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        if (toggle) {
            b->setCheckable(true);
            b->setProperty("lit", true);
        }
        // The button's own checked flip is undone by the next refresh: the state decides what is lit.
        QObject::connect(b, &QPushButton::clicked, box_, [action] {
            if (action) action();
        });
        row_->addWidget(b);
        return b;
    }
    void addWidget(QWidget* w) {
        // Takes over widgets made without a parent, such as the volume slider and the tap result,
        // so the box deletes them.
        w->setParent(box_);
        row_->addWidget(w);
    }
    [[nodiscard]] QWidget* box() const { return box_; }

  private:
    QWidget* box_;
    QHBoxLayout* row_;
};

// setChecked emits toggled but not clicked, and the actions hang on clicked, so mirroring the
// state here can't trigger an action.
void setLit(QPushButton* b, bool on) {
    if (b->isChecked() != on) b->setChecked(on);
}

} // namespace

// actions_ is filled before the body runs, and the buttons are wired from it rather than from the
// moved-from parameter.
TransportBar::TransportBar(QWidget* parent, TransportActions actions) : QWidget(parent), actions_(std::move(actions)) {
    auto* flow = new FlowLayout(this, 10);
    flow->setContentsMargins(0, 2, 0, 2);
    const TransportActions& a = actions_;

    Group transport(this, flow);
    b_.start = transport.add("⏮", "Back to start (Home)", a.backToStart);
    b_.play = transport.add("▶", "", a.togglePlay);
    b_.play->setMinimumWidth(44);
    b_.back = transport.add("◀▏", "", a.stepBack);
    b_.forward = transport.add("▏▶", "", a.stepForward);
    b_.countIn = transport.add(
        "count-in", "Count-in before play: a shared 4·3·2·1 so you and your notation software start together",
        a.toggleCountIn, true);
    // Capturing a by value copies the whole set of actions, although a itself is a reference. The
    // three mode buttons are independent checkables with no button group; refresh() lights exactly
    // one of them from the store's scrub mode.
    b_.frame = transport.add(
        "frame", "Move & snap the playhead by frame", [a] { a.setScrubMode(ScrubMode::Frame); }, true);
    b_.beat = transport.add(
        "beat", "Move & snap the playhead by beat", [a] { a.setScrubMode(ScrubMode::Beat); }, true);
    b_.bar = transport.add(
        "bar", "Move & snap the playhead by bar", [a] { a.setScrubMode(ScrubMode::Bar); }, true);

    Group spotting(this, flow);
    b_.mark = spotting.add("◎ Sync point", "Mark a sync point at the playhead (M)", a.mark);
    // Picked up by the style sheet's primary rule. Set before the button is first shown, since a
    // later change of a dynamic property needs the style applied again.
    b_.mark->setProperty("primary", true);
    b_.rehearse = spotting.add("↻ rehearse", "", a.toggleRehearse, true);

    Group listening(this, flow);
    b_.click = listening.add("click", "Metronome click (C)", a.toggleClick, true);
    b_.volume = new QSlider(Qt::Horizontal);
    b_.volume->setRange(0, 20); // steps of 0.05
    b_.volume->setFixedWidth(70);
    b_.volume->setToolTip("Click volume");
    b_.volume->setFocusPolicy(Qt::NoFocus);
    listening.addWidget(b_.volume);
    // Slider steps become a volume from 0 to 1: step 13 gives 0.65. valueChanged also fires for
    // changes made in code, so refresh() has to block it.
    QObject::connect(b_.volume, &QSlider::valueChanged, this, [this](int v) {
        if (actions_.setClickVolume) actions_.setClickVolume(v / 20.0);
    });
    b_.pictureSound = listening.add("🔊", "", a.togglePictureSound);
    b_.wave = listening.add("audio", "Show the video's audio along the barlines. Spot the door slam by eye",
                            a.toggleWave, true);
    b_.film = listening.add("film", "Filmstrip: the picture's frames along the timeline, so you spot by eye",
                            a.toggleFilm, true);
    b_.notes = listening.add("notes", "Show your score's notes under the timeline: your music against picture",
                             a.toggleNotes, true);
    b_.score = listening.add(
        "score", "Score view: your engraved score with the sync points marked on it; click a measure to go there",
        a.toggleScore, true);
    b_.music = listening.add("music", "", a.toggleMusicMute, true);
    // The button owns the filter, so the two go together. Left clicks still mute and unmute
    // through toggleMusicMute.
    b_.music->installEventFilter(new RightPress(b_.music, [this] {
        if (actions_.openMusicMenu) actions_.openMusicMenu();
    }));
    b_.addMusic = listening.add(
        "add music", "Import a music/mockup audio file. Plays in sync against picture and click", a.addMusic);
    b_.curve = listening.add(
        "curve", "The tempo curve, editable: grab it anywhere and bend; drag nodes to tune; double-click to split",
        a.toggleCurve, true);
    b_.tap = listening.add("tap", "Tap the beat you feel (T). Velvane reads the tempo off your taps", a.tap, true);
    b_.tapResult = new QLabel;
    b_.tapResult->setFont(monoFont(10, true));
    b_.tapResult->setStyleSheet(QString("color: %1;").arg(cssColor(colours().brightAccent)));
    listening.addWidget(b_.tapResult);
    b_.applyTap = listening.add("set", "Set this tempo where you started tapping", a.applyTap);
    b_.clearTaps = listening.add("✕", "Clear taps", a.clearTaps);
    b_.videoStart = listening.add("video start", "Set where the video starts, musically", a.toggleAlign, true);
    b_.suggest = listening.add("Suggest sync points",
                               "Find the picture's hard cuts and offer each as a sync point; nothing is added until "
                               "you add it",
                               a.suggest);

    Group performing(this, flow);
    b_.session =
        performing.add("⇥ session", "Session mode: streamers & punches, fullscreen (F)", a.toggleSession, true);
    b_.follow = performing.add("⇅ follow score", FOLLOW_TIP, a.follow, true);

    b_.tempoBox = new QLabel(this);
    b_.tempoBox->setTextFormat(Qt::RichText);
    b_.tempoBox->setFont(monoFont(11, true));
    b_.tempoBox->setStyleSheet(
        QString("background: #06080a; border: 1px solid %1; border-radius: 5px; padding: 3px 10px;")
            .arg(cssColor(colours().line)));
    flow->addWidget(b_.tempoBox);
}

// model.state must not be null. Values are read afresh from the store and model on each call and
// nothing is kept between calls, so repeating it with the same input leaves the bar unchanged.
void TransportBar::refresh(const CueStore& store, const TransportModel& model) {
    const StageState& s = *model.state;
    const Cue& cue = store.cue();
    // A running count-in wins over the play state: its number replaces the symbol, while the tip
    // below still follows store.playing().
    b_.play->setText(s.countingIn ? QString::number(*s.countingIn) : store.playing() ? "⏸" : "▶");
    b_.play->setToolTip(store.playing() ? "Pause (Space)" : "Play (Space)");
    // The step buttons move by the current scrub mode, so their tips name it, as in "Previous beat
    // (←)".
    const char* mode = store.scrubMode() == ScrubMode::Frame  ? "frame"
                       : store.scrubMode() == ScrubMode::Beat ? "beat"
                                                              : "bar";
    b_.back->setToolTip(QString("Previous %1 (←)").arg(mode));
    b_.forward->setToolTip(QString("Next %1 (→)").arg(mode));
    setLit(b_.countIn, s.countInOn);
    setLit(b_.frame, store.scrubMode() == ScrubMode::Frame);
    setLit(b_.beat, store.scrubMode() == ScrubMode::Beat);
    setLit(b_.bar, store.scrubMode() == ScrubMode::Bar);

    // Without a span there is nothing to loop: the button is disabled and its tip tells the user
    // to select a sync point.
    b_.rehearse->setEnabled(model.rehearseSpan.has_value());
    setLit(b_.rehearse, s.rehearsing);
    b_.rehearse->setToolTip(
        model.rehearseSpan
            ? QString("Loop the approach to “%1”: 2 bars before, through its bar, like a repeat sign (R)")
                  .arg(QString::fromStdString(model.rehearseSpan->label))
            : QString("Select a sync point to rehearse the approach to it (R)"));

    setLit(b_.click, s.clickOn);
    b_.volume->setVisible(s.clickOn);
    // While the user holds the handle the slider leads; setting it from the state would pull it
    // from under the mouse.
    if (!b_.volume->isSliderDown()) {
        const QSignalBlocker quiet(b_.volume);
        // Rounded, since a volume such as 0.65 may not be stored exactly and its product with 20
        // could fall just under 13; truncation would then drop a step.
        b_.volume->setValue(static_cast<int>(std::lround(s.clickVol * 20)));
    }
    b_.pictureSound->setVisible(model.pictureLoaded);
    b_.pictureSound->setText(s.videoMuted ? "🔇" : "🔊");
    b_.pictureSound->setToolTip(s.videoMuted ? "Unmute the video" : "Mute the video: click only");
    b_.wave->setVisible(model.pictureLoaded);
    setLit(b_.wave, store.prefs().showWave);
    b_.film->setVisible(model.pictureLoaded);
    setLit(b_.film, store.prefs().showFilm);
    // Hidden both when no score notes are loaded and when the loaded set is empty; the first test
    // must precede the dereference.
    b_.notes->setVisible(store.scoreNotes() && !store.scoreNotes()->empty());
    setLit(b_.notes, store.prefs().showNotes);
    setLit(b_.score, store.scoreViewOn());
    b_.music->setVisible(s.musicLoaded);
    // Lit means audible, the reverse of the muted flag.
    setLit(b_.music, !store.musicMuted());
    b_.music->setToolTip(QString("Your imported music, in sync. Click to mute/unmute, right-click for options "
                                 "(starts at bar %1)")
                             .arg(store.displayBar(cue.musicStartBar)));
    // Takes turns with the music button above: one of the two is shown, depending on whether music
    // is loaded.
    b_.addMusic->setVisible(!s.musicLoaded);
    setLit(b_.curve, store.prefs().tempoLane);

    const QString glyph = QString::fromStdString(noteGlyph(cue.beatUnit));
    b_.tap->setText(glyph + " tap");
    // Lit from the first tap on, whereas the result, set and clear controls wait until tappedTempo
    // can answer a tempo.
    setLit(b_.tap, !s.taps.taps.empty());
    const std::optional<double> tapped = tappedTempo(s.taps.taps);
    b_.tapResult->setVisible(tapped.has_value());
    b_.applyTap->setVisible(tapped.has_value());
    b_.clearTaps->setVisible(tapped.has_value());
    if (tapped) {
        b_.tapResult->setText(QString("%1≈%2").arg(glyph).arg(std::lround(*tapped)));
        // Names the bar that holds the moment in taps.anchorSec, converted to the number shown to
        // the user, so the button says where the tempo will go.
        b_.applyTap->setText(QString("set @ bar %1").arg(store.displayBar(store.barAtTime(s.taps.anchorSec).bar)));
    }
    b_.videoStart->setVisible(model.pictureLoaded);
    setLit(b_.videoStart, s.showAlign);
    setLit(b_.session, s.sessionOn);
    setLit(b_.follow, store.following());
    // Chasing MTC lights the same button (the same mirroring path); its tip says which master drives.
    b_.follow->setToolTip(
        model.chasingMtc ? QString("Chasing MTC from %1: click to stop").arg(QString::fromStdString(*model.chasingMtc))
                         : QString(FOLLOW_TIP));

    const StageReadout r = stageReadout(store);
    // The four-argument form of arg fills all the places in one pass, so a percent sign inside a
    // value is not taken for another place. The label shows rich text, so the strings are read as
    // markup.
    b_.tempoBox->setText(QString("<span style='color:%1'>%2</span>&nbsp;&nbsp;<span style='color:%3'>%4</span>")
                             .arg(cssColor(colours().brightAccent), QString::fromStdString(r.tempo),
                                  cssColor(colours().data), QString::fromStdString(r.meter)));
    // Disabled while a search runs, so a second one can't be started from here; the text shows
    // that it is busy.
    b_.suggest->setEnabled(model.pictureLoaded && !s.suggesting);
    b_.suggest->setText(s.suggesting ? "Suggesting…" : "Suggest sync points");
}

} // namespace velvane
