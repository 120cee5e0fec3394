/*
 * Shows the active cue's name and settings and writes edits straight to the store. Control runs in
 * a circle: a field's signal calls a store setter, a Project change from the store calls refresh,
 * and refresh writes the store's values back into the fields. Two guards keep the circle from
 * feeding itself: filling_ silences signals that Qt also sends for changes made by code, and text
 * and number fields that hold the keyboard are left alone. stepTaken_ groups the keystrokes in one
 * field into one undo step.
 */
#include "ui/panels/cue_setup.h"

#include "timing-core/numbers.h"

#include "model/cue_store.h"
#include "timing-core/export_package.h"
#include "timing-core/tempo_text.h"
#include "ui/theme.h"
#include "ui/timecode_input.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace velvane {

namespace {

// The number is the note's denominator and serves as the combo box's item data. A beat unit
// outside these five finds no item, and the box then shows nothing selected.
constexpr std::array<std::pair<int, const char*>, 5> BEAT_UNITS{
    {{1, "whole"}, {2, "half"}, {4, "quarter"}, {8, "eighth"}, {16, "sixteenth"}}};

QLabel* hint(QWidget* parent, const QString& s = {}) {
    auto* l = new QLabel(s, parent);
    l->setWordWrap(true);
    l->setFont(uiFont(9));
    l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

// Zero takes the plural: 0 gives "0 sync points", 1 gives "1 sync point".
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Keeps the part of the description ahead of " · "; a label without that mark is used whole.
std::string rateShort(RateKey key) {
    const std::string label = rateDescription(key).label;
    const auto cut = label.find(" · ");
    const std::string rate = cut == std::string::npos ? label : label.substr(0, cut);
    // The two 29.97 labellings read the same in frames a second; the strip says which one the cue counts in.
    if (key == RateKey::R29_97df) return rate + " DF";
    if (key == RateKey::R29_97nd) return rate + " NDF";
    return rate;
}

template <typename Field> void setQuietly(Field* field, const QString& text) {
    // Equal text is skipped because setText would move the cursor to the end and drop the field's
    // own undo history.
    if (field->hasFocus() || field->text() == text) return; // what is being typed stays as typed
    field->setText(text);
}

} // namespace

CueSetup::CueSetup(QWidget* parent, CueStore& store, std::function<bool(const std::string&)> ask)
    : QWidget(parent), store_(store), ask_(std::move(ask)) {
    // The layout comes first because both build methods add to it through layout(). The
    // subscription follows them because its callback refreshes the widgets they make, and the
    // closing refresh fills the fields without waiting for a change in the store.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    buildStrip();
    buildSettings();
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Project)) refresh();
    });
    refresh();
}

// The callback holds this, so it must be gone before the panel is; the store has to outlive the
// panel.
CueSetup::~CueSetup() { store_.unsubscribe(storeToken_); }

void CueSetup::buildStrip() {
    auto* strip = new QFrame(this);
    strip->setObjectName("cueStrip");
    strip->setStyleSheet(QString("#cueStrip { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(cssColor(colours().panel), cssColor(colours().line)));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 6, 10, 6);
    switcher_ = new QPushButton(strip);
    switcher_->setToolTip("Cues in this project");
    connect(switcher_, &QPushButton::clicked, this, &CueSetup::openCueMenu);
    name_ = new QLineEdit(strip);
    name_->setPlaceholderText("Name this cue");
    name_->setAccessibleName("Cue name");
    name_->setFont(uiFont(12, true));
    name_->installEventFilter(this);
    // textEdited fires for the user's typing and not for setText, so refresh cannot set this off
    // and no filling_ check is needed. typed comes first, so the undo step is opened before the
    // name changes.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
        typed(name_);
        store_.setName(t.toStdString());
    });
    summary_ = new QPushButton(strip);
    summary_->setToolTip("Cue settings: frame rate, start time, meter, tolerance, notes");
    summary_->setFont(monoFont(10));
    connect(summary_, &QPushButton::clicked, this, [this] { setSettingsOpen(!open_); });
    row->addWidget(switcher_);
    row->addWidget(name_, 1);
    row->addWidget(summary_);
    layout()->addWidget(strip);

    // The cue menu: a popup, so a click anywhere else closes it.
    menu_ = new QFrame(this, Qt::Popup);
    menu_->setObjectName("cueMenu");
    menu_->setStyleSheet(QString("#cueMenu { background: %1; border: 1px solid %2; border-radius: 6px; }")
                             .arg(cssColor(colours().panel), cssColor(colours().line)));
    auto* menuBox = new QVBoxLayout(menu_);
    menuBox->setContentsMargins(0, 0, 0, 0);
}

void CueSetup::buildSettings() {
    settings_ = new QFrame(this);
    auto* grid = new QGridLayout(settings_);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(14);
    grid->addWidget(hint(settings_, "These are set once and rarely change. Velvane fills in sensible defaults."), 0, 0,
                    1, 4);
    // r is the grid row of a block's captions; fields go in r + 1 and hints in r + 2, hence the
    // steps of 3. The lambda takes r by reference, so later captions follow it: the blocks begin
    // at rows 1, 4 and 7.
    int r = 1;
    const auto caption = [&](const QString& text, int col) {
        auto* l = new QLabel(text, settings_);
        l->setFont(uiFont(9.5, true));
        grid->addWidget(l, r, col);
    };

    caption("Frame rate of your video", 0);
    rate_ = new QComboBox(settings_);
    // The key travels as item data, so the handler and refresh find a rate by value and the order
    // of the items does not matter.
    for (RateKey k : RATE_KEYS) rate_->addItem(QString::fromStdString(rateDescription(k).label), static_cast<int>(k));
    // activated comes from a choice by the user; refresh moving the index does not raise it.
    connect(rate_, &QComboBox::activated, this,
            [this](int i) { store_.setRate(static_cast<RateKey>(rate_->itemData(i).toInt())); });
    rateHint_ = hint(settings_);
    grid->addWidget(rate_, r + 1, 0);
    grid->addWidget(rateHint_, r + 2, 0);

    caption("Cue number", 1);
    number_ = new QLineEdit(settings_);
    number_->setPlaceholderText("1m01");
    number_->setAccessibleName("Cue number (reel + slot)");
    number_->installEventFilter(this);
    connect(number_, &QLineEdit::textEdited, this, [this](const QString& t) {
        typed(number_);
        store_.setCueNumber(t.toStdString());
    });
    grid->addWidget(number_, r + 1, 1);
    grid->addWidget(hint(settings_, "Reel + slot, e.g. 2m03. Stamps every export and filename."), r + 2, 1);

    caption("Where your music starts", 2);
    start_ = new TimecodeInput(
        settings_, [this](const Timecode& tc) { store_.setStartTC(tc); }, "Start timecode");
    grid->addWidget(start_, r + 1, 2);

    caption("Where the cue ends", 3);
    auto* endRow = new QHBoxLayout;
    end_ = new TimecodeInput(
        settings_, [this](const Timecode& tc) { store_.setEndTC(tc); }, "End timecode");
    autoEnd_ = new QPushButton("auto", settings_);
    autoEnd_->setToolTip("Derive from the last bar instead");
    // Clearing the out-point makes refresh show an end worked out from the cue's duration and hide
    // this button.
    connect(autoEnd_, &QPushButton::clicked, this, [this] { store_.setEndTC(std::nullopt); });
    endRow->addWidget(end_);
    endRow->addWidget(autoEnd_);
    endRow->addStretch();
    grid->addLayout(endRow, r + 1, 3);
    endHint_ = hint(settings_);
    grid->addWidget(endHint_, r + 2, 3);

    r += 3;
    caption("Starting time signature", 0);
    auto* meterRow = new QHBoxLayout;
    beats_ = new QSpinBox(settings_);
    beats_->setRange(1, 99);
    beats_->setAccessibleName("Beats per bar");
    unit_ = new QSpinBox(settings_);
    unit_->setRange(1, 64);
    unit_->setAccessibleName("Beat value");
    // valueChanged also fires when code sets the value, so the filling_ check is vital: going from
    // 4/4 to 6/8, refresh sets the beats first, and without the check 6/4 would be written to the
    // store before the unit is reached.
    const auto meterChanged = [this] {
        if (filling_) return;
        // A copy is edited so that whatever else the signature holds is kept. front() needs a cue
        // with at least one time signature, and index 0 below is that same one.
        TimeSignature sig = store_.cue().timeSignatures.front();
        sig.numerator = beats_->value();
        sig.denominator = unit_->value();
        store_.setTimeSignature(0, sig);
    };
    connect(beats_, &QSpinBox::valueChanged, this, meterChanged);
    connect(unit_, &QSpinBox::valueChanged, this, meterChanged);
    meterRow->addWidget(beats_);
    meterRow->addWidget(new QLabel("/", settings_));
    meterRow->addWidget(unit_);
    meterRow->addStretch();
    grid->addLayout(meterRow, r + 1, 0);
    grid->addWidget(hint(settings_, "You can change meter per section while you work."), r + 2, 0);

    caption("The beat you count", 1);
    beatUnit_ = new QComboBox(settings_);
    for (const auto& [unit, name] : BEAT_UNITS)
        beatUnit_->addItem(QString::fromStdString(noteGlyph(unit) + " " + name + " note"), unit);
    connect(beatUnit_, &QComboBox::activated, this,
            [this](int i) { store_.setBeatUnit(beatUnit_->itemData(i).toInt()); });
    grid->addWidget(beatUnit_, r + 1, 1);

    caption("How close counts as a catch", 2);
    auto* tolRow = new QHBoxLayout;
    tolerance_ = new QSpinBox(settings_);
    tolerance_->setRange(0, 999);
    tolerance_->setAccessibleName("Tolerance in frames");
    connect(tolerance_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_) store_.setToleranceFrames(v);
    });
    tolRow->addWidget(tolerance_);
    tolRow->addWidget(new QLabel("frames", settings_));
    tolRow->addStretch();
    grid->addLayout(tolRow, r + 1, 2);

    r += 3;
    caption("Production title", 0);
    title_ = new QLineEdit(settings_);
    title_->setPlaceholderText("the film");
    title_->setAccessibleName("Production title");
    connect(title_, &QLineEdit::textEdited, this,
            [this](const QString& t) { store_.setProjectMeta(t.toStdString(), std::nullopt); });
    grid->addWidget(title_, r + 1, 0);
    grid->addWidget(hint(settings_, "Heads the master cue list & timing sheets (whole project)."), r + 2, 0);

    caption("Composer", 1);
    composer_ = new QLineEdit(settings_);
    composer_->setPlaceholderText("you");
    composer_->setAccessibleName("Composer");
    connect(composer_, &QLineEdit::textEdited, this,
            [this](const QString& t) { store_.setProjectMeta(std::nullopt, t.toStdString()); });
    grid->addWidget(composer_, r + 1, 1);

    caption("Spotting notes", 2);
    notes_ = new QPlainTextEdit(settings_);
    notes_->setPlaceholderText("“dir wants it understated until the door…”");
    notes_->setAccessibleName("Spotting notes for this cue");
    notes_->setTabChangesFocus(true);
    notes_->setFixedHeight(QFontMetrics(notes_->font()).lineSpacing() * 2 + 14);
    notes_->installEventFilter(this);
    // textChanged also fires on setPlainText, unlike a line edit's textEdited, so refresh must be
    // screened out or it would open an undo step by itself.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (filling_) return;
        typed(notes_);
        store_.setNotes(notes_->toPlainText().toStdString());
    });
    grid->addWidget(notes_, r + 1, 2, 1, 2);
    grid->addWidget(hint(settings_, "Kept with the cue and printed on the timing sheet."), r + 2, 2, 1, 2);

    layout()->addWidget(settings_);
    settings_->hide();
}

// A rename, a renumbering or a note is one undo step however many keys it takes: the step is taken at
// the first key after the field gains the keyboard (the window may open with the keyboard already there).
void CueSetup::typed(QObject* field) {
    // Further keys in the same field return here. Typing in another field opens a new step, as
    // does coming back to this one, since eventFilter clears the mark when the field gains or
    // loses the keyboard.
    if (stepTaken_ == field) return;
    store_.beginHistory();
    stepTaken_ = field;
}

bool CueSetup::eventFilter(QObject* watched, QEvent* e) {
    if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) && watched == stepTaken_) stepTaken_ = nullptr;
    return QWidget::eventFilter(watched, e);
}

void CueSetup::setSettingsOpen(bool open) {
    open_ = open;
    settings_->setVisible(open);
    // The summary's text says whether the settings are open, so it has to be rewritten.
    refresh();
}

void CueSetup::refresh() {
    filling_ = true;
    const Cue& cue = store_.cue();
    const auto count = store_.cues().size();
    // activeIndex counts from 0: index 1 of 3 cues reads "cue 2/3".
    switcher_->setText(QString("≣ cue %1/%2 ▾").arg(store_.activeIndex() + 1).arg(count));
    setQuietly(name_, QString::fromStdString(cue.name));
    const TimeSignature& first = cue.timeSignatures.front();
    summary_->setText(QString::fromStdString(rateShort(cue.rate) + "   " + formatJsNumber(first.numerator) + "/" +
                                             formatJsNumber(first.denominator) + "   " +
                                             formatTC(cue.startTC, cue.rate) + "   ") +
                      (open_ ? "⚙ close" : "⚙ settings"));

    rate_->setCurrentIndex(rate_->findData(static_cast<int>(cue.rate)));
    rateHint_->setText(QString::fromStdString(rateDescription(cue.rate).hint));
    setQuietly(number_, QString::fromStdString(cue.cueNumber));
    start_->setValue(cue.startTC, cue.rate);
    // With no out-point the field shows the timecode at the cue's duration, so the automatic end
    // can still be read.
    end_->setValue(cue.endTC ? *cue.endTC : store_.tcAtSec(store_.cueDurationSec()), cue.rate);
    autoEnd_->setVisible(cue.endTC.has_value());
    endHint_->setText(QString::fromStdString("Duration " + formatCueDuration(store_.cueDurationSec()) +
                                             (cue.endTC ? "" : " · from the last bar (set an out-point to override)")));
    if (!beats_->hasFocus()) beats_->setValue(first.numerator);
    if (!unit_->hasFocus()) unit_->setValue(first.denominator);
    beatUnit_->setCurrentIndex(beatUnit_->findData(cue.beatUnit));
    // The box holds whole frames: a tolerance of 1.5 shows as 2. filling_ keeps that rounded
    // figure from being written back.
    if (!tolerance_->hasFocus()) tolerance_->setValue(static_cast<int>(std::lround(cue.toleranceFrames)));
    setQuietly(title_, QString::fromStdString(store_.projectMeta().title));
    setQuietly(composer_, QString::fromStdString(store_.projectMeta().composer));
    // Unchanged notes are not set again, since setPlainText throws away the cursor position and
    // the undo history.
    if (!notes_->hasFocus() && notes_->toPlainText().toStdString() != cue.notes)
        notes_->setPlainText(QString::fromStdString(cue.notes));
    // An open menu would otherwise keep listing old names and counts.
    if (menu_->isVisible()) fillMenu();
    filling_ = false;
}

void CueSetup::openCueMenu() {
    // Filled before it is measured, so that its size suits the current cues. A popup is a window
    // of its own, so its position is given in screen coordinates, 4 pixels under the switcher.
    fillMenu();
    menu_->adjustSize();
    menu_->move(switcher_->mapToGlobal(QPoint(0, switcher_->height() + 4)));
    menu_->show();
}

void CueSetup::fillMenu() {
    // Rebuilt whole each time it opens: a fresh body, the old one handed back to Qt.
    if (menuBody_) menuBody_->deleteLater();
    menuBody_ = new QWidget(menu_);
    menu_->layout()->addWidget(menuBody_);
    auto* v = new QVBoxLayout(menuBody_);
    v->setContentsMargins(6, 6, 6, 6);
    const auto& cues = store_.cues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const Cue& c = cues[i];
        const std::string title = (c.cueNumber.empty() ? "" : c.cueNumber + "  ") + c.name;
        auto* rowWidget = new QWidget(menuBody_);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* pick = new QPushButton(QString::fromStdString(title + "\n" + formatTC(c.startTC, c.rate) + " · " +
                                                            plural(c.hits.size(), "sync point", "sync points")),
                                     rowWidget);
        pick->setStyleSheet("text-align: left;");
        pick->setCheckable(true);
        pick->setChecked(static_cast<int>(i) == store_.activeIndex());
        // Captured by value below; it fits the list as it stood when the menu was filled.
        const int index = static_cast<int>(i);
        connect(pick, &QPushButton::clicked, this, [this, index] {
            // The menu is hidden before the store changes, so a refresh set off by the switch
            // finds it closed and does not rebuild the rows while this click is still running. The
            // other actions here keep the same order.
            menu_->hide();
            store_.switchCue(index);
        });
        row->addWidget(pick, 1);
        // The last remaining cue gets no delete button, so the list cannot be emptied from here.
        if (cues.size() > 1) {
            auto* remove = new QPushButton("✕", rowWidget);
            remove->setToolTip("Delete this cue");
            // Built now and copied into the handler, because c refers into the store's list, which
            // may have changed by the time of the click.
            const std::string question = "Delete the cue “" + c.name + "” (" +
                                         plural(c.hits.size(), "sync point", "sync points") +
                                         ")? This can't be undone.";
            connect(remove, &QPushButton::clicked, this, [this, index, question] {
                menu_->hide();
                // Without an ask function nothing is deleted.
                if (ask_ && ask_(question)) store_.removeCue(index);
            });
            row->addWidget(remove);
        }
        v->addWidget(rowWidget);
    }
    auto* actions = new QHBoxLayout;
    auto* add = new QPushButton("＋ New cue", menuBody_);
    connect(add, &QPushButton::clicked, this, [this] {
        menu_->hide();
        store_.addCue();
    });
    auto* dup = new QPushButton("⧉ Duplicate", menuBody_);
    connect(dup, &QPushButton::clicked, this, [this] {
        menu_->hide();
        store_.duplicateCue();
    });
    actions->addWidget(add);
    actions->addWidget(dup);
    v->addLayout(actions);
}

} // namespace velvane
