/*
 * Builds the row of controls once and afterwards repaints it from the store. The constructor fills
 * a flow layout from left to right, so the order of the calls is the order on screen, and it
 * connects no clicks: whoever owns the toolbar reaches the buttons through the struct it hands
 * out. Refresh then pulls the file name, unsaved state, undo state and watched score from the
 * store, and must be called again whenever one of them changes.
 */
#include "app/toolbar.h"

#include "model/cue_store.h"
#include "ui/format.h"
#include "ui/layers.h"
#include "ui/shell_rules.h"
#include "ui/theme.h"
#include "ui/watch_indicator.h"

#include <QLabel>
#include <QPushButton>

namespace velvane {

namespace {

// Refusing focus means a click here leaves the keyboard with whatever widget had it. The parent
// owns the button.
QPushButton* button(QWidget* parent, FlowLayout* flow, const QString& text, const QString& title) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(title);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    flow->addWidget(b);
    return b;
}

void divider(QWidget* parent, FlowLayout* flow) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 22);
    line->setStyleSheet(QString("background: %1;").arg(cssColor(colours().line)));
    flow->addWidget(line);
}

} // namespace

Toolbar::Toolbar(QWidget* parent, bool reduceMotion) : QWidget(parent) {
    const Palette& pal = colours();
    setObjectName("toolbar");
    // A QWidget subclass needs this attribute before it paints a style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    // The #toolbar selector keeps the border and background on the band itself; a bare rule would
    // cascade to the buttons and labels.
    setStyleSheet(QString("#toolbar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(cssColor(pal.panel), cssColor(pal.line)));
    auto* flow = new FlowLayout(this, 6);
    flow->setContentsMargins(10, 6, 10, 6);

    auto* brand = new QLabel(this);
    brand->setTextFormat(Qt::RichText);
    brand->setText(QString("<span style='color:%1; font-size:20px;'>𝄐</span>&nbsp;<span style='color:%2; "
                           "font-weight:bold; letter-spacing:3px;'>VELVANE</span>")
                       .arg(cssColor(pal.brightAccent), cssColor(pal.text)));
    flow->addWidget(brand);
    fileName_ = new QLabel(this);
    fileName_->setFont(uiFont(10));
    fileName_->setMinimumWidth(90);
    flow->addWidget(fileName_);

    const QString mod = QString::fromUtf8(MOD_KEY);
    const QString shift = QString::fromUtf8(SHIFT_KEY);
    b_.shortcuts = button(this, flow, "?", "Keyboard shortcuts (?)");
    b_.undo = button(this, flow, "↶", "Undo (⌘Z)");
    b_.redo = button(this, flow, "↷", "Redo");
    divider(this, flow);
    b_.newProject = button(this, flow, "New", "");
    b_.open = button(this, flow, "Open", "");
    // Both places marked %1 receive the modifier key, so one argument serves the save and the
    // save-as shortcut.
    b_.save = button(this, flow, "Save", QString("Save (%1S) saves in place; %1%2S to save as…").arg(mod, shift));
    divider(this, flow);
    b_.watched = new WatchIndicator(this, reduceMotion);
    // Hidden until refresh finds a watched score; from then on this indicator and the Score button
    // take turns in neighbouring slots.
    b_.watched->hide();
    flow->addWidget(b_.watched);
    b_.score = button(this, flow, "♬ Score ▾", "Connect your score: read it once, or keep it in sync");
    b_.recut = button(this, flow, "✂ Recut…",
                      "The picture changed. Shift sync points after an edit point, or match editorial's new marker "
                      "list");
    divider(this, flow);
    b_.display = button(this, flow, "aA", "Display: app size & readout options");
    b_.compact = button(this, flow, "◫ compact", "");
    b_.compact->setCheckable(true);
    b_.exportMenu = button(this, flow, "Export ▾", "");
    b_.exportMenu->setProperty("primary", true);
}

void Toolbar::refresh(const CueStore& store, bool compact) {
    const Palette& pal = colours();
    fileName_->setText(QString::fromStdString(toolbarFileName(store.fileName(), store.dirty())));
    fileName_->setStyleSheet(QString("color: %1;").arg(cssColor(store.dirty() ? pal.accent : pal.dimText)));
    fileName_->setToolTip(QString::fromStdString(store.fileName().value_or("not saved yet")));
    b_.undo->setEnabled(store.canUndo());
    b_.redo->setEnabled(store.canRedo());
    const bool watching = store.watching().has_value();
    // The name is read inside the check because an empty optional has none to give.
    if (watching) b_.watched->setFileName(QString::fromStdString(store.watching()->name));
    b_.watched->setVisible(watching);
    b_.score->setVisible(!watching);
    // A checkable button flips itself on a click, so its state is set again from the real mode.
    // setChecked does not emit clicked, so this cannot set off a click handler.
    b_.compact->setChecked(compact);
    b_.compact->setToolTip(compact ? "Back to the full workspace"
                                   : "Compact companion: a strip beside your notation software (floats on top on "
                                     "desktop)");
}

} // namespace velvane
