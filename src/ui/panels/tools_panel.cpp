/*
 * Lays a row of checkable buttons over a stack of pages and keeps both in step with the store. Tab
 * changes go through showTab, which sets the page and then calls refresh for the buttons and the
 * badge. The store subscription may bring the tempo finder forward on a new selection, and it
 * redraws the badge on a project change. Buttons, pages and ToolsTab values share one numbering,
 * so their orders must agree.
 */
#include "ui/panels/tools_panel.h"

#include "ui/panels/measure_table.h"
#include "ui/panels/meter_tempo_tools.h"
#include "ui/panels/segment_inspector.h"

#include "model/cue_store.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velvane {

ToolsPanel::ToolsPanel(QWidget* parent, CueStore& store, WriteInServices writeIn) : QWidget(parent), store_(store) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    const char* names[] = {"Find the tempo", "By hand", "Timing sheet", "Write in"};
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        auto* b = new QPushButton(names[i], this);
        b->setCheckable(true);
        b->setProperty("lit", true);
        b->setFocusPolicy(Qt::TabFocus);
        QObject::connect(b, &QPushButton::clicked, this, [this, i] { showTab(static_cast<ToolsTab>(i)); });
        tabs_[i] = b;
        row->addWidget(b);
    }
    badge_ = new QLabel(this);
    badge_->setFont(uiFont(8, true));
    badge_->setStyleSheet(QString("background: %1; color: %2; border-radius: 7px; padding: 0 5px;")
                              .arg(cssColor(colours().brightAccent), cssColor(colours().background)));
    badge_->hide();
    row->addWidget(badge_);
    row->addStretch();
    box->addLayout(row);

    stack_ = new QStackedWidget(this);
    // writeIn.copy is handed over here, before writeIn is moved into WriteInPanel below; after the
    // move it could be empty.
    inspector_ = new SegmentInspector(this, store_, writeIn.copy);
    stack_->addWidget(inspector_);
    byHand_ = new MeterTempoTools(this, store_);
    stack_->addWidget(byHand_);
    sheet_ = new MeasureTable(this, store_);
    stack_->addWidget(sheet_);
    writeIn_ = new WriteInPanel(this, store_, std::move(writeIn));
    stack_->addWidget(writeIn_);
    box->addWidget(stack_, 1);

    // Recorded before subscribing, so a selection that already exists does not count as new at the
    // first notice.
    lastSegment_ = store_.selectedSegmentIndex();
    lastHitIds_ = store_.selectedHitIds();
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Selection)) {
            const bool changed =
                store_.selectedSegmentIndex() != lastSegment_ || store_.selectedHitIds() != lastHitIds_;
            lastSegment_ = store_.selectedSegmentIndex();
            lastHitIds_ = store_.selectedHitIds();
            // With no stretch selected, one picked sync point leaves the tab alone and a second
            // brings the tempo finder forward.
            if (changed && (lastSegment_ || lastHitIds_.size() >= 2)) showTab(ToolsTab::FindTempo);
        }
        if (c.has(ChangeGroup::Project)) refresh();
    });
    showTab(ToolsTab::FindTempo);
}

ToolsPanel::~ToolsPanel() { store_.unsubscribe(storeToken_); }

void ToolsPanel::showTab(ToolsTab tab) {
    // Must run before tab_ is overwritten, because the test needs the tab being left.
    if (tab_ == ToolsTab::FindTempo && tab != ToolsTab::FindTempo) inspector_->leave();
    tab_ = tab;
    stack_->setCurrentIndex(static_cast<int>(tab));
    refresh();
}

QString ToolsPanel::badgeText() const { return badge_->isVisible() ? badge_->text() : QString(); }

void ToolsPanel::refresh() {
    // A click toggles a checkable button by itself, so clicking the current tab would uncheck it
    // without this.
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setChecked(static_cast<std::size_t>(tab_) == i);
    const std::size_t n = store_.writeInItems().size();
    badge_->setVisible(n > 0);
    badge_->setText(QString::number(n));
}

} // namespace velvane
