/*
 * Builds the score panel and turns store changes, mouse input and mode switches into redraws,
 * seeks and timeline moves. The canvas keeps no state and passes its events to the view, which
 * holds the mode and the hovered box. Changes that affect the engraving run requestEngravings
 * first and refresh second; refresh copies the resulting state into the labels, the buttons and
 * the canvas height. In aligned mode a position on the canvas is a time, read through alignedMap;
 * in page mode it is a measure, found among pageBoxes.
 */
#include "ui/score/score_view.h"

#include "model/cue_store.h"
#include "timing-core/export_musicxml.h"
#include "ui/score/hand_staves.h"
#include "ui/score/score_engravings.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace velvane {

namespace {

// The drawing below the header; it asks the view for everything.
class ScoreCanvas : public QWidget {
  public:
    ScoreCanvas(QWidget* parent, ScoreView& view) : QWidget(parent), view_(view) {
        setAccessibleName("Score");
        // Without tracking, move events arrive only while a button is held, and page mode could
        // not highlight the box under the pointer.
        setMouseTracking(true);
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        view_.paintCanvas(p, e->rect());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) view_.canvasPressed(e->position().x(), e->position().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override { view_.canvasHovered(e->position().x(), e->position().y()); }
    // A point outside the canvas stands for "no pointer", so the hit test finds no box and the
    // highlight clears.
    void leaveEvent(QEvent*) override { view_.canvasHovered(-1, -1); }
    void wheelEvent(QWheelEvent* e) override {
        // Touchpads report pixels and are used as they are. A mouse wheel reports eighths of a
        // degree: one usual notch of 120 becomes 120 / 8 * 3 = 45 pixels.
        const QPoint pixels = e->pixelDelta().isNull() ? e->angleDelta() / 8 * 3 : e->pixelDelta();
        if (view_.canvasWheel(e->position().x(), pixels, e->modifiers()))
            e->accept();
        else
            e->ignore(); // a plain vertical scroll scrolls the panel
    }

  private:
    ScoreView& view_;
};

} // namespace

ScoreView::ScoreView(QWidget* parent, CueStore& store, std::function<EngraverLaunch()> launch)
    : QWidget(parent), store_(store) {
    setObjectName("scoreView");
    // The callback runs refresh, which uses labels, buttons and the canvas created further down,
    // so it must not fire before they exist.
    engravings_ = new ScoreEngravings(
        this, [this] { refresh(); }, std::move(launch));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 4, 0, 0);
    box->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(static_cast<int>(score::PAD), 0, static_cast<int>(score::PAD), 0);
    header->setSpacing(8);
    auto* title = new QLabel("Score", this);
    title->setFont(uiFont(10, true));
    status_ = new QLabel(this);
    status_->setObjectName("scoreStatus");
    status_->setFont(uiFont(8.5));
    status_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    // The label's text asks for no width of its own, so a long engraving error cannot force the
    // panel wider; the label takes what the header has left.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto makeSwitch = [this](const QString& text, const QString& tip, ScoreMode mode) {
        auto* b = new QPushButton(text, this);
        b->setCheckable(true);
        b->setProperty("lit", true);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::TabFocus);
        b->setFont(uiFont(8.5));
        // A click toggles a checkable button by itself, so clicking the lit one would turn it off.
        // setMode ends in refresh, which sets both buttons from mode_ again.
        connect(b, &QPushButton::clicked, this, [this, mode] { setMode(mode); });
        return b;
    };
    alignedButton_ = makeSwitch("aligned to picture",
                                "Staves stretched to the timeline, so barlines line up exactly with the picture",
                                ScoreMode::Aligned);
    pageButton_ = makeSwitch("engraved page", "The score engraved as a page, the way it prints", ScoreMode::Page);
    header->addWidget(title);
    header->addWidget(status_, 1);
    header->addWidget(alignedButton_);
    header->addWidget(pageButton_);
    box->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The canvas follows the viewport's width, while the minimum height set in refresh decides
    // when the vertical scroll bar is needed.
    scroll_->setWidgetResizable(true);
    canvas_ = new ScoreCanvas(scroll_, *this);
    scroll_->setWidget(canvas_);
    box->addWidget(scroll_, 1);
    auto note = [this](const QString& name, const QColor& colour) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setFont(uiFont(8.5));
        l->setContentsMargins(static_cast<int>(score::PAD), 0, static_cast<int>(score::PAD), 6);
        l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText == colour ? colour : colour)));
        return l;
    };
    hint_ = note("scoreHint", colours().dimText);
    hint_->setText(QString::fromUtf8(HAND_STAVES_HINT));
    pageError_ = note("scorePageError", colours().warning);
    box->addWidget(hint_);
    box->addWidget(pageError_);
    scrollAnim_ = new QVariantAnimation(this);
    scrollAnim_->setDuration(250);
    scrollAnim_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only interpolates numbers; this connection is what moves the scroll bar.
    connect(scrollAnim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });

    // Subscribing comes after the widgets are built because storeChanged uses them.
    storeToken_ = store_.subscribe([this](ChangeSet changes) { storeChanged(changes.bits); });
    refresh();
}

// The subscription captures this, so it must end with the view. The store is held by reference and
// has to outlive it.
ScoreView::~ScoreView() { store_.unsubscribe(storeToken_); }

QWidget* ScoreView::canvas() const { return canvas_; }

void ScoreView::setMode(ScoreMode mode) {
    mode_ = mode;
    // The index refers to the page boxes, so it is dropped before the next paint can use it in
    // another mode.
    hoverBox_ = -1;
    requestEngravings();
    refresh();
}

// Guards the code that dereferences the aligned engraving, in canvasHeight and paintEngravedBars.
// An engraving still held after the store's score has gone does not count, and neither does one
// without measure images; both cases fall back to the hand-drawn staves.
bool ScoreView::showsEngraving() const {
    const EngravingState& s = engravings_->state(EngraveMode::Aligned);
    return store_.scoreXml().has_value() && s.engraving.has_value() && !s.measureImages.empty();
}

QString ScoreView::statusText() const {
    if (mode_ == ScoreMode::Aligned) {
        const EngravingState& s = engravings_->state(EngraveMode::Aligned);
        // Tested before showsEngraving, so a score being engraved again reports the work in
        // progress even if an earlier result is still on screen.
        if (store_.scoreXml() && s.busy) return "engraving…";
        if (showsEngraving()) return "your engraving, bar-locked to the picture; zoom & pan move with the timeline";
        const QString plain = "every barline lines up with the timeline above; zoom & pan move both together";
        if (store_.scoreXml() && !s.error.empty())
            return plain + " · couldn't engrave your score: " + QString::fromStdString(s.error);
        return plain;
    }
    if (engravings_->state(EngraveMode::Page).busy) return "engraving…";
    return store_.scoreXml()
               ? "your score, as last synced. Every save re-engraves it"
               : "the timing skeleton: bars, meters & sync marks; sync a MusicXML score to see your own music here";
}

QString ScoreView::pageErrorText() const {
    const EngravingState& s = engravings_->state(EngraveMode::Page);
    if (mode_ != ScoreMode::Page || s.error.empty()) return {};
    return "Couldn't engrave this score: " + QString::fromStdString(s.error);
}

AlignedMap ScoreView::alignedMap() const {
    // The mapping spans the whole panel, like the timeline's, even when a scroll bar narrows the canvas.
    const TimelineWindow& w = store_.tlWindow();
    // An empty or negative span is replaced by one second, so the mapping is given a positive
    // span.
    return {w.start, w.span > 0 ? w.span : 1, static_cast<double>(width())};
}

int ScoreView::pageWidth() const { return std::max(200, width() - 2 * static_cast<int>(score::PAD)); }

int ScoreView::canvasHeight() const {
    if (mode_ == ScoreMode::Page) {
        const EngravingState& s = engravings_->state(EngraveMode::Page);
        // The page images start 8 pixels down, so the extra 24 leave 16 below them: an engraving
        // 500.3 high gives 501 + 24 = 525. Until there is one, the canvas keeps a plain 120.
        return s.engraving ? static_cast<int>(std::ceil(s.engraving->height)) + 24 : 120;
    }
    if (showsEngraving())
        return static_cast<int>(
            std::ceil(engravedPanelHeight(engravings_->state(EngraveMode::Aligned).engraving->height)));
    return static_cast<int>(std::ceil(handStavesHeight(store_)));
}

void ScoreView::requestEngravings() {
    // Engraving starts on first use: only while the view is shown, and only for the mode on screen.
    if (!isVisible()) return;
    if (mode_ == ScoreMode::Aligned) {
        // An absent score is passed as an empty string. The width is 0 because this engraving does
        // not depend on the panel's width, which is why resizeEvent asks again only in page mode.
        engravings_->want(EngraveMode::Aligned, store_.scoreXml().value_or(std::string()), 0);
    } else {
        // With no score in the store, the page is engraved from MusicXML exported from the cue and
        // its report, so edits to those change the source too.
        const std::string source =
            store_.scoreXml() ? *store_.scoreXml() : exportMusicXml(store_.cue(), store_.report());
        engravings_->want(EngraveMode::Page, source, pageWidth());
    }
}

void ScoreView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Requests made while the view was hidden returned early, so the current source and mode are
    // asked for again here.
    requestEngravings();
    refresh();
}

void ScoreView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (mode_ == ScoreMode::Page) requestEngravings();
}

// View and project changes may alter the source or the layout, so they request and refresh. A
// playhead move alone skips both and only repaints, plus the scrolling that follows playback on
// the page.
void ScoreView::storeChanged(unsigned bits) {
    const ChangeSet changes{bits};
    if (changes.has(ChangeGroup::View) || changes.has(ChangeGroup::Project)) {
        requestEngravings();
        refresh();
    }
    if (changes.has(ChangeGroup::Playhead) && mode_ == ScoreMode::Page && store_.playing()) keepPlayingMeasureInView();
    if (isVisible()) canvas_->update();
}

void ScoreView::refresh() {
    alignedButton_->setChecked(mode_ == ScoreMode::Aligned);
    pageButton_->setChecked(mode_ == ScoreMode::Page);
    status_->setText(statusText());
    canvas_->setMinimumHeight(canvasHeight());
    // The hint belongs to the hand-drawn staves, so it shows only when they are what aligned mode
    // draws and they have nothing on them.
    hint_->setVisible(mode_ == ScoreMode::Aligned && !showsEngraving() && handStavesEmpty(store_));
    const QString error = pageErrorText();
    pageError_->setText(error);
    pageError_->setVisible(!error.isEmpty());
    canvas_->update();
}

// The exposed rectangle limits only the background fill; the mode's painter draws its content in
// full and relies on the paint event's clipping.
void ScoreView::paintCanvas(QPainter& p, const QRect& exposed) {
    p.fillRect(exposed, colours().panel);
    if (mode_ == ScoreMode::Aligned)
        paintAligned(p);
    else
        paintPage(p);
}

void ScoreView::canvasPressed(double x, double y) {
    if (mode_ == ScoreMode::Aligned) {
        // Only x matters here: a click at any height goes to the time under it, after the store's
        // snapping.
        store_.seek(store_.snapTime(alignedMap().timeAtX(x)));
        store_.markScrub();
        return;
    }
    for (const PageBox& b : pageBoxes())
        if (b.rect.contains(x, y)) {
            // A bar whose time is negative sends the playhead to 0.
            store_.seek(std::max(0.0, store_.timeAtBar(b.bar)));
            store_.markScrub();
            return;
        }
}

void ScoreView::canvasHovered(double x, double y) {
    if (mode_ != ScoreMode::Page) return;
    int hover = -1;
    const std::vector<PageBox> boxes = pageBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].rect.contains(x, y)) hover = static_cast<int>(i);
    // Moves within the same box stop here, so the tooltip, cursor and repaint are touched only
    // when the box changes. paintPage compares the same index, so it relies on pageBoxes keeping
    // its order.
    if (hover == hoverBox_) return;
    hoverBox_ = hover;
    canvas_->setToolTip(hover < 0 ? QString()
                                  : QString("bar %1: click to send the playhead here")
                                        .arg(store_.displayBar(boxes[static_cast<std::size_t>(hover)].bar)));
    canvas_->setCursor(hover < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
    canvas_->update();
}

// Returns whether the scroll was used. On false the canvas ignores the event and the scroll area
// gets it, as in page mode or when no timeline navigation is set.
bool ScoreView::canvasWheel(double x, QPoint pixels, Qt::KeyboardModifiers mods) {
    if (mode_ != ScoreMode::Aligned || !store_.tlNav()) return false;
    const TimelineNav& nav = *store_.tlNav();
    // The same rules as scrolling over the timeline itself.
    const bool zoomKey = (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (zoomKey && pixels.y() != 0) {
        // The exponential makes equal scrolls up and down cancel: 45 pixels give a factor of
        // exp(0.54), about 1.72, and -45 gives its inverse.
        nav.zoomAt(x, std::exp(0.012 * pixels.y()));
    } else if (std::abs(pixels.x()) > std::abs(pixels.y())) {
        nav.panBy(-pixels.x());
    } else if ((mods & Qt::ShiftModifier) && pixels.y() != 0) {
        nav.panBy(-pixels.y());
    } else {
        return false;
    }
    return true;
}

void ScoreView::keepPlayingMeasureInView() {
    const int bar = store_.playheadPos().bar;
    for (const PageBox& b : pageBoxes()) {
        if (b.bar != bar) continue;
        QScrollBar* sb = scroll_->verticalScrollBar();
        const double top = sb->value();
        const double h = scroll_->viewport()->height();
        // Box and scroll value share canvas coordinates, so they compare directly. A measure clear
        // of both edges by 20 pixels leaves the scroll position alone.
        const bool nearEdge = b.rect.top() < top + 20 || b.rect.bottom() > top + h - 20;
        if (!nearEdge) return;
        // Puts the measure's top a quarter of the way down: with a viewport 400 high and a top at
        // 1000, the target is 900, then limited to the scroll bar's range.
        const int target = std::clamp(static_cast<int>(b.rect.top() - h / 4), sb->minimum(), sb->maximum());
        // Playhead changes keep arriving during the 250 ms scroll; restarting for the same target
        // would begin the easing again each time.
        if (scrollAnim_->state() == QAbstractAnimation::Running && scrollAnim_->endValue().toInt() == target) return;
        scrollAnim_->stop();
        scrollAnim_->setStartValue(sb->value());
        scrollAnim_->setEndValue(target);
        scrollAnim_->start();
        return;
    }
}

} // namespace velvane
