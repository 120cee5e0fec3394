/*
 * Handles input for the timeline widget and keeps its pan and zoom state. A press or hover builds
 * a frame(), the mapping between pixels and seconds, asks zoneAt what lies under the pointer, and
 * from that picks an editor, a menu, a gesture or a cursor. Zooming, panning and fitting go
 * through setView, which clamps the start and mirrors the window into the store; storeChanged
 * carries changes the other way. A press that begins a gesture also holds the ruler still and
 * installs an application-wide filter, and endGesture has to undo both.
 */
#include "ui/timeline/scrub_timeline.h"

#include "model/cue_store.h"
#include "ui/context_menu.h"
#include "ui/stage/stage_rules.h"
#include "ui/theme.h"
#include "ui/timeline/bar_editor.h"
#include "ui/timeline/hit_editor.h"
#include "ui/timeline/timeline_hover.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <cmath>

namespace velvane {

// The subscription and the final refreshControls come last because both reach into the buttons and
// editors made before them.
ScrubTimeline::ScrubTimeline(QWidget* parent, CueStore& store, std::function<double()> videoStartSec)
    : QWidget(parent), store_(store), videoStartSec_(std::move(videoStartSec)) {
    setObjectName("scrubTimeline");
    setMouseTracking(true);         // hover shows what a press would start
    setFocusPolicy(Qt::ClickFocus); // arrows step the playhead while it has focus
    setAccessibleName("Timeline");
    auto control = [this](const QString& text, const QString& title, auto action) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(title);
        // Without focus of its own, a clicked button leaves the arrow keys with whatever had them.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(uiFont(8.5));
        b->setStyleSheet("padding: 1px 7px;");
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    follow_ = control("auto-scroll", "", [this] { setFollowView(!view_.followView); });
    // A click flips a checkable button by itself; refreshControls then sets it again from view_,
    // which stays the one source of the state.
    follow_->setCheckable(true);
    follow_->setProperty("lit", true);
    // 1 / 1.4 exactly undoes one press of the plus button, as long as neither step runs into the
    // zoom limits.
    zoomOut_ = control("−", "Zoom out (or ⌘-scroll on the timeline)", [this] { zoomAtX(width() / 2.0, 1 / 1.4); });
    fit_ = control("fit", "Fit the whole cue", [this] { fit(); });
    zoomIn_ = control("+", "Zoom in (or ⌘-scroll on the timeline)", [this] { zoomAtX(width() / 2.0, 1.4); });
    // The curve's two switches, top left while it shows: what a drag lands on, and what a bend keeps.
    curveBox_ = new QWidget(this);
    curveBox_->setObjectName("curveControls");
    curveBox_->setAttribute(Qt::WA_StyledBackground);
    curveBox_->setStyleSheet(
        QString("#curveControls { background: %1; border-radius: 4px; }").arg(cssColor(colours().background)));
    auto* curveRow = new QHBoxLayout(curveBox_);
    curveRow->setContentsMargins(0, 0, 0, 0);
    curveRow->setSpacing(2);
    auto* curveLabel = new QLabel("curve", curveBox_);
    curveLabel->setFont(uiFont(8, true));
    curveRow->addWidget(curveLabel);
    // Takes the member pointer by reference and fills it in. The lambda's own captures are by
    // reference too, so it may only be called inside this constructor.
    const auto toggle = [&](QPushButton*& b, const QString& text, const QString& title, auto action) {
        b = new QPushButton(text, curveBox_);
        b->setToolTip(title);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(uiFont(8));
        b->setStyleSheet("padding: 0px 6px;");
        b->setCheckable(true);
        b->setProperty("lit", true);
        connect(b, &QPushButton::clicked, this, action);
        curveRow->addWidget(b);
    };
    const QString snapTitle = "Dragging lands on whole BPM. Tenths for fine tuning";
    const QString bendTitle = "Keep the landing: bending re-solves the arrival tempo so the sync point stays caught. "
                              "Let it drift: the shape moves the arrival, and the cards show the drift.";
    toggle(snapWhole_, "whole BPM", snapTitle, [this] { store_.setCurveSnap(CurveSnap::Whole); });
    toggle(snapDec_, "tenths", snapTitle, [this] { store_.setCurveSnap(CurveSnap::Dec); });
    curveRow->addSpacing(8);
    toggle(bendPinned_, "keep the landing", bendTitle, [this] { store_.setCurveBendMode(CurveBendMode::Pinned); });
    toggle(bendFree_, "let it drift", bendTitle, [this] { store_.setCurveBendMode(CurveBendMode::Free); });
    barEditor_ = new BarEditor(this, store_);
    hitEditor_ = new HitEditor(this, store_);
    // The callback captures this, so the token has to be kept for the destructor to unsubscribe
    // with.
    storeToken_ = store_.subscribe([this](ChangeSet changes) { storeChanged(changes.bits); });
    // Lends the store pan and zoom calls into this widget; the destructor withdraws them.
    store_.setTlNav(TimelineNav{[this](double px) { panByPx(px); }, [this](double x, double f) { zoomAtX(x, f); }});
    refreshControls();
}

// The store outlives this widget and holds callbacks that capture it, so both are taken back here.
// The filter is removed as well in case the widget goes in the middle of a drag.
ScrubTimeline::~ScrubTimeline() {
    store_.setTlNav(std::nullopt);
    if (qApp) qApp->removeEventFilter(this);
    store_.unsubscribe(storeToken_);
}

TimelineFrame ScrubTimeline::frame() const {
    const CueReport& report = store_.report();
    std::vector<double> hits;
    for (const HitReport& r : report.reports) hits.push_back(r.relSeconds);
    TimelineFrame f;
    // A widget without a width yet is measured as 960, the same width sizeHint gives.
    f.width = width() > 0 ? width() : 960;
    // A drag can move the last hit or downbeat and so change the computed length. The frozen value
    // keeps the same pixel on the same second until the gesture ends.
    f.maxTime = frozenMax_ ? *frozenMax_ : timelineMaxTime(report.grid.downbeatTimes, hits, store_.scoreEndSec());
    f.contentEnd = f.maxTime;
    // The view may pan on to the end of a longer music track; zoom 1 still fits the cue.
    if (const auto& wave = store_.musicWave())
        f.contentEnd = std::max(f.contentEnd, musicStartSec(store_) + wave->duration);
    f.view = view_;
    return f;
}

void ScrubTimeline::setSuggestions(std::vector<double> seconds) {
    suggestions_ = std::move(seconds);
    update();
}

// view_ is stored before frame() is called because the frame copies it: the clamp must use the new
// zoom's span, not the old one.
void ScrubTimeline::setView(const TimelineWindowState& view) {
    view_ = view;
    TimelineFrame f = frame();
    view_.viewStart = clampViewStart(f, view_.viewStart);
    mirrorWindow();
    refreshControls();
    update();
}

// Unlike panning, zooming leaves auto-scroll as it was.
void ScrubTimeline::zoomAtX(double x, double factor) {
    TimelineWindowState next = zoomAt(frame(), x, factor);
    next.followView = view_.followView;
    setView(next);
}

// Positive px moves the window to later times. panBy clears followView, so auto-scroll stays off
// until it is switched on again.
void ScrubTimeline::panByPx(double px) { setView(panBy(frame(), px)); }

void ScrubTimeline::fit() {
    TimelineWindowState next = view_;
    next.zoom = 1;
    next.viewStart = 0;
    setView(next);
}

void ScrubTimeline::setFollowView(bool on) {
    TimelineWindowState next = view_;
    next.followView = on;
    // Puts the playhead a fifth of the way into the window: with a 10 s span and the playhead at
    // 30 s, the view starts at 28 s. Near the cue's start setView clamps this to 0.
    if (on) next.viewStart = store_.playheadSec() - 0.2 * frame().viewSpan();
    setView(next);
}

void ScrubTimeline::mirrorWindow() {
    const TimelineFrame f = frame();
    const TimelineWindow w{view_.viewStart, f.viewSpan()};
    // Differences up to 1e-9 s count as rounding, so an unchanged window is not written to the
    // store again.
    if (std::abs(w.start - store_.tlWindow().start) > 1e-9 || std::abs(w.span - store_.tlWindow().span) > 1e-9)
        store_.setTlWindow(w);
}

// Brings the buttons in line with the preferences and view_. setChecked does not emit clicked, so
// none of the buttons' actions run from here.
void ScrubTimeline::refreshControls() {
    const DisplayPrefs& prefs = store_.prefs();
    curveBox_->setVisible(prefs.tempoLane);
    snapWhole_->setChecked(prefs.curveSnap == CurveSnap::Whole);
    snapDec_->setChecked(prefs.curveSnap == CurveSnap::Dec);
    bendPinned_->setChecked(prefs.curveBendMode == CurveBendMode::Pinned);
    bendFree_->setChecked(prefs.curveBendMode == CurveBendMode::Free);
    curveBox_->adjustSize();
    curveBox_->move(static_cast<int>(tl::PAD), 2);
    follow_->setChecked(view_.followView);
    follow_->setToolTip(view_.followView ? "Auto-scroll on: the view rides the playback cursor (click to free-scroll)"
                                         : "Auto-scroll off: free scroll; click to ride the cursor again");
    // Places the buttons from the right edge leftwards, 4 px apart, so they read auto-scroll,
    // minus, fit, plus. The width is subtracted before the move because x marks a button's left
    // edge.
    int x = width() - 8;
    for (QPushButton* b : {zoomIn_, fit_, zoomOut_, follow_}) {
        b->adjustSize();
        x -= b->width();
        b->move(x, 4);
        x -= 4;
    }
}

// Rounded up so that a fractional lane height is not cut off at the bottom.
int ScrubTimeline::drawingHeight() const { return static_cast<int>(std::ceil(laneLayout(store_).height)); }

QSize ScrubTimeline::sizeHint() const { return {960, drawingHeight()}; }

void ScrubTimeline::storeChanged(unsigned bits) {
    const ChangeSet changes{bits};
    if (changes.has(ChangeGroup::View) || changes.has(ChangeGroup::Preferences)) {
        setFixedHeight(drawingHeight());
        refreshControls();
    }
    // Paging waits while a gesture runs, since a shifted view would put another time under a
    // pointer that has not moved.
    if (changes.has(ChangeGroup::Playhead) && store_.playing() && view_.followView && !gesture_) {
        if (const auto page = pageForPlayhead(frame(), store_.playheadSec())) {
            // The page start comes back already clamped, so it is stored directly and only the
            // mirror has to follow.
            view_.viewStart = *page;
            mirrorWindow();
        }
    }
    if (hitEditor_->isVisible()) hitEditor_->refresh();
    // The content may have shrunk under the view.
    view_.viewStart = clampViewStart(frame(), view_.viewStart);
    update();
}

void ScrubTimeline::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The zoom buttons are placed from the right edge, so a new width moves them.
    refreshControls();
    mirrorWindow();
}

// Measures the badge's current text, so the badge's zone follows the text when it changes.
ZoneContext ScrubTimeline::zoneContextNow() const {
    return zoneContext(store_, QFontMetricsF(uiFont(7.5, true)).horizontalAdvance(musicBadgeText()));
}

void ScrubTimeline::mousePressEvent(QMouseEvent* e) {
    // A second button pressed during a drag must not replace the running gesture.
    if (gesture_) return;
    // A press beside an open editor closes it and does nothing else, as a click on a backdrop would.
    if (barEditor_->isVisible() || hitEditor_->isVisible()) {
        barEditor_->close();
        hitEditor_->close();
        update();
        return;
    }
    const double x = e->position().x(), y = e->position().y();
    const TimelineFrame f = frame();
    const ZoneContext ctx = zoneContextNow();
    const TimelineZone zone = zoneAt(store_, f, ctx, x, y);
    // The window keeps the platform's own right-click menus away: the menus open on the press.
    if (e->button() == Qt::RightButton) {
        // The menus take window coordinates, not this widget's.
        const QPoint at = mapTo(window(), e->position().toPoint());
        if (zone.kind == ZoneKind::BarNumber)
            openBarMenu(zone.bar, at.x(), at.y());
        else if (zone.kind == ZoneKind::HitGrab || zone.kind == ZoneKind::HitCard)
            openHitMenu(zone.hitId, at.x(), at.y());
        else
            openBackgroundMenu(f.timeAtX(x), at.x(), at.y());
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // These zones act on the press itself and return. Everything else, a hit's dot and the
    // background among them, goes on to beginGesture.
    switch (zone.kind) {
    case ZoneKind::BarNumber:
    case ZoneKind::TempoMark:
        openBarEditor(zone.bar);
        return;
    case ZoneKind::Fermata:
        openBarEditor(zone.bar, true);
        return;
    case ZoneKind::HitCard:
        openHitEditor(zone.hitId);
        return;
    case ZoneKind::MusicBadge:
        store_.toggleMusicLock();
        return;
    default:
        break;
    }
    // Held before beginGesture, so a frame() taken while the gesture starts already has the same
    // ruler as f. If no gesture begins it is released again, or the ruler would stop following the
    // cue.
    frozenMax_ = f.maxTime;
    const bool meta = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    gesture_ = beginGesture(store_, f, ctx, zone, x, y, meta);
    if (!gesture_) {
        frozenMax_.reset();
        return;
    }
    if (gesture_->kind() == GestureKind::NodeDrag || gesture_->kind() == GestureKind::CurveDrag)
        frozenLane_ = ctx.scale;              // the curve's scale holds still under the pointer
    if (qApp) qApp->installEventFilter(this); // Escape cancels, wherever the focus is
}

void ScrubTimeline::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !store_.prefs().tempoLane) return;
    const TimelineZone zone = zoneAt(store_, frame(), zoneContextNow(), e->position().x(), e->position().y());
    if (zone.kind != ZoneKind::CurveBand && zone.kind != ZoneKind::CurveStroke && zone.kind != ZoneKind::CurveNode)
        return;
    cancelGesture(); // the double-click's first press began a scrub or a drag that never moved
    // Times that fall before bar 1 count as bar 1, which splitCurve then turns away.
    splitCurve(std::max(1, store_.barAtTime(frame().timeAtX(e->position().x())).bar), true);
}

void ScrubTimeline::splitCurve(int bar, bool fromDoubleClick) {
    // Bar 1 and anything below it cannot be split.
    if (bar <= 1) return;
    if (splitCurveAt(store_, bar)) {
        if (fromDoubleClick)
            store_.flash("Split the curve at bar " + std::to_string(store_.displayBar(bar)) + ". Drag the new node");
    } else if (fromDoubleClick) {
        openBarEditor(bar); // a node is already there: shape it instead
    }
}

void ScrubTimeline::mouseMoveEvent(QMouseEvent* e) {
    const double x = e->position().x(), y = e->position().y();
    if (gesture_) {
        // Moves without the left button held do not reach the gesture.
        if (e->buttons() & Qt::LeftButton) gesture_->move(frame(), x, y);
        if (gesture_->kind() == GestureKind::NodeDrag || gesture_->kind() == GestureKind::CurveDrag) update();
        return;
    }
    const TimelineZone zone = zoneAt(store_, frame(), zoneContextNow(), x, y);
    const HoverHint hint = hoverHint(zone.kind);
    setCursor(hint.cursor);
    setToolTip(zone.kind == ZoneKind::MusicBadge ? musicBadgeTip() : hint.tip);
    // 0 stands for no barline. Comparing with the last value limits repaints to moments when the
    // highlight changes.
    const int bar = zone.kind == ZoneKind::Barline ? zone.bar : 0;
    if (bar != hoverBar_) {
        hoverBar_ = bar;
        update();
    }
}

void ScrubTimeline::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && (barEditor_->isVisible() || hitEditor_->isVisible())) {
        barEditor_->close();
        hitEditor_->close();
        update();
        e->accept(); // an open editor takes Escape; it goes no further
        return;
    }
    // Arrow keys step the playhead here and go no further, so the stage does not also act on them.
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        store_.stepScrub(e->key() == Qt::Key_Left ? -1 : 1);
        store_.markScrub();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ScrubTimeline::mouseReleaseEvent(QMouseEvent* e) {
    if (!gesture_ || e->button() != Qt::LeftButton) return;
    // finish gets its frame while the ruler is still frozen, so the release maps to the same time
    // scale as the moves did. endGesture must come after it.
    gesture_->finish(frame(), e->position().x());
    endGesture();
}

void ScrubTimeline::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // No more move events arrive once the pointer is outside, so the barline highlight has to be
    // cleared here.
    if (hoverBar_ != 0) {
        hoverBar_ = 0;
        update();
    }
}

// Does nothing when no gesture runs, so callers need not check first.
void ScrubTimeline::cancelGesture() {
    if (!gesture_) return;
    gesture_->cancel();
    endGesture();
}

// The common end of finishing and cancelling: it drops what the press set up, and the ruler and
// curve scale fit the cue again from the next frame.
void ScrubTimeline::endGesture() {
    gesture_.reset();
    frozenMax_.reset();
    frozenLane_.reset();
    if (qApp) qApp->removeEventFilter(this);
    update();
}

bool ScrubTimeline::eventFilter(QObject* watched, QEvent* e) {
    // Installed on the application, this sees events meant for other objects too, so it acts only
    // during a gesture. Returning true keeps the Escape from also reaching the focused widget.
    if (gesture_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        cancelGesture();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void ScrubTimeline::wheelEvent(QWheelEvent* e) {
    // Touchpads report pixels; a plain wheel reports eighths of a degree. One notch of 120 becomes
    // 15 degrees and then 45 px.
    const QPoint pixels = e->pixelDelta().isNull() ? e->angleDelta() / 8 * 3 : e->pixelDelta();
    const bool zoomKey = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (zoomKey && pixels.y() != 0) {
        // The exponential makes equal scrolls up and down cancel out: 45 px zooms by about 1.72,
        // and -45 px by its reciprocal, about 0.58.
        zoomAtX(e->position().x(), std::exp(0.012 * pixels.y()));
    } else if (std::abs(pixels.x()) > std::abs(pixels.y())) {
        // Negated because panByPx moves the window, while a scroll delta says which way the
        // content moves.
        panByPx(-pixels.x());
    } else if ((e->modifiers() & Qt::ShiftModifier) && pixels.y() != 0) {
        panByPx(-pixels.y());
    } else {
        e->ignore(); // a plain vertical scroll scrolls the window
        return;
    }
    e->accept();
}

} // namespace velvane
