/*
 * Keeps a line edit in one of two states, told apart by editing_: showing the last accepted
 * timecode, or holding a draft. Gaining focus starts the draft, and Enter or losing focus sends it
 * through commit, which parses it at rate_ and reports only a valid value to the callback. Escape
 * drops it.
 */
#include "ui/timecode_input.h"

#include "ui/theme.h"

#include <QKeyEvent>
#include <QStyle>

namespace velvane {

TimecodeInput::TimecodeInput(QWidget* parent, std::function<void(const Timecode&)> onchange, QString label,
                             bool compact)
    : QLineEdit(parent), onchange_(std::move(onchange)), label_(std::move(label)) {
    setAccessibleName(label_);
    setToolTip(label_);
    setFont(monoFont(compact ? 9.5 : 11));
    setFixedWidth(compact ? 104 : 132);
    showModel();
}

void TimecodeInput::setValue(const Timecode& value, RateKey rate) {
    value_ = value;
    rate_ = rate;
    // A draft on screen is left alone, but value_ and rate_ are already new, so it will be parsed
    // at the new rate.
    if (!editing_) showModel();
}

void TimecodeInput::showModel() { setText(QString::fromStdString(formatTC(value_, rate_))); }

void TimecodeInput::setError(const QString& reason) {
    error_ = reason;
    setToolTip(reason.isEmpty() ? label_ : reason);
    setProperty("warn", !reason.isEmpty());
    // Qt does not re-evaluate style rules when a dynamic property changes, so re-polishing makes
    // the look follow "warn".
    style()->unpolish(this);
    style()->polish(this);
}

void TimecodeInput::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (!editing_) {
        editing_ = true;
        setError({});
        showModel();
        selectAll();
    }
}

bool TimecodeInput::commit() {
    const TCParse parsed = parseAndValidateTC(text().toStdString(), rate_);
    if (!parsed.tc) {
        setError(QString::fromStdString(parsed.reason));
        return false;
    }
    setError({});
    // Cleared before the callback, so a setValue made from inside it can redraw the text.
    editing_ = false;
    value_ = *parsed.tc;
    showModel();
    if (onchange_) onchange_(*parsed.tc);
    return true;
}

void TimecodeInput::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (commit()) clearFocus();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Abandons the draft and is not passed on, so it never closes the dialog around the field.
        editing_ = false;
        setError({});
        showModel();
        clearFocus();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TimecodeInput::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (!editing_) return;
    // The field can no longer stay in edit: a draft that does not commit is dropped.
    if (!commit()) {
        editing_ = false;
        setError({});
        showModel();
    }
}

} // namespace velvane
