/*
 * Floats panels and notices over a canvas widget and wraps rows of controls to the width they get.
 * A backdrop covers the whole canvas; a dimming one pictures the canvas before it shows, then
 * paints that blurred picture under a dark tint, while its panel is placed through the shared
 * viewport helper. The toast sizes itself from its text and the canvas, so the text must be set
 * before it is positioned. The flow layout measures and places with one routine, so the height it
 * reports matches the rows it builds.
 */
#include "ui/layers.h"

#include "ui/theme.h"
#include "ui/viewport.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace velvane {

// The panel is a child of the layer, so Qt deletes it with the layer. Its style is tied to the
// object name, which keeps the border and background off the widgets placed inside.
BackdropLayer::BackdropLayer(QWidget* canvas, bool dim, std::function<void()> onBackdropClick)
    : QWidget(canvas), dim_(dim), onBackdropClick_(std::move(onBackdropClick)), panel_(new QFrame(this)) {
    const Palette& pal = colours();
    panel_->setObjectName("layerPanel");
    panel_->setStyleSheet(QString("#layerPanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(cssColor(pal.panel), cssColor(pal.line)));
    hide();
}

void BackdropLayer::showLayer() {
    // The picture is taken before the layer shows, or the layer would appear in its own backdrop.
    if (dim_) captureBackdrop();
    QWidget::show();
}

// What lies under an overlay is pictured once as it opens, blurred, and painted under the dimming: the
// views behind stay recognisable without competing with the overlay's text.
void BackdropLayer::captureBackdrop() {
    QWidget* canvas = parentWidget();
    const bool wasVisible = isVisible();
    if (wasVisible) setVisible(false); // reopening (the window resized): picture only what lies under it
    const QImage under = canvas->grab().toImage();
    if (wasVisible) setVisible(true);
    if (under.isNull()) {
        // Drops the picture from an earlier opening, so paintEvent paints the tint alone and not a
        // stale view.
        blurred_ = {};
        return;
    }
    // Shrinking to an eighth and growing back with smooth filtering twice is a cheap, soft blur.
    constexpr int FACTOR = 8;
    QImage img = under;
    for (int pass = 0; pass < 2; ++pass) {
        // A 1600 x 900 canvas shrinks to 200 x 112 and grows back, twice. The floor of 1 keeps a
        // side under 8 pixels from becoming an empty image.
        const QImage small = img.scaled(std::max(1, img.width() / FACTOR), std::max(1, img.height() / FACTOR),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        img = small.scaled(under.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    blurred_ = QPixmap::fromImage(img);
}

void BackdropLayer::openAt(QPointF logicalTopLeft, double scale) {
    setGeometry(parentWidget()->rect());
    showLayer();
    raise();
    placeInViewport(*panel_, logicalTopLeft, scale);
}

void BackdropLayer::openCentred(double scale) {
    // The layer takes the canvas's size first, because recentre works from the layer's own width
    // and height.
    setGeometry(parentWidget()->rect());
    showLayer();
    raise();
    recentre(scale);
}

void BackdropLayer::recentre(double scale) {
    panel_->adjustSize();
    // A panel taller than the layer would get a negative top: 600 high with a 700 panel gives -50,
    // held at 0 so that its upper edge stays in view.
    const QPointF topLeft((width() - panel_->width()) / 2.0, std::max(0.0, (height() - panel_->height()) / 2.0));
    placeInViewport(*panel_, topLeft, scale);
}

void BackdropLayer::mousePressEvent(QMouseEvent* e) {
    // Accepting the press keeps it from travelling on to the canvas. The layer does not hide
    // itself; closing is left to the callback, which may be empty.
    e->accept();
    if (onBackdropClick_) onBackdropClick_();
}

void BackdropLayer::paintEvent(QPaintEvent*) {
    if (!dim_) return;
    QPainter p(this);
    // Drawn to the current rect, so the picture stretches if the layer's size has changed since
    // the capture.
    if (!blurred_.isNull()) p.drawPixmap(rect(), blurred_);
    p.fillRect(rect(), QColor(5, 6, 9, 170));
}

PlaceholderView::PlaceholderView(const QString& title, const QString& note, QWidget* parent) : QFrame(parent) {
    const Palette& pal = colours();
    setObjectName("placeholder");
    setStyleSheet(QString("#placeholder { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(cssColor(pal.panel), cssColor(pal.line)));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 10, 14, 10);
    auto* heading = new QLabel(title, this);
    heading->setFont(uiFont(11, true));
    heading->setStyleSheet(QString("color: %1;").arg(cssColor(pal.text)));
    auto* body = new QLabel(note, this);
    body->setWordWrap(true);
    body->setStyleSheet(QString("color: %1;").arg(cssColor(pal.dimText)));
    box->addWidget(heading);
    box->addWidget(body);
    // The stretch takes the spare height, which keeps both labels at the top.
    box->addStretch(1);
    setAccessibleName(title);
}

Toast::Toast(QWidget* canvas) : QLabel(canvas) {
    const Palette& pal = colours();
    setStyleSheet(QString("background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 8px 14px;")
                      .arg(cssColor(pal.panel), cssColor(pal.text), cssColor(pal.accent)));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Connected once; the handler reads onShow_ at the time of the click, so it runs the callback
    // of the latest notice.
    connect(this, &QLabel::linkActivated, this, [this](const QString&) {
        if (onShow_) onShow_();
    });
    hide();
}

void Toast::showText(const QString& text, std::function<void()> onShow) {
    plain_ = text;
    if (text.isEmpty()) {
        hide();
        return;
    }
    static const QString SHOW = QStringLiteral("(show)");
    onShow_ = std::move(onShow);
    // Both a callback and the closing "(show)" are needed; with either one absent the text is
    // shown as it stands.
    const bool link = onShow_ && text.endsWith(SHOW);
    // Only a notice with something to open takes the pointer; the others let clicks through to the window.
    setAttribute(Qt::WA_TransparentForMouseEvents, !link);
    if (link) {
        const QString accent = cssColor(colours().brightAccent);
        setTextFormat(Qt::RichText);
        // The message is escaped because it now sits in rich text, where a "<" in a file name
        // would otherwise be read as markup.
        setText(text.left(text.size() - SHOW.size()).toHtmlEscaped() +
                QString("(<a href=\"show\" style=\"color: %1;\">show</a>)").arg(accent));
    } else {
        // Set explicitly, since an earlier notice may have left the label in rich text.
        setTextFormat(Qt::PlainText);
        setText(text);
    }
    reposition();
    show();
    raise();
}

void Toast::reposition() {
    QWidget* canvas = parentWidget();
    // Leaves 16 pixels on each side of a narrow canvas: 600 wide allows 568, while 1000 wide is
    // held to 820.
    const int maxW = std::min(820, canvas->width() - 32);
    setMaximumWidth(maxW);
    // A wrapping label guesses a narrow width; a notice takes one line when the window has room for it.
    setWordWrap(false);
    const int oneLine = sizeHint().width();
    setWordWrap(true);
    const int w = std::min(maxW, oneLine);
    resize(w, heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height());
    move((canvas->width() - width()) / 2, canvas->height() - height() - 36);
}

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

// The layout owns its items, though not the widgets they wrap. An item handed out by takeAt has
// left the list and belongs to the caller.
FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

// Qt walks a layout by index until it gets null, so an index out of range must return null.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

// Items can wrap, so the minimum is the widest and the tallest single item plus margins, not their
// sum.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// With testOnly it only measures and moves nothing. For example, with no margins, width 100,
// spacing 6 and three items 40 wide, the first two start at 0 and 46; the third would end at 132,
// so it opens a new row at 0.
int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // Rows are filled first, then each item is centred vertically in its row.
    std::vector<std::pair<QLayoutItem*, QPoint>> placed;
    // A row's height is known only once the row is full, so each placed item remembers its row's
    // index for the centring pass.
    std::vector<int> rowOf;
    std::vector<int> rowHeights;
    for (QLayoutItem* item : items_) {
        // Items such as hidden widgets take neither room nor spacing.
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // QRect's right() is x + width - 1, hence the + 1. The rowHeight test lets an item wider
        // than the area stay first in its row, without an empty row above it.
        if (x + hint.width() > area.right() + 1 && rowHeight > 0) {
            rowHeights.push_back(rowHeight);
            x = area.x();
            y += rowHeight + spacing_;
            rowHeight = 0;
        }
        placed.emplace_back(item, QPoint(x, y));
        rowOf.push_back(static_cast<int>(rowHeights.size()));
        x += hint.width() + spacing_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // The last row is never closed by a wrap, so its height is added here; the centring pass would
    // otherwise index past the end.
    rowHeights.push_back(rowHeight);
    if (!testOnly) {
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const QSize hint = placed[i].first->sizeHint();
            const int rh = rowHeights[static_cast<std::size_t>(rowOf[i])];
            placed[i].first->setGeometry(QRect(placed[i].second + QPoint(0, (rh - hint.height()) / 2), hint));
        }
    }
    // The height used, including both margins: rows 20 and 30 high with spacing 6 and no margins
    // give 56.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace velvane
