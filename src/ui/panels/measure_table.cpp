/*
 * Shows the rows built by measureRows in a table and keeps that table in step with the store. A
 * project or preference change marks the sheet stale; refresh then rebuilds the rows at once when
 * the sheet is visible, or later when showEvent, rows() or subtitle() asks for it. Selection
 * travels both ways: a click or Enter goes through activateRow to the store, and the store's
 * notice comes back through followSelection, which repaints the lit row and scrolls to it. The
 * model keeps no copy of the selected id but reads it from the store while painting.
 */
#include "ui/panels/measure_table.h"

#include "model/cue_store.h"
#include "ui/stage/stage_rules.h"
#include "ui/theme.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace velvane {

// Holds the finished rows and hands them to the view by role. It keeps a reference to the store
// for the selection wash, so the store must outlive it.
class MeasureModel : public QAbstractTableModel {
  public:
    explicit MeasureModel(const CueStore& store) : store_(store) {}

    // Equal rows cause no signal at all. With the same number of rows, dataChanged repaints the
    // cells and the view keeps its current row and scroll position; a reset, which drops them, is
    // used only when the count changes. Moving a tempo in a 40-bar cue therefore keeps the place,
    // while going to 41 bars resets it.
    void setRows(std::vector<MeasureRow> rows) {
        if (rows == rows_) return;
        if (rows.size() == rows_.size()) {
            rows_ = std::move(rows);
            if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    void selectionChanged() {
        // Only the wash depends on the selection, so the background role alone is announced.
        // Without rows the last index would be row -1, hence the test.
        if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    }
    [[nodiscard]] const std::vector<MeasureRow>& rows() const { return rows_; }

    // A valid parent means a cell, and the cells of a flat table have no children, so both counts
    // are 0 there.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* names[] = {"Bar", "Downbeat TC", "Ft+fr", "Sec", "Nearest sync point", "How close"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6) return names[section];
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const MeasureRow& r = rows_[static_cast<std::size_t>(index.row())];
        const int col = index.column();
        switch (role) {
        case Qt::DisplayRole:
            switch (col) {
            case 0:
                return r.bar;
            case 1:
                return QString::fromStdString(r.timecode);
            case 2:
                return QString::fromStdString(r.feetFrames);
            case 3:
                return QString::fromStdString(r.seconds);
            case 4:
                return QString::fromStdString(r.hitLabel);
            case 5:
                return QString::fromStdString(r.closeness);
            default:
                return {};
            }
        case Qt::FontRole:
            return col >= 1 && col <= 3 ? monoFont(9) : uiFont(9);
        case Qt::TextAlignmentRole:
            return col == 0 || col == 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // A row without a class falls through to the view's own text colour. Any class other
            // than is-warn takes the good colour.
            if (col == 5 && !r.closenessClass.empty())
                return r.closenessClass == "is-warn" ? colours().warning : colours().good;
            if (col == 4 && r.hitLabel == "—") return colours().dimText;
            return {};
        case Qt::BackgroundRole:
            // The first test matters when nothing is selected: two empty optionals compare equal,
            // so every bar without a sync point would light up.
            if (r.hitId && store_.selectedHitId() == r.hitId) {
                QColor lit = colours().accent;
                lit.setAlpha(60);
                return lit;
            }
            return {};
        case Qt::ToolTipRole:
            return r.hitId ? QString("Select this sync point") : QVariant();
        default:
            return {};
        }
    }

  private:
    const CueStore& store_;
    std::vector<MeasureRow> rows_;
};

namespace {

// Enter on a row selects its sync point, as a click does.
class SheetView : public QTableView {
  public:
    SheetView(QWidget* parent, MeasureTable& owner) : QTableView(parent), owner_(owner) {}

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Enter is used up here and does not reach QTableView; with no current row it goes on to
        // the base class like any other key.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            owner_.activateRow(currentIndex().row());
            return;
        }
        QTableView::keyPressEvent(e);
    }

  private:
    MeasureTable& owner_;
};

} // namespace

MeasureTable::MeasureTable(QWidget* parent, CueStore& store)
    : QWidget(parent), store_(store), model_(std::make_unique<MeasureModel>(store)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel("Timing sheet", this);
    title->setFont(uiFont(11, true));
    head->addWidget(title);
    subtitle_ = new QLabel(this);
    subtitle_->setFont(uiFont(9));
    subtitle_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    head->addWidget(subtitle_);
    head->addStretch();
    box->addLayout(head);

    view_ = new SheetView(this, *this);
    view_->setModel(model_.get());
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(false);
    view_->setAlternatingRowColors(false);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(22);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setFont(uiFont(9, true));
    view_->setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the table for the next widget instead of stepping through its cells.
    view_->setTabKeyNavigation(false);
    QObject::connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) { activateRow(i.row()); });
    box->addWidget(view_, 1);

    // Subscribed last, since the callback uses the view, the subtitle and the model. Preferences
    // count as well because refresh reads feetFrames to hide a column. When one notice carries
    // both an edit and a selection, refresh has already followed the selection and the second call
    // only repaints.
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Project) || c.has(ChangeGroup::Preferences)) {
            stale_ = true;
            if (isVisible()) refresh();
        }
        if (c.has(ChangeGroup::Selection)) followSelection();
    });
}

// The callback captures this, so it is removed first. The view is a child that QWidget's
// destructor deletes after model_ has gone, so it is detached while the model still exists.
MeasureTable::~MeasureTable() {
    store_.unsubscribe(storeToken_);
    view_->setModel(nullptr);
}

// The reference points into the model's own vector, so the next refresh replaces what it refers
// to.
const std::vector<MeasureRow>& MeasureTable::rows() {
    if (stale_) refresh();
    return model_->rows();
}

QString MeasureTable::subtitle() {
    if (stale_) refresh();
    return subtitle_->text();
}

void MeasureTable::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (stale_) refresh();
}

// The sheet is rebuilt only while it can be seen (or when asked for its rows): a long cue has thousands
// of downbeats and every edit would otherwise pay for them behind another tab.
void MeasureTable::refresh() {
    // Cleared before anything else because followSelection stops early while the sheet is stale,
    // and the call at the end of this method would then not bring the selected row into view.
    stale_ = false;
    model_->setRows(measureRows(store_, videoStartPlayhead(store_)));
    subtitle_->setText(QString::fromStdString(measureTableSubtitle(model_->rows().size())));
    view_->setColumnHidden(MEASURE_COLUMN_FEET_FRAMES, !store_.prefs().feetFrames);
    view_->resizeColumnsToContents();
    // The selected sync point may now sit in another row, or a reset may have dropped the current
    // one, so the remembered id is forgotten and the row is looked up again.
    followed_.reset();
    followSelection();
}

void MeasureTable::followSelection() {
    // The repaint comes before the early return, so the wash is right even when there is nothing
    // to scroll to.
    model_->selectionChanged();
    const auto& id = store_.selectedHitId();
    if (id == followed_ || stale_) return;
    // An empty selection is remembered too, so picking the same sync point again after clearing it
    // scrolls to its row once more.
    followed_ = id;
    if (!id) return;
    const auto& rows = model_->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].hitId == id) {
            const QModelIndex at = model_->index(static_cast<int>(i), 0);
            // Skipped when the row is already current, which keeps the column the user is in.
            // Setting the index does not emit clicked, so this does not lead back into
            // activateRow.
            if (view_->currentIndex().row() != at.row()) view_->setCurrentIndex(at);
            view_->scrollTo(at);
            return;
        }
}

// A row out of range or without a sync point is ignored, which leaves the present selection as it
// is.
void MeasureTable::activateRow(int row) {
    const auto& rows = model_->rows();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || !rows[static_cast<std::size_t>(row)].hitId) return;
    store_.selectHit(rows[static_cast<std::size_t>(row)].hitId);
}

} // namespace velvane
