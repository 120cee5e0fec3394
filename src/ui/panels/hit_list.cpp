/*
 * Lists the cue's sync points in a table and takes new ones from typed fields, pasted text or
 * marker files. The store owns the data: actions change it, and its Project or Selection notices
 * call refresh, which rebuilds models_ and then calls layoutRows. Row widgets are few and reused:
 * pool_ holds about a screenful, laid over whichever models are scrolled into view, so a hit is
 * known by its id and not by its widget. A change to the models, the scroll position or the height
 * has to end in layoutRows. eventFilter gathers wheel, keyboard and drop handling for the child
 * widgets.
 */
#include "ui/panels/hit_list.h"

#include "model/spotting_import.h"

#include "host/file_services.h"
#include "model/cue_store.h"
#include "ui/context_menu.h"
#include "ui/format.h"
#include "ui/panels/hit_row.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>

namespace velvane {

namespace {

QLabel* headCell(QWidget* parent, const QString& text, int width, const QString& title = {}) {
    auto* l = new QLabel(text, parent);
    l->setFont(uiFont(9, true));
    l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    if (width > 0) l->setFixedWidth(width);
    if (!title.isEmpty()) l->setToolTip(title);
    return l;
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

HitList::HitList(QWidget* parent, CueStore& store, HitListServices services)
    : QWidget(parent), store_(store), services_(std::move(services)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 6);
    box->setSpacing(6);
    buildHeader(box);
    buildDrawer(box);
    buildAddRow(box);
    buildTable(box);
    // Measured on a throwaway row before the first refresh, since layoutRows divides by it. The
    // extra pixel is the gap between rows, which layoutRows takes off again as h - 1.
    rowHeight_ = HitRow(nullptr, *this, store_).sizeHint().height() + 1;
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Project) || c.has(ChangeGroup::Selection)) refresh();
    });
    refresh();
}

HitList::~HitList() { store_.unsubscribe(storeToken_); }

void HitList::buildHeader(QVBoxLayout* box) {
    auto* head = new QHBoxLayout;
    auto* title = new QLabel("Your sync points", this);
    title->setFont(uiFont(11, true));
    count_ = new QLabel(this);
    count_->setFont(monoFont(9));
    count_->setStyleSheet(QString("border: 1px solid %1; border-radius: 4px; padding: 0 5px; color: %2;")
                              .arg(cssColor(colours().line), cssColor(colours().dimText)));
    toggle_ = new QPushButton("⤓ Spotting list", this);
    toggle_->setCheckable(true);
    toggle_->setToolTip("Bring in a whole spotting list: paste it, or drop the marker file from your editor");
    // clicked passes the new checked state and is not raised by setChecked, so setDrawerOpen can
    // set the button without looping back here.
    connect(toggle_, &QPushButton::clicked, this, [this](bool on) { setDrawerOpen(on); });
    head->addWidget(title);
    head->addWidget(count_);
    head->addStretch();
    head->addWidget(toggle_);
    box->addLayout(head);
}

void HitList::buildDrawer(QVBoxLayout* box) {
    drawer_ = new QFrame(this);
    drawer_->setObjectName("spottingDrawer");
    drawer_->setAcceptDrops(true);
    drawer_->installEventFilter(this);
    auto* d = new QVBoxLayout(drawer_);
    d->setContentsMargins(8, 6, 8, 8);
    auto* caption = new QLabel("Spotting list", drawer_);
    caption->setFont(uiFont(9, true));
    pasteBox_ = new QPlainTextEdit(drawer_);
    pasteBox_->setAccessibleName("Spotting list");
    pasteBox_->setPlaceholderText("Paste one sync point per line:  01:00:04:12  door slam\n"
                                  "…or drop your editor’s marker file (CSV / EDL) anywhere here.");
    pasteBox_->setFont(monoFont(9.5));
    pasteBox_->setFixedHeight(QFontMetrics(pasteBox_->font()).lineSpacing() * 4 + 12);
    pasteBox_->setTabChangesFocus(true);
    pasteBox_->viewport()->installEventFilter(this); // a dropped file is read, not pasted as its path
    pasteMsg_ = new QLabel(drawer_);
    pasteMsg_->setWordWrap(true);
    pasteMsg_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().warning)));
    pasteMsg_->hide();
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton("Choose a file…", drawer_);
    connect(choose, &QPushButton::clicked, this, [this] {
        // Without a picker service the button does nothing, and an empty result from the picker
        // adds nothing.
        if (!services_.pickFile) return;
        if (const auto path = services_.pickFile("Spotting list", SPOTTING_EXTENSIONS)) addFile(*path);
    });
    addList_ = new QPushButton("Add sync points", drawer_);
    addList_->setProperty("primary", true);
    connect(addList_, &QPushButton::clicked, this,
            [this] { addList(pasteBox_->toPlainText().toStdString(), "the pasted list"); });
    buttons->addWidget(choose);
    buttons->addStretch();
    buttons->addWidget(addList_);
    d->addWidget(caption);
    d->addWidget(pasteBox_);
    d->addWidget(pasteMsg_);
    d->addLayout(buttons);
    box->addWidget(drawer_);
    setDragOver(false);
    drawer_->hide();
}

void HitList::buildAddRow(QVBoxLayout* box) {
    auto* row = new QHBoxLayout;
    newTc_ = new QLineEdit(this);
    newTc_->setPlaceholderText("01:00:00:00");
    newTc_->setAccessibleName("New sync point timecode");
    newTc_->setToolTip("New sync point timecode");
    newTc_->setFont(monoFont(10));
    newTc_->setFixedWidth(hitColumns().time + 10);
    newLabel_ = new QLineEdit(this);
    newLabel_->setPlaceholderText("label");
    newLabel_->setAccessibleName("New sync point label");
    newLabel_->setToolTip("New sync point label");
    add_ = new QPushButton("+ Add", this);
    for (QLineEdit* field : {newTc_, newLabel_})
        connect(field, &QLineEdit::returnPressed, this, &HitList::addFromFields);
    connect(add_, &QPushButton::clicked, this, &HitList::addFromFields);
    row->addWidget(newTc_);
    row->addWidget(newLabel_, 1);
    row->addWidget(add_);
    box->addLayout(row);
    addError_ = new QLabel(this);
    addError_->setWordWrap(true);
    addError_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().warning)));
    addError_->hide();
    box->addWidget(addError_);
}

void HitList::buildTable(QVBoxLayout* box) {
    const HitColumns cols = hitColumns();
    // The head row sits outside the scrolling area, so it stays while the rows scroll.
    auto* head = new QHBoxLayout;
    head->setContentsMargins(8, 0, 4 + 12, 0);
    head->setSpacing(4);
    head->addWidget(headCell(this, "★", cols.star, "Must-land"));
    head->addWidget(headCell(this, "Time", cols.time));
    head->addWidget(headCell(this, "What happens", 0), 1);
    head->addWidget(headCell(this, "Lands on", cols.target));
    head->addWidget(headCell(this, "How close", cols.landing));
    head->addWidget(headCell(this, "⌖", cols.pin, "Pin a sync point to its bar"));
    head->addWidget(headCell(this, "", cols.remove));
    box->addLayout(head);

    auto* area = new QHBoxLayout;
    area->setSpacing(0);
    viewport_ = new QWidget(this);
    viewport_->installEventFilter(this); // the wheel scrolls the rows
    scroll_ = new QScrollBar(Qt::Vertical, this);
    // Scrolling moves no widgets by itself: the new value makes layoutRows place the pool afresh.
    connect(scroll_, &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    area->addWidget(viewport_, 1);
    area->addWidget(scroll_);
    box->addLayout(area, 1);

    empty_ = new QWidget(viewport_);
    auto* e = new QVBoxLayout(empty_);
    auto* text = new QLabel("No sync points yet. Play your cut and press M at each moment the music must sync "
                            "with, type a time above, or use ⤓ Spotting list to paste or drop your editor's "
                            "markers (CSV / EDL).",
                            empty_);
    text->setWordWrap(true);
    text->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    auto* example = new QPushButton("Explore an example cue", empty_);
    connect(example, &QPushButton::clicked, this, [this] { store_.loadExample(); });
    e->addWidget(text);
    e->addWidget(example, 0, Qt::AlignLeft);
    e->addStretch();
}

void HitList::refresh() {
    models_ = hitRows(store_.cue(), store_.report(), [this](int bar) { return store_.displayBar(bar); });
    count_->setText(QString::number(models_.size()));
    layoutRows();
}

void HitList::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The height decides both the scroll range and the number of pooled rows.
    layoutRows();
}

// Places a screenful of row widgets over the rows in view. A row widget whose field has the keyboard is
// left on its row while that row stays in view, so typing is never interrupted by a refresh.
void HitList::layoutRows() {
    const int h = rowHeight_;
    const int viewH = std::max(1, viewport_->height());
    const int total = static_cast<int>(models_.size()) * h;
    {
        // A smaller range can pull the scroll value down, and the signal for that would call
        // layoutRows again from inside itself. The corrected value is read further down, so
        // nothing is lost by staying quiet.
        const QSignalBlocker quiet(scroll_);
        scroll_->setRange(0, std::max(0, total - viewH));
        scroll_->setPageStep(viewH);
        scroll_->setSingleStep(h);
    }
    scroll_->setVisible(total > viewH);
    empty_->setVisible(models_.empty());
    empty_->setGeometry(0, 0, viewport_->width(), viewH);

    // Two more than the whole rows that fit, for rows cut off at the top and bottom. With h = 30
    // and a height of 400 that is 13 + 2 = 15: at offset 29, row 14 begins at y = 391 and still
    // shows.
    const std::size_t slotCount = static_cast<std::size_t>(viewH / h + 2);
    // The pool follows the view's height both ways; a row holding the keyboard is kept.
    while (pool_.size() > slotCount && !pool_.back()->isAncestorOf(QApplication::focusWidget()) &&
           !pool_.back()->hasFocus()) {
        pool_.back()->deleteLater();
        pool_.pop_back();
    }
    while (pool_.size() < slotCount) {
        auto* r = new HitRow(viewport_, *this, store_);
        r->labelField()->installEventFilter(this);
        r->installEventFilter(this);
        pool_.push_back(r);
    }
    const int offset = scroll_->value();
    // With h = 30 and offset 45, first is 1 and its row is placed at y = 30 - 45 = -15, half out
    // of view.
    const std::size_t first = static_cast<std::size_t>(offset / h);
    const auto& multi = store_.selectedHitIds();
    const RateKey rate = store_.cue().rate;
    for (std::size_t slot = 0; slot < pool_.size(); ++slot) {
        HitRow* r = pool_[slot];
        const std::size_t index = first + slot;
        // A slot past the end of the list is hidden but keeps its old model, so code that searches
        // the pool must check visibility, as row does.
        if (slot >= slotCount || index >= models_.size()) {
            r->hide();
            continue;
        }
        const HitRowModel& m = models_[index];
        // This widget is about to show another hit. The keyboard is taken out of its field before
        // setModel, while the widget still stands for the hit being typed in.
        if (r->model().id != m.id && r->isAncestorOf(QApplication::focusWidget())) r->setFocus(); // leave the field
        const bool selected = store_.selectedHitId() == m.id;
        const bool inMulti = std::find(multi.begin(), multi.end(), m.id) != multi.end();
        r->setModel(m, rate, selected, inMulti);
        r->setGeometry(0, static_cast<int>(index) * h - offset, viewport_->width(), h - 1);
        r->show();
    }
}

// Finds the widget now showing a hit. The result is null for an id scrolled out of view, even
// though the hit exists, and the widget may stand for another hit after the next layout.
HitRow* HitList::row(const std::string& id) const {
    const auto it =
        std::find_if(pool_.begin(), pool_.end(), [&](HitRow* r) { return r->isVisible() && r->model().id == id; });
    return it == pool_.end() ? nullptr : *it;
}

// An unknown id gives models_.size(), one past the last row, so check the result before indexing
// with it.
std::size_t HitList::rowIndex(const std::string& id) const {
    const auto it = std::find_if(models_.begin(), models_.end(), [&](const HitRowModel& m) { return m.id == id; });
    return static_cast<std::size_t>(it - models_.begin());
}

// Scrolls by the least that brings the whole row into view: with rows of 30 in a height of 400,
// row 20 ends at 630, so from the top the value becomes 230. An index past the end is ignored.
void HitList::focusRow(std::size_t index, bool toName) {
    if (index >= models_.size()) return;
    const int h = rowHeight_;
    const int top = static_cast<int>(index) * h;
    if (top < scroll_->value())
        scroll_->setValue(top);
    else if (top + h > scroll_->value() + viewport_->height())
        scroll_->setValue(top + h - viewport_->height());
    // setValue raises no signal when the value stays the same, so the rows are placed here in any
    // case, and row can then find the widget by its id.
    layoutRows();
    if (HitRow* r = row(models_[index].id)) {
        if (toName)
            r->labelField()->setFocus(Qt::TabFocusReason);
        else
            r->setFocus(Qt::TabFocusReason);
    }
}

QWidget* HitList::drawer() const { return drawer_; }
// isHidden reads the label's own flag, so the text is still reported while the panel around it is
// not on screen.
QString HitList::addError() const { return addError_->isHidden() ? QString() : addError_->text(); }
QString HitList::pasteMessage() const { return pasteMsg_->isHidden() ? QString() : pasteMsg_->text(); }

void HitList::addFromFields() {
    const TCParse parsed = parseAndValidateTC(newTc_->text().trimmed().toStdString(), store_.cue().rate);
    // A time that cannot be read leaves both fields as typed, ready to be corrected.
    if (!parsed.tc) {
        addError_->setText(QString::fromStdString(parsed.reason));
        addError_->show();
        return;
    }
    const std::string id = store_.addHit(*parsed.tc, newLabel_->text().trimmed().toStdString(), false);
    store_.selectHit(id);
    newTc_->clear();
    newLabel_->clear();
    addError_->clear();
    addError_->hide();
}

void HitList::addList(const std::string& text, const std::string& source) {
    const SpottingImport import = readSpottingImport(text, store_.cue());
    bool skip = false;
    if (import.duplicates() > 0) {
        // Skipping is the answer that adds nothing twice, so it is the default; without a way to ask it is taken.
        const int choice = services_.choose ? services_.choose(duplicateQuestion(import, store_.cue().rate),
                                                               {SKIP_DUPLICATES, ADD_DUPLICATES, "Cancel"})
                                            : 0;
        if (choice == 2) return;
        skip = choice == 0;
    }
    // n is the count the store returns; the notice and the closing of the drawer go by it rather
    // than by the length of the list.
    const int n = store_.addSpotted(entriesToAdd(import, skip));
    const bool reported = importHasReport(import, skip);
    if (n > 0 || reported) {
        const std::string notice = importNotice(import, static_cast<std::size_t>(n), skip, source);
        if (reported)
            store_.flashReport(
                notice, ReadReport{"Not added from " + source, importReportLines(import, skip, store_.cue().rate)});
        else
            store_.flash(notice);
    }
    // A list with entries counts as finished even at n = 0, as when its duplicates were all
    // skipped.
    if (n > 0 || !import.entries.empty()) {
        // Everything it held is in the cue now, or was already: the list is done with.
        pasteBox_->clear();
        setPasteMessage(std::nullopt);
        setDrawerOpen(false);
    } else {
        // The pasted text stays in the box, so it can be corrected and tried again.
        setDrawerOpen(true);
        setPasteMessage(import.error.empty() ? noTimecodesMessage(source, store_.cue().rate)
                                             : "Couldn't read " + source + ": " + import.error);
    }
}

void HitList::addFile(const std::string& path) {
    const TextRead read = readFileText(path);
    if (!read.text) {
        setDrawerOpen(true);
        setPasteMessage("Couldn't read " + fileNameOf(path) + ": " + read.error);
        return;
    }
    addList(*read.text, fileNameOf(path));
}

void HitList::setDrawerOpen(bool open) {
    showPaste_ = open;
    // The button is set as well, because addList and addFile also open or close the drawer.
    toggle_->setChecked(open);
    drawer_->setVisible(open);
    if (open) pasteBox_->setFocus();
}

void HitList::setPasteMessage(const std::optional<std::string>& message) {
    pasteMsg_->setText(message ? QString::fromStdString(*message) : QString());
    pasteMsg_->setVisible(message.has_value());
}

void HitList::setDragOver(bool over) {
    dragOver_ = over;
    drawer_->setStyleSheet(QString("#spottingDrawer { border: 1px %1 %2; border-radius: 6px; }")
                               .arg(over ? "dashed" : "solid", cssColor(over ? colours().accent : colours().line)));
}

bool HitList::eventFilter(QObject* watched, QEvent* e) {
    if (watched == viewport_ && e->type() == QEvent::Wheel) {
        // A standard notch is 120, so rows of 30 move by 120 * 30 / 40 = 90 pixels. Turning the
        // wheel up gives a positive delta and lowers the scroll value.
        const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
        scroll_->setValue(scroll_->value() - dy * rowHeight_ / 40); // three rows a notch
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        // Tab walks every row in time order, through each row's time and name, scrolling as it goes;
        // the arrows move between rows.
        const auto* key = static_cast<QKeyEvent*>(e);
        // Finds which pooled row the key went to; its model's id gives the place in the full list,
        // which the slot number alone does not.
        for (HitRow* r : pool_) {
            if (watched != r && watched != r->labelField()) continue;
            const std::size_t index = rowIndex(r->model().id);
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
            // The next row may have no widget yet, so Qt's own focus order could not reach it;
            // focusRow scrolls it in first. On the last row the key is left to Qt, so the keyboard
            // can leave the list.
            if (key->key() == Qt::Key_Tab && watched == r->labelField() && index + 1 < models_.size()) {
                focusRow(index + 1);
                return true;
            }
            // Going back from a row lands in the name field of the row above, the reverse of Tab's
            // path. From the first row Qt takes over.
            if ((key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && back)) && watched == r && index > 0) {
                focusRow(index - 1, true);
                return true;
            }
            if (watched == r && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
                if (key->key() == Qt::Key_Down && index + 1 < models_.size()) focusRow(index + 1);
                if (key->key() == Qt::Key_Up && index > 0) focusRow(index - 1);
                // Up on the first row and Down on the last are swallowed too, so the keyboard
                // stays in the list.
                return true;
            }
        }
    }
    if (watched != drawer_ && watched != pasteBox_->viewport()) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves the two.
        auto* d = static_cast<QDropEvent*>(e);
        if (!d->mimeData()->hasUrls()) return false; // plain text is pasted into the box as usual
        d->acceptProposedAction();
        setDragOver(true);
        return true;
    }
    case QEvent::DragLeave:
        setDragOver(false);
        return false;
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (!d->mimeData()->hasUrls()) return false;
        setDragOver(false);
        d->acceptProposedAction();
        const QList<QUrl> urls = d->mimeData()->urls();
        // Of several dropped files the first is read; a web address dragged from a browser is
        // refused.
        if (urls.isEmpty() || !urls.first().isLocalFile())
            setPasteMessage("Drop a marker file from this computer (CSV / EDL)");
        else
            addFile(urls.first().toLocalFile().toStdString());
        return true;
    }
    default:
        return QWidget::eventFilter(watched, e);
    }
}

void HitList::clickRow(const std::string& id, bool toggle) {
    if (toggle)
        store_.toggleHitSelection(id);
    else
        store_.selectHit(id);
}

// Works from the row on screen, so a hit out of view, or one without a time, is left alone.
// Playback is stopped before the seek, and a hit at -1.5 s, ahead of the start, seeks to 0.
void HitList::jumpTo(const std::string& id) {
    const HitRow* r = row(id);
    if (!r || !r->model().relSeconds) return;
    store_.setPlaying(false);
    store_.seek(std::max(0.0, *r->model().relSeconds));
    store_.markScrub();
}

void HitList::remove(const std::string& id, bool fromMenu) {
    const HitRow* r = row(id);
    if (!r) return;
    // Name, place and focus are read before removeHit, because a refresh after it may give this
    // widget another hit.
    const std::string name = hitName(r->model().label);
    // Focus moves to the row that takes the removed one's place, so a run of deletes stays on the keyboard.
    const std::size_t at = rowIndex(id);
    const bool hadFocus = r->hasFocus();
    store_.removeHit(id);
    store_.flash("Removed “" + name + "”. " + (fromMenu ? std::string("Undo") : std::string(MOD_KEY) + "Z") +
                 " brings it back");
    // Removing the last of five rows gives min(4, 3) = 3, the new last row.
    if (hadFocus && !models_.empty()) focusRow(std::min(at, models_.size() - 1));
}

void HitList::openRowMenu(const std::string& id, QPoint windowPos) {
    // The hit is selected even when there is no menu to open. Rehearse below passes no id, unlike
    // the other items.
    store_.selectHit(id);
    if (!contextMenu_) return;
    const HitRow* r = row(id);
    if (!r) return;
    // A copy, since a later refresh can put another hit into the widget.
    const HitRowModel m = r->model();
    // A pin's own bar wins over the computed target: a hit pinned to 12 offers "Unpin from bar
    // 12". With neither, a dash stands in for the number.
    const std::string bar = m.pinned      ? std::to_string(m.pinBar.value_or(1))
                            : m.targetBar ? std::to_string(*m.targetBar)
                                          : std::string("—");
    std::vector<CtxItem> items;
    items.push_back({"Rehearse the approach", "▶", false, false, [this] { store_.requestRehearse(); }});
    // The handlers copy id, because the reference passed in may be gone when an item is chosen.
    items.push_back({"Jump the playhead here", "⏵", false, false, [this, id] { jumpTo(id); }});
    items.push_back({(m.pinned ? "Unpin from bar " : "Pin to bar ") + bar, "⌖", false, false,
                     [this, id] { store_.togglePin(id); }});
    items.push_back({m.important ? "Not a must-land" : "Mark as must-land", "★", false, false,
                     [this, id] { store_.toggleImportant(id); }});
    CtxItem divider;
    divider.divider = true;
    items.push_back(divider);
    items.push_back({"Delete “" + hitName(m.label) + "”", "✕", true, false, [this, id] { remove(id, true); }});
    contextMenu_->open(windowPos.x(), windowPos.y(), std::move(items));
}

} // namespace velvane
