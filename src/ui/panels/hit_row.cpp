/*
 * Shows and edits one sync point of the hit list. setModel fills the widget from a row model;
 * clicks, keys and fields then send changes out under that model's id, either straight to the
 * store or through the list for clicks, jumps, removals and the menu. The connections are made
 * once and read the id when they fire, so the same row can be re-filled for another hit. setModel
 * has to run before input means anything, because until then there is no id to act on.
 */
#include "ui/panels/hit_row.h"

#include "model/cue_store.h"
#include "ui/panels/hit_list.h"
#include "ui/theme.h"
#include "ui/timecode_input.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace velvane {

namespace {

// Setting a style sheet re-polishes the widget and its children even when nothing changed, and rows are
// re-filled on every edit and every scroll; so a row's looks are painted, not styled.
QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Compares first, so re-filling a row whose colour is unchanged doesn't set a palette again.
void setTextColour(QWidget* w, const QColor& c) {
    if (w->palette().color(QPalette::WindowText) == c) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

} // namespace

GlyphButton::GlyphButton(QWidget* parent, const QString& glyph, int width) : QAbstractButton(parent) {
    setText(glyph);
    setFixedWidth(width);
    setFocusPolicy(Qt::NoFocus); // the row's keys and menu reach them; Tab moves between rows
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which paintEvent needs to
    // switch to the hover colour.
    setAttribute(Qt::WA_Hover);
    setFont(uiFont(10));
}

// Runs on each re-fill of the row, so an unchanged look returns without a repaint. A wash with
// zero alpha draws no box, and an invalid hover colour leaves the glyph as it is under the mouse.
void GlyphButton::setLook(const QColor& colour, const QColor& wash, const QColor& hover) {
    if (colour == colour_ && wash == wash_ && hover == hover_) return;
    colour_ = colour;
    wash_ = wash;
    hover_ = hover;
    update();
}

// Of the 6 extra pixels, paintEvent leaves 2 clear above the wash and 2 below it.
QSize GlyphButton::sizeHint() const { return {width(), fontMetrics().height() + 6}; }

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 2, -1, -2);
    if (wash_.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(wash_);
        p.drawRoundedRect(box, 4, 4);
    }
    p.setPen(underMouse() && hover_.isValid() ? hover_ : colour_);
    p.drawText(box, Qt::AlignCenter, text());
}

namespace {} // namespace

// Widths are measured from the fonts the cells use, and each row takes them from here, so the
// columns line up down the list. Eleven monospaced characters hold a timecode such as 01:02:03:04.
HitColumns hitColumns() {
    const QFontMetrics mono(monoFont(9.5));
    const QFontMetrics text(uiFont(9.5));
    HitColumns c;
    c.time = mono.horizontalAdvance(QString(11, '0')) + 24; // the field's frame and the warning sign
    c.target = text.horizontalAdvance(QString(12, '0'));
    c.landing = text.horizontalAdvance(QString(14, '0'));
    return c;
}

HitRow::HitRow(QWidget* parent, HitList& list, CueStore& store) : QFrame(parent), list_(list), store_(store) {
    setObjectName("hitRow");
    setFocusPolicy(Qt::StrongFocus);
    setToolTip("Click to select · double-click to jump the playhead here");
    const HitColumns cols = hitColumns();
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(6, 2, 4, 2);
    box->setSpacing(4);

    star_ = new GlyphButton(this, "☆", cols.star);
    connect(star_, &QPushButton::clicked, this, [this] { store_.toggleImportant(model_.id); });

    auto* timeCell = new QWidget(this);
    timeCell->setFixedWidth(cols.time);
    auto* timeBox = new QHBoxLayout(timeCell);
    timeBox->setContentsMargins(0, 0, 0, 0);
    timeBox->setSpacing(2);
    time_ = new TimecodeInput(
        timeCell, [this](const Timecode& tc) { store_.setHitTC(model_.id, tc); }, "Sync point timecode", true);
    warn_ = new QLabel("⚠", timeCell);
    warn_->setToolTip("Invalid for current rate");
    setTextColour(warn_, colours().warning);
    timeBox->addWidget(time_);
    timeBox->addWidget(warn_);
    timeBox->addStretch();

    label_ = new QLineEdit(this);
    label_->setFrame(false);
    label_->setStyleSheet(QString("QLineEdit { border: none; border-bottom: 1px solid transparent; background: "
                                  "transparent; padding: 1px 2px; } QLineEdit:focus { border-bottom-color: %1; }")
                              .arg(cssColor(colours().accent)));
    label_->setPlaceholderText("name it…");
    label_->setAccessibleName("Sync point label");
    label_->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so setModel can fill the field
    // without writing the name back to the store.
    connect(label_, &QLineEdit::textEdited, this,
            [this](const QString& text) { store_.setHitLabel(model_.id, text.toStdString()); });

    landsOn_ = new QLabel(this);
    landsOn_->setFont(uiFont(9.5));
    landsOn_->setFixedWidth(cols.target);
    closeness_ = new QLabel(this);
    closeness_->setFont(uiFont(9.5));
    closeness_->setFixedWidth(cols.landing);

    pin_ = new GlyphButton(this, "⌖", cols.pin);
    connect(pin_, &QPushButton::clicked, this, [this] { store_.togglePin(model_.id); });
    delete_ = new GlyphButton(this, "✕", cols.remove);
    delete_->setToolTip("Delete sync point");
    // Set once here, since setModel leaves this button alone.
    delete_->setLook(colours().dimText, Qt::transparent, colours().warning);
    connect(delete_, &QPushButton::clicked, this, [this] { list_.remove(model_.id, false); });

    // The name is the only cell that stretches; the others have fixed widths, so a long name can't
    // push the landing columns out of line.
    box->addWidget(star_);
    box->addWidget(timeCell);
    box->addWidget(label_, 1);
    box->addWidget(landsOn_);
    box->addWidget(closeness_);
    box->addWidget(pin_);
    box->addWidget(delete_);
}

// Replaces the model first, so whatever fires afterwards acts on the new hit. Everything shown
// must be set again here, as the row may have held a different hit before.
void HitRow::setModel(const HitRowModel& model, RateKey rate, bool selected, bool multi) {
    model_ = model;
    const Palette& c = colours();
    star_->setText(model.important ? "★" : "☆");
    star_->setToolTip(model.important ? "Starred: it must land" : "Star it: it must land");
    star_->setLook(model.important ? c.accent : c.dimText);
    time_->setValue(model.tc, rate);
    warn_->setVisible(model.tcInvalid);
    // The name being typed stays as typed: the store already has it, and resetting the text would move
    // the cursor under the composer's fingers.
    if (!label_->hasFocus() && label_->text().toStdString() != model.label)
        label_->setText(QString::fromStdString(model.label));
    landsOn_->setText(QString::fromStdString(model.landsOn));
    closeness_->setText(QString::fromStdString(model.closeness));
    const bool good = model.closenessClass == "is-zero" || model.closenessClass == "is-good";
    // An empty class means there is no report, so the dash is dimmed; a class other than the two
    // good ones gets the warning colour.
    setTextColour(closeness_, model.closenessClass.empty() ? c.dimText : good ? c.good : c.warning);
    pin_->setToolTip(model.pinned ? QString("Pinned to bar %1, so suggestions must land it there. Click to unpin.")
                                        .arg(model.pinBar.value_or(1))
                                  : QString("Pin this sync point to its bar, so suggestions must land it there"));
    pin_->setLook(model.pinned ? c.brightAccent : c.dimText,
                  model.pinned ? alpha(c.brightAccent, 0.22) : QColor(Qt::transparent));

    // Multi wins over selected. The suffix gives "multi-warn", "selected-warn" or plain "-warn";
    // paintEvent tests only how the text starts, so a warning never hides the selection.
    look_ = multi ? "multi" : selected ? "selected" : "";
    if (model.outsideTolerance) look_ += "-warn";
    update();
}

// The selection wash takes the place of the out-of-tolerance one, so a selected row shows its miss
// only through the closeness text. The bar at the left edge tells the two selections apart: 4
// pixels for multi, 2 for single.
void HitRow::paintEvent(QPaintEvent*) {
    const Palette& c = colours();
    QPainter p(this);
    const bool multi = look_.startsWith("multi");
    const bool selected = look_.startsWith("selected");
    if (multi || selected)
        p.fillRect(rect(), alpha(c.accent, 0.14));
    else if (model_.outsideTolerance)
        p.fillRect(rect(), alpha(c.brightAccent, 0.06));
    if (multi) p.fillRect(QRect(0, 0, 4, height()), c.brightAccent);
    if (selected) p.fillRect(QRect(0, 0, 2, height()), c.accent);
    if (hasFocus()) {
        p.setPen(QPen(c.dimText, 1, Qt::DotLine));
        // The half-pixel inset centres the one-pixel line on the outermost pixels, so the widget's
        // edge doesn't clip it.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void HitRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) list_.clickRow(model_.id, (e->modifiers() & Qt::ControlModifier) != 0);
    QFrame::mousePressEvent(e);
}

// Qt delivers an ordinary press before the double-click, so clickRow has already run for this row
// when the jump happens.
void HitRow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) list_.jumpTo(model_.id);
}

// A menu asked for from the keyboard has no pointer position to use, so it opens at the row's
// bottom edge a third of the way along: x = 100 in a row 300 wide. The list expects window
// coordinates, hence the mapping.
void HitRow::contextMenuEvent(QContextMenuEvent* e) {
    const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->pos() : QPoint(width() / 3, height());
    list_.openRowMenu(model_.id, mapTo(window(), at));
}

// Delete and Backspace take the same path as the ✕ button. Other keys go to the base class, which
// leaves them unaccepted so that the widgets around the row can handle them.
void HitRow::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        store_.selectHit(model_.id);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        list_.remove(model_.id, false);
        return;
    default:
        QFrame::keyPressEvent(e);
    }
}

// Each keystroke writes the label to the store, so history has to begin on focus, ahead of the
// first one. The event is then passed on and the field still receives its focus.
bool HitRow::eventFilter(QObject* watched, QEvent* e) {
    // Renaming is one undo step however many keys it takes.
    if (watched == label_ && e->type() == QEvent::FocusIn) store_.beginHistory();
    return QFrame::eventFilter(watched, e);
}

} // namespace velvane
