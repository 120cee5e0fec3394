#include "ui/timeline/scrub_timeline.h"

#include "model/cue_store.h"
#include "ui/context_menu.h"
#include "ui/theme.h"
#include "ui/timeline/bar_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <cmath>

namespace velvane {

ScrubTimeline::ScrubTimeline(QWidget* parent, CueStore& store, std::function<double()> videoStartSec)
    : QWidget(parent), store_(store), videoStartSec_(std::move(videoStartSec)) {
    setObjectName("scrubTimeline");
    setMouseTracking(true); // hover shows what a press would start
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName("Timeline");
    auto control = [this](const QString& text, const QString& title, auto action) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(title);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(uiFont(8.5));
        b->setStyleSheet("padding: 1px 7px;");
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    follow_ = control("auto-scroll", "", [this] { setFollowView(!view_.followView); });
    follow_->setCheckable(true);
    follow_->setProperty("lit", true);
    zoomOut_ = control("−", "Zoom out (or ⌘-scroll on the timeline)", [this] { zoomAtX(width() / 2.0, 1 / 1.4); });
    fit_ = control("fit", "Fit the whole cue", [this] { fit(); });
    zoomIn_ = control("+", "Zoom in (or ⌘-scroll on the timeline)", [this] { zoomAtX(width() / 2.0, 1.4); });
    barEditor_ = new BarEditor(this, store_);
    storeToken_ = store_.subscribe([this](ChangeSet changes) { storeChanged(changes.bits); });
    store_.setTlNav(TimelineNav{[this](double px) { panByPx(px); }, [this](double x, double f) { zoomAtX(x, f); }});
    refreshControls();
}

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
    f.width = width() > 0 ? width() : 960;
    f.maxTime = frozenMax_ ? *frozenMax_ : timelineMaxTime(report.grid.downbeatTimes, hits, store_.scoreEndSec());
    f.contentEnd = f.maxTime;
    f.view = view_;
    return f;
}

void ScrubTimeline::setSuggestions(std::vector<double> seconds) {
    suggestions_ = std::move(seconds);
    update();
}

void ScrubTimeline::setView(const TimelineWindowState& view) {
    view_ = view;
    TimelineFrame f = frame();
    view_.viewStart = clampViewStart(f, view_.viewStart);
    mirrorWindow();
    refreshControls();
    update();
}

void ScrubTimeline::zoomAtX(double x, double factor) {
    TimelineWindowState next = zoomAt(frame(), x, factor);
    next.followView = view_.followView;
    setView(next);
}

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
    if (on) next.viewStart = store_.playheadSec() - 0.2 * frame().viewSpan();
    setView(next);
}

void ScrubTimeline::mirrorWindow() {
    const TimelineFrame f = frame();
    const TimelineWindow w{view_.viewStart, f.viewSpan()};
    if (std::abs(w.start - store_.tlWindow().start) > 1e-9 || std::abs(w.span - store_.tlWindow().span) > 1e-9)
        store_.setTlWindow(w);
}

void ScrubTimeline::refreshControls() {
    follow_->setChecked(view_.followView);
    follow_->setToolTip(view_.followView ? "Auto-scroll on: the view rides the playback cursor (click to free-scroll)"
                                         : "Auto-scroll off: free scroll; click to ride the cursor again");
    int x = width() - 8;
    for (QPushButton* b : {zoomIn_, fit_, zoomOut_, follow_}) {
        b->adjustSize();
        x -= b->width();
        b->move(x, 4);
        x -= 4;
    }
}

int ScrubTimeline::drawingHeight() const {
    const bool film = store_.prefs().showFilm && store_.filmstrip() && !store_.filmstrip()->tiles.empty();
    return static_cast<int>(film ? tl::LANES_TOP + store_.prefs().filmH + 8 : tl::BASE_H);
}

QSize ScrubTimeline::sizeHint() const { return {960, drawingHeight()}; }

void ScrubTimeline::storeChanged(unsigned bits) {
    const ChangeSet changes{bits};
    if (changes.has(ChangeGroup::View) || changes.has(ChangeGroup::Preferences)) setFixedHeight(drawingHeight());
    if (changes.has(ChangeGroup::Playhead) && store_.playing() && view_.followView && !gesture_) {
        if (const auto page = pageForPlayhead(frame(), store_.playheadSec())) {
            view_.viewStart = *page;
            mirrorWindow();
        }
    }
    // The content may have shrunk under the view.
    view_.viewStart = clampViewStart(frame(), view_.viewStart);
    update();
}

void ScrubTimeline::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refreshControls();
    mirrorWindow();
}

void ScrubTimeline::openBarEditor(int bar, bool fermata) {
    const auto& downs = store_.report().grid.downbeatTimes;
    if (bar < 1 || static_cast<std::size_t>(bar) > downs.size()) return;
    barEditor_->openAt(bar, frame().xAt(downs[static_cast<std::size_t>(bar) - 1]), fermata);
}

void ScrubTimeline::openBarMenu(int bar, double windowX, double windowY) {
    if (!contextMenu_) return;
    const std::string n = std::to_string(store_.displayBar(bar));
    std::vector<CtxItem> items;
    items.push_back({"Shape bar " + n + "…", "✎", false, false, [this, bar] { openBarEditor(bar); }});
    items.push_back({"Add a fermata…", "𝄐", false, false, [this, bar] { openBarEditor(bar, true); }});
    contextMenu_->open(windowX, windowY, std::move(items));
}

void ScrubTimeline::mousePressEvent(QMouseEvent* e) {
    // The window keeps the platform's own right-click menus away: the bar menu opens on the press.
    if (e->button() == Qt::RightButton && !gesture_) {
        if (const auto bar = barNumberAt(store_, frame(), e->position().x(), e->position().y())) {
            const QPoint p = mapTo(window(), e->position().toPoint());
            openBarMenu(*bar, p.x(), p.y());
        }
        return;
    }
    if (e->button() != Qt::LeftButton || gesture_) return;
    if (const auto bar = barNumberAt(store_, frame(), e->position().x(), e->position().y())) {
        openBarEditor(*bar);
        return;
    }
    frozenMax_ = frame().maxTime;
    const bool meta = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    gesture_ = beginGesture(store_, frame(), e->position().x(), e->position().y(), meta);
    if (!gesture_) {
        frozenMax_.reset();
        return;
    }
    if (qApp) qApp->installEventFilter(this); // Escape cancels, wherever the focus is
}

void ScrubTimeline::mouseMoveEvent(QMouseEvent* e) {
    if (gesture_) {
        if (e->buttons() & Qt::LeftButton) gesture_->move(frame(), e->position().x());
        return;
    }
    if (barNumberAt(store_, frame(), e->position().x(), e->position().y())) {
        setCursor(Qt::PointingHandCursor);
        setToolTip("Shape this bar: tempo, meter, accel./rit. or a fermata");
        if (hoverBar_ != 0) {
            hoverBar_ = 0;
            update();
        }
        return;
    }
    const TimelineZone zone = zoneAt(store_, frame(), e->position().x(), e->position().y());
    const int bar = zone.kind == GestureKind::BarlineDrag ? zone.bar : 0;
    setCursor(zone.kind == GestureKind::BarlineDrag ? Qt::SizeHorCursor
              : zone.kind == GestureKind::HitDrag   ? Qt::OpenHandCursor
                                                    : Qt::ArrowCursor);
    setToolTip(zone.kind == GestureKind::BarlineDrag ? "Drag the barline onto a sync point: the stretch takes the tempo"
               : zone.kind == GestureKind::HitDrag   ? "Drag to move this sync point; click to select it"
                                                     : QString());
    if (bar != hoverBar_) {
        hoverBar_ = bar;
        update();
    }
}

void ScrubTimeline::mouseReleaseEvent(QMouseEvent* e) {
    if (!gesture_ || e->button() != Qt::LeftButton) return;
    gesture_->finish(frame(), e->position().x());
    endGesture();
}

void ScrubTimeline::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (hoverBar_ != 0) {
        hoverBar_ = 0;
        update();
    }
}

void ScrubTimeline::cancelGesture() {
    if (!gesture_) return;
    gesture_->cancel();
    endGesture();
}

void ScrubTimeline::endGesture() {
    gesture_.reset();
    frozenMax_.reset();
    if (qApp) qApp->removeEventFilter(this);
    update();
}

bool ScrubTimeline::eventFilter(QObject* watched, QEvent* e) {
    if (gesture_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        cancelGesture();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void ScrubTimeline::wheelEvent(QWheelEvent* e) {
    const QPoint pixels = e->pixelDelta().isNull() ? e->angleDelta() / 8 * 3 : e->pixelDelta();
    const bool zoomKey = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (zoomKey && pixels.y() != 0) {
        zoomAtX(e->position().x(), std::exp(0.012 * pixels.y()));
    } else if (std::abs(pixels.x()) > std::abs(pixels.y())) {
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
