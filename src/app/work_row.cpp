/*
 * Holds three panels in one box layout and decides which are seen and how they share the space.
 * Refresh reads the score view switch and the split from the store, while the filter on the
 * splitter writes a new split back, so a drag changes the layout through the store and a later
 * refresh.
 */
#include "app/work_row.h"

#include "model/cue_store.h"
#include "ui/layers.h"
#include "ui/panels/tools_panel.h"
#include "ui/score/score_view.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QMouseEvent>

namespace velvane {

WorkRow::WorkRow(QWidget* parent, CueStore& store, HitListServices hitList, WriteInServices writeIn)
    : QWidget(parent), store_(store) {
    setMinimumHeight(240);
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    hitList_ = new HitList(this, store_, std::move(hitList));
    handle_ = new QWidget(this);
    handle_->setFixedWidth(7);
    handle_->setCursor(Qt::SplitHCursor);
    handle_->setObjectName("splitter");
    handle_->setAttribute(Qt::WA_StyledBackground);
    handle_->setStyleSheet(QString("#splitter { background: %1; margin: 0 3px; }").arg(cssColor(colours().line)));
    handle_->installEventFilter(this);
    tools_ = new ToolsPanel(this, store_, std::move(writeIn));
    scoreView_ = new ScoreView(this, store_);
    for (QWidget* w :
         {static_cast<QWidget*>(hitList_), static_cast<QWidget*>(tools_), static_cast<QWidget*>(scoreView_)})
        w->setMinimumHeight(240);
    box_->addWidget(hitList_);
    box_->addWidget(handle_);
    box_->addWidget(tools_);
    box_->addWidget(scoreView_);
}

// Stretch factors are whole numbers, so the split is scaled by 1000: 0.4 gives 400 to the hit list
// and 600 to the tools. Stacked columns get 0, as a left-to-right share has no meaning there, and
// the splitter goes too. Two stacked panels need 2 * 240 + 8 = 488 pixels in height.
void WorkRow::refresh(bool stacked) {
    stacked_ = stacked;
    const bool score = store_.scoreViewOn();
    hitList_->setVisible(!score);
    tools_->setVisible(!score);
    scoreView_->setVisible(score);
    handle_->setVisible(!score && !stacked);
    box_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    box_->setSpacing(stacked ? 8 : 0);
    const double split = store_.prefs().workSplit;
    box_->setStretchFactor(hitList_, stacked ? 0 : static_cast<int>(split * 1000));
    box_->setStretchFactor(tools_, stacked ? 0 : static_cast<int>((1 - split) * 1000));
    setMinimumHeight(stacked && !score ? 2 * 240 + 8 : 240);
}

bool WorkRow::eventFilter(QObject* watched, QEvent* e) {
    if (watched != handle_) return false;
    if (e->type() == QEvent::MouseButtonPress) {
        dragging_ = true;
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        dragging_ = false;
        return true;
    }
    if (e->type() == QEvent::MouseMove && dragging_) {
        const auto* m = static_cast<QMouseEvent*>(e);
        // The splitter moves as the split changes, so the pointer is measured against the row
        // instead. At x = 480 in a row 1200 wide the split becomes 0.4. The width test avoids a
        // division by zero.
        const QPointF inRow = handle_->mapTo(this, m->position().toPoint());
        if (width() > 0) store_.setWorkSplit(inRow.x() / width());
        return true;
    }
    return false;
}

} // namespace velvane
