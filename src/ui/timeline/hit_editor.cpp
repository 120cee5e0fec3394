/*
 * Edits one sync point of the cue in place: changes reach the store as the controls are used, with
 * no confirm button. openOn picks the hit by id, refresh copies its current state into the
 * controls, and the handlers read id_ when they run, so one panel serves any hit. Name and note
 * keystrokes are grouped into undo steps by eventFilter, which marks a step as pending on focus,
 * and takeStep, which opens it before the first edit. The timecode goes to the store only when its
 * field commits.
 */
#include "ui/timeline/hit_editor.h"

#include "model/cue_store.h"
#include "ui/panels/hit_list_rules.h"
#include "ui/theme.h"
#include "ui/timecode_input.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velvane {

namespace {

constexpr int MAX_HEIGHT = 236;

QLabel* word(QWidget* parent, const QString& s) {
    auto* l = new QLabel(s, parent);
    l->setFont(uiFont(9));
    l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

// Returns a pointer into the cue, or null when the id is not there. It is good only until the hits
// change, so do not keep it across a store edit.
const HitPoint* findHit(const Cue& cue, const std::string& id) {
    const auto it = std::find_if(cue.hits.begin(), cue.hits.end(), [&](const HitPoint& h) { return h.id == id; });
    return it == cue.hits.end() ? nullptr : &*it;
}

// The streamer lengths offered, in feet; none is the default lead.
const std::optional<int> LENGTHS[] = {std::nullopt, 3, 4, 5};
// Indexed by the colour box's position, so the order must match the items added to it.
const StreamerColor COLOURS[] = {StreamerColor::White, StreamerColor::Green, StreamerColor::Yellow, StreamerColor::Red};

} // namespace

HitEditor::HitEditor(QWidget* parent, CueStore& store) : QFrame(parent), store_(store) {
    setObjectName("hitEditor");
    setStyleSheet(QString("#hitEditor { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(cssColor(colours().panel), cssColor(colours().accent)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 6, 10, 6);
    outer->setSpacing(4);

    auto* head = new QHBoxLayout;
    heading_ = new QLabel(this);
    heading_->setFont(uiFont(10.5, true));
    star_ = new QPushButton(this);
    star_->setFlat(true);
    star_->setFixedWidth(28);
    connect(star_, &QPushButton::clicked, this, [this] { store_.toggleImportant(id_); });
    head->addWidget(heading_, 1);
    head->addWidget(star_);
    outer->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText("name it…");
    name_->setAccessibleName("name");
    note_ = new QLineEdit(this);
    note_->setPlaceholderText("spotting note, e.g. “dir wants the sting soft”");
    note_->setAccessibleName("note");
    // Focusing a text field opens one undo step, taken at its first keystroke (a field only visited leaves
    // no empty step behind); every keystroke then edits live inside it.
    for (QLineEdit* field : {name_, note_}) field->installEventFilter(this);
    // textEdited fires for typing but not for setText or clear, so refresh and openOn can fill the
    // field without writing back. takeStep has to come first, or the edit would land outside its
    // own undo step.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
        takeStep();
        store_.setHitLabel(id_, t.toStdString());
    });
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& t) {
        takeStep();
        store_.setHitNote(id_, t.toStdString());
    });
    grid->addWidget(word(this, "name"), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(word(this, "note"), 1, 0);
    grid->addWidget(note_, 1, 1);

    auto* streamer = new QHBoxLayout;
    length_ = new QComboBox(this);
    length_->addItems({"auto", "3 ft (2 s)", "4 ft", "5 ft"});
    length_->setAccessibleName("Streamer length");
    colour_ = new QComboBox(this);
    colour_->addItems({"white", "green · start", "yellow · warning", "red · the hit"});
    colour_->setAccessibleName("Streamer colour");
    // activated reports only a choice by the user, so setCurrentIndex in refresh does not write to
    // the store. The outer optional is always filled here: choosing auto passes a value that holds
    // none, which differs from the plain nullopt that the colour handler passes for the length.
    connect(length_, &QComboBox::activated, this, [this](int i) {
        store_.setHitStreamer(id_, std::optional<std::optional<int>>(LENGTHS[std::clamp(i, 0, 3)]), std::nullopt);
    });
    connect(colour_, &QComboBox::activated, this,
            [this](int i) { store_.setHitStreamer(id_, std::nullopt, COLOURS[std::clamp(i, 0, 3)]); });
    streamer->addWidget(length_);
    streamer->addWidget(colour_);
    streamer->addStretch();
    grid->addWidget(word(this, "streamer"), 2, 0);
    grid->addLayout(streamer, 2, 1);

    auto* timeRow = new QHBoxLayout;
    time_ = new TimecodeInput(
        this, [this](const Timecode& tc) { store_.setHitTC(id_, tc); }, "Hit timecode", true);
    pin_ = new QPushButton(this);
    pin_->setCheckable(true);
    pin_->setProperty("lit", true);
    connect(pin_, &QPushButton::clicked, this, [this] { store_.togglePin(id_); });
    timeRow->addWidget(time_);
    timeRow->addWidget(word(this, "⌖ pin"));
    timeRow->addWidget(pin_);
    timeRow->addStretch();
    grid->addWidget(word(this, "time"), 3, 0);
    grid->addLayout(timeRow, 3, 1);
    outer->addLayout(grid);

    auto* actions = new QHBoxLayout;
    auto* remove = new QPushButton("Delete hit", this);
    remove->setStyleSheet(QString("color: %1;").arg(cssColor(colours().warning)));
    connect(remove, &QPushButton::clicked, this, [this] { removeHit(); });
    auto* closeButton = new QPushButton("✕", this);
    closeButton->setToolTip("Close");
    closeButton->setFlat(true);
    closeButton->setFixedWidth(28);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    actions->addWidget(remove);
    actions->addStretch();
    actions->addWidget(closeButton);
    outer->addLayout(actions);
    hide();
}

QString HitEditor::heading() const { return heading_->text(); }

void HitEditor::openOn(const std::string& id, double hitX) {
    id_ = id;
    hitX_ = hitX;
    name_->clear();
    note_->clear();
    refresh();
    // With an unknown id, refresh has already closed a visible panel, and a hidden one stays
    // hidden.
    if (!findHit(store_.cue(), id_)) return;
    show();
    raise();
    place();
    name_->setFocus();
}

void HitEditor::close() {
    // Leaving the fields first ends any rename cleanly before the panel goes.
    if (isAncestorOf(QApplication::focusWidget())) parentWidget()->setFocus();
    hide();
}

void HitEditor::refresh() {
    const HitPoint* hit = findHit(store_.cue(), id_);
    if (!hit) {
        if (isVisible()) close();
        return;
    }
    heading_->setText(QString::fromStdString(hitName(hit->label)));
    star_->setText(hit->important ? "★" : "☆");
    star_->setToolTip(hit->important ? "Must-land sync point" : "Mark as must-land");
    // A field being typed in keeps what the composer typed.
    if (!name_->hasFocus()) name_->setText(QString::fromStdString(hit->label));
    if (!note_->hasFocus()) note_->setText(QString::fromStdString(hit->note.value_or("")));
    const auto lengthAt = std::find(std::begin(LENGTHS), std::end(LENGTHS), hit->streamerFeet);
    // A stored length outside the list, such as 7, shows as auto; the hit itself is not changed.
    length_->setCurrentIndex(lengthAt == std::end(LENGTHS) ? 0 : static_cast<int>(lengthAt - std::begin(LENGTHS)));
    const auto colourAt =
        std::find(std::begin(COLOURS), std::end(COLOURS), hit->streamerColor.value_or(StreamerColor::White));
    colour_->setCurrentIndex(static_cast<int>(colourAt - std::begin(COLOURS)));
    if (!time_->editing()) time_->setValue(hit->tc, store_.cue().rate);
    const bool pinned = hit->lock.has_value();
    const QString bar = pinned ? QString::number(store_.displayBar(hit->lock->bar)) : QString();
    pin_->setChecked(pinned);
    pin_->setText(pinned ? "bar " + bar : "off");
    pin_->setToolTip(pinned ? "Pinned to bar " + bar + ". Click to unpin"
                            : "Pin to its bar, so suggestions must land it there");
}

void HitEditor::removeHit() {
    const HitPoint* hit = findHit(store_.cue(), id_);
    if (!hit) return close();
    // Name and id are copied before close, which can commit a timecode draft and so alter the cue
    // behind the pointer. Closing comes before the removal, so that commit still has its hit.
    const std::string name = hitName(hit->label);
    const std::string id = id_;
    close();
    store_.removeHit(id);
    store_.flash("Removed “" + name + "”. Undo brings it back");
}

void HitEditor::takeStep() {
    // Set by focus, cleared by the first keystroke: typing five letters in one visit calls
    // beginHistory once, and typing after a return to the field starts another step.
    if (!stepPending_) return;
    store_.beginHistory();
    stepPending_ = false;
}

void HitEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(e);
}

// Installed on the name and note fields only. Escape is consumed here before the line edit sees
// it; the timecode field handles its own Escape, so there it drops the draft and leaves the panel
// open.
bool HitEditor::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn && (watched == name_ || watched == note_)) stepPending_ = true;
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, e);
}

// Centred on the hit, the whole panel inside the timeline.
void HitEditor::place() {
    adjustSize();
    const int h = std::min(MAX_HEIGHT, sizeHint().height());
    const int w = std::max(sizeHint().width(), 340);
    resize(w, h);
    const double half = w / 2.0;
    const double lo = half + 6;
    // Not allowed below lo, as clamp needs ordered limits. At w = 340 in a parent 1000 wide hi is
    // 824, so a hit at 990 puts the left edge at 654 and the right one at 994.
    const double hi = std::max(lo, parentWidget()->width() - half - 6);
    move(static_cast<int>(std::clamp(hitX_, lo, hi) - half), 4);
}

} // namespace velvane
