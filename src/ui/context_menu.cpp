/*
 * Shows a popup list of actions over the whole canvas and runs the one picked. Opening stores the
 * pointer position and items in one optional state, then builds a fresh panel from it. Button
 * clicks come back through choose() by index, and a press that reaches the backdrop closes the
 * menu. Closing empties the state, so a later choose() does nothing.
 */
#include "ui/context_menu.h"

#include "ui/theme.h"
#include "ui/viewport.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace velvane {

ContextMenu::ContextMenu(QWidget* canvas, std::function<double()> scale) : QWidget(canvas), scale_(std::move(scale)) {
    hide();
}

void ContextMenu::open(double windowX, double windowY, std::vector<CtxItem> items) {
    state_ = CtxState{windowX, windowY, std::move(items)};
    rebuild();
}

void ContextMenu::close() {
    state_.reset();
    hide();
}

void ContextMenu::choose(std::size_t index) {
    if (!state_ || index >= state_->items.size()) return;
    // A copy, because close() resets the state and destroys the items; a reference would dangle
    // before the action runs.
    const CtxItem item = state_->items[index];
    if (item.disabled || item.divider) return;
    close(); // first close, then act: the action may open another menu
    if (item.action) item.action();
}

void ContextMenu::mousePressEvent(QMouseEvent* e) {
    // The backdrop: a click, or another right-click, closes the menu.
    e->accept();
    close();
}

void ContextMenu::rebuild() {
    delete panel_;
    panel_ = nullptr;
    if (!state_) return;
    QWidget* canvas = parentWidget();
    // Covers the canvas as it is sized now, so presses beside the panel land here.
    setGeometry(canvas->rect());
    const Palette& pal = colours();
    auto* frame = new QFrame(this);
    panel_ = frame;
    frame->setObjectName("ctxPanel");
    frame->setMinimumWidth(200);
    frame->setStyleSheet(
        QString("#ctxPanel { background: %1; border: 1px solid %2; border-radius: 8px; }"
                "QPushButton { text-align: left; border: none; background: transparent; padding: 5px 8px; }"
                "QPushButton:hover { background: rgba(232,149,58,0.15); color: %3; }")
            .arg(cssColor(pal.panel), cssColor(pal.line), cssColor(pal.brightAccent)));
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(4, 4, 4, 4);
    box->setSpacing(0);
    for (std::size_t i = 0; i < state_->items.size(); ++i) {
        const CtxItem& item = state_->items[i];
        if (item.divider) {
            auto* line = new QFrame(frame);
            line->setFixedHeight(1);
            line->setStyleSheet(QString("background: %1;").arg(cssColor(pal.line)));
            box->addWidget(line);
            continue;
        }
        auto* b = new QPushButton(QString::fromStdString(item.glyph).leftJustified(2, ' ') + "  " +
                                      QString::fromStdString(item.label),
                                  frame);
        b->setEnabled(!item.disabled);
        if (item.danger) b->setStyleSheet(QString("color: %1;").arg(cssColor(pal.warning)));
        // Dividers take up an index too, so i matches the position in the items that choose()
        // reads.
        QObject::connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
        box->addWidget(b);
    }
    // Window pixels become logical canvas units: x = 600 at scale 1.5 gives 400. With no scale
    // function, 1.0 leaves them unchanged.
    const double s = scale_ ? scale_() : 1.0;
    show();
    raise();
    // A child added to an already visible parent stays hidden until shown, as when one menu
    // replaces another.
    frame->show();
    placeInViewport(*frame, QPointF(state_->x / s, state_->y / s), s);
}

} // namespace velvane
