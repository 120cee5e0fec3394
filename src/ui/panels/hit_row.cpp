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
#include <QPushButton>

namespace velvane {

namespace {

QPushButton* glyphButton(QWidget* parent, int width) {
    auto* b = new QPushButton(parent);
    b->setFlat(true);
    b->setFixedWidth(width);
    b->setFocusPolicy(Qt::NoFocus); // the row's keys and menu reach them; Tab moves between rows
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Bare glyphs: no frame or padding of a button, which would leave no room for the glyph in a 22-pixel column.
QString glyphCss(const QColor& colour, const QString& extra = {}) {
    return QString("QPushButton { border: none; padding: 0; background: transparent; color: %1; font-size: 13px; %2 }")
        .arg(cssColor(colour), extra);
}

QString washCss(const QColor& c, double alpha) {
    return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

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

    star_ = glyphButton(this, cols.star);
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
    warn_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().warning)));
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
    connect(label_, &QLineEdit::textEdited, this,
            [this](const QString& text) { store_.setHitLabel(model_.id, text.toStdString()); });

    landsOn_ = new QLabel(this);
    landsOn_->setFont(uiFont(9.5));
    landsOn_->setFixedWidth(cols.target);
    closeness_ = new QLabel(this);
    closeness_->setFont(uiFont(9.5));
    closeness_->setFixedWidth(cols.landing);

    pin_ = glyphButton(this, cols.pin);
    pin_->setText("⌖");
    connect(pin_, &QPushButton::clicked, this, [this] { store_.togglePin(model_.id); });
    delete_ = glyphButton(this, cols.remove);
    delete_->setText("✕");
    delete_->setToolTip("Delete sync point");
    delete_->setStyleSheet(glyphCss(colours().dimText) +
                           QString(" QPushButton:hover { color: %1; }").arg(cssColor(colours().warning)));
    connect(delete_, &QPushButton::clicked, this, [this] { list_.remove(model_.id, false); });

    box->addWidget(star_);
    box->addWidget(timeCell);
    box->addWidget(label_, 1);
    box->addWidget(landsOn_);
    box->addWidget(closeness_);
    box->addWidget(pin_);
    box->addWidget(delete_);
}

void HitRow::setModel(const HitRowModel& model, RateKey rate, bool selected, bool multi) {
    model_ = model;
    const Palette& c = colours();
    star_->setText(model.important ? "★" : "☆");
    star_->setToolTip(model.important ? "Starred: it must land" : "Star it: it must land");
    star_->setStyleSheet(glyphCss(model.important ? c.accent : c.dimText));
    time_->setValue(model.tc, rate);
    warn_->setVisible(model.tcInvalid);
    // The name being typed stays as typed: the store already has it, and resetting the text would move
    // the cursor under the composer's fingers.
    if (!label_->hasFocus() && label_->text().toStdString() != model.label)
        label_->setText(QString::fromStdString(model.label));
    landsOn_->setText(QString::fromStdString(model.landsOn));
    closeness_->setText(QString::fromStdString(model.closeness));
    const bool good = model.closenessClass == "is-zero" || model.closenessClass == "is-good";
    closeness_->setStyleSheet(model.closenessClass.empty()
                                  ? QString("color: %1;").arg(cssColor(c.dimText))
                                  : QString("color: %1;").arg(cssColor(good ? c.good : c.warning)));
    pin_->setToolTip(model.pinned ? QString("Pinned to bar %1, so suggestions must land it there. Click to unpin.")
                                        .arg(model.pinBar.value_or(1))
                                  : QString("Pin this sync point to its bar, so suggestions must land it there"));
    pin_->setStyleSheet(
        model.pinned ? glyphCss(c.brightAccent,
                                QString("background: %1; border-radius: 4px;").arg(washCss(c.brightAccent, 0.22)))
                     : glyphCss(c.dimText));

    look_ = multi ? "multi" : selected ? "selected" : "";
    if (model.outsideTolerance) look_ += "-warn";
    QString css;
    if (multi)
        css = QString("#hitRow { background: %1; border-left: 4px solid %2; }")
                  .arg(washCss(c.accent, 0.14), cssColor(c.brightAccent));
    else if (selected)
        css = QString("#hitRow { background: %1; border-left: 2px solid %2; }")
                  .arg(washCss(c.accent, 0.14), cssColor(c.accent));
    else if (model.outsideTolerance)
        css = QString("#hitRow { background: %1; border-left: 2px solid transparent; }")
                  .arg(washCss(c.brightAccent, 0.06));
    else
        css = "#hitRow { background: transparent; border-left: 2px solid transparent; }";
    css += QString(" #hitRow:focus { outline: none; border-top: 1px dotted %1; border-bottom: 1px dotted %1; }")
               .arg(cssColor(c.dimText));
    if (css != styleSheet()) setStyleSheet(css);
}

void HitRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) list_.clickRow(model_.id, (e->modifiers() & Qt::ControlModifier) != 0);
    QFrame::mousePressEvent(e);
}

void HitRow::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) list_.jumpTo(model_.id);
}

void HitRow::contextMenuEvent(QContextMenuEvent* e) {
    const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->pos() : QPoint(width() / 3, height());
    list_.openRowMenu(model_.id, mapTo(window(), at));
}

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

bool HitRow::eventFilter(QObject* watched, QEvent* e) {
    // Renaming is one undo step however many keys it takes.
    if (watched == label_ && e->type() == QEvent::FocusIn) store_.beginHistory();
    return QFrame::eventFilter(watched, e);
}

} // namespace velvane
