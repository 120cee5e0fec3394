/*
 * Builds the recut dialog's widgets and turns what is typed, dropped or picked there into calls on
 * the cue store. Input is worked out ahead of the button press: the shift sentence, the respot
 * difference in diff_ and the region shifts in shifts_, the last two being exactly what their
 * buttons apply. The constructor subscribes to the store and ends in reset(); a project change
 * runs refresh(), which recomputes all three against the current cue and its rate. Shifting,
 * restoring, respotting and conforming close the dialog once done, through callbacks in services_
 * that may be empty.
 */
#include "ui/panels/recut_panel.h"

#include "host/file_services.h"
#include "model/cue_store.h"
#include "ui/format.h"
#include "ui/panels/hit_list_rules.h"
#include "ui/panels/panel_text.h"
#include "ui/panels/recut_rules.h"
#include "ui/theme.h"
#include "ui/timecode_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <filesystem>

namespace velvane {

namespace {

QLabel* text(QWidget* parent, const QString& s, double size = 10, bool dim = false) {
    return panelText(parent, s, size, dim);
}

QLabel* heading(QWidget* parent, const QString& s) { return panelHeading(parent, s, 10.5); }

// The height is fixed from the font's line spacing plus 14 pixels for the frame and margins, so 3
// lines at a spacing of 15 give 59. The font has to be set before it is measured.
QPlainTextEdit* textArea(QWidget* parent, const QString& placeholder, int lines, const QString& name) {
    auto* t = new QPlainTextEdit(parent);
    t->setPlaceholderText(placeholder);
    t->setFont(monoFont(9.5));
    // Tab moves on to the next field instead of typing a tab character into the list.
    t->setTabChangesFocus(true);
    t->setAccessibleName(name);
    const int line = QFontMetrics(t->font()).lineSpacing();
    t->setFixedHeight(line * lines + 14);
    return t;
}

QFrame* rule(QWidget* parent) {
    auto* r = new QFrame(parent);
    r->setFrameShape(QFrame::HLine);
    r->setStyleSheet(QString("color: %1;").arg(cssColor(colours().line)));
    return r;
}

// Empties a layout but keeps the layout itself, so it can be filled again. Nested layouts are
// emptied first, then deleted as items of their parent.
void clearLayout(QLayout* box) {
    while (QLayoutItem* item = box->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget is released separately;
        // deleteLater waits for the event loop, which keeps this usable from inside a signal
        // handler.
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

} // namespace

RecutPanel::RecutPanel(QWidget* parent, CueStore& store, RecutServices services)
    : QWidget(parent), store_(store), services_(std::move(services)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel("✂ The picture changed", this);
    title->setFont(uiFont(13, true));
    auto* close = new QPushButton("✕", this);
    close->setToolTip("Close");
    close->setFixedWidth(34);
    close->setFocusPolicy(Qt::TabFocus);
    QObject::connect(close, &QPushButton::clicked, this, [this] {
        if (services_.close) services_.close();
    });
    head->addWidget(title, 1);
    head->addWidget(close);
    v->addLayout(head);

    // 1. Keep a version.
    v->addWidget(text(this, "Before conforming, keep a version:"));
    auto* keepRow = new QHBoxLayout;
    f_.versionName = new QLineEdit(this);
    f_.versionName->setPlaceholderText("Director's Cut v3");
    f_.versionName->setAccessibleName("Version name");
    auto* keep = new QPushButton("Keep", this);
    f_.restore = new QComboBox(this);
    f_.restore->setAccessibleName("Restore a kept version");
    keepRow->addWidget(f_.versionName, 1);
    keepRow->addWidget(keep);
    keepRow->addWidget(f_.restore);
    v->addLayout(keepRow);
    QObject::connect(keep, &QPushButton::clicked, this, [this] { keepVersion(); });
    QObject::connect(f_.versionName, &QLineEdit::returnPressed, this, [this] { keepVersion(); });
    // The signal comes only from a choice by the user, not from setCurrentIndex. Entry 0 is the
    // "restore…" hint, so entry 1 stands for version 0.
    QObject::connect(f_.restore, &QComboBox::activated, this, [this](int i) {
        if (i > 0) restoreVersion(i - 1);
    });
    v->addWidget(rule(this));

    // 2. Shift everything after an edit point.
    v->addWidget(heading(this, "Shift everything after an edit point"));
    auto* shiftRow = new QHBoxLayout;
    // The field reports a timecode through this callback, which keeps editPoint_ and the preview
    // in step. Text still being typed is picked up separately in shift().
    f_.editTC = new TimecodeInput(
        this,
        [this](const Timecode& tc) {
            editPoint_ = tc;
            updatePreview();
        },
        "Edit point timecode");
    f_.delta = new QSpinBox(this);
    f_.delta->setRange(-1000000, 1000000);
    f_.delta->setAccessibleName("Frames added or removed");
    f_.delta->setFont(monoFont(10));
    f_.delta->setMinimumWidth(80);
    shiftRow->addWidget(text(this, "From"));
    shiftRow->addWidget(f_.editTC);
    shiftRow->addWidget(text(this, "move by"));
    shiftRow->addWidget(f_.delta);
    shiftRow->addWidget(text(this, "frames"));
    shiftRow->addStretch();
    v->addLayout(shiftRow);
    f_.allCues = new QCheckBox(this);
    QObject::connect(f_.allCues, &QCheckBox::toggled, this, [this] { updatePreview(); });
    v->addWidget(f_.allCues);
    f_.preview = text(this, {}, 9.5, true);
    v->addWidget(f_.preview);
    auto* shiftButton = new QPushButton("Shift", this);
    shiftButton->setProperty("primary", true);
    QObject::connect(shiftButton, &QPushButton::clicked, this, [this] { shift(); });
    auto* shiftActions = new QHBoxLayout;
    shiftActions->addStretch();
    shiftActions->addWidget(shiftButton);
    v->addLayout(shiftActions);
    v->addWidget(rule(this));

    // 3. Respot against a fresh list.
    auto* respotHead = new QHBoxLayout;
    respotHead->addWidget(heading(this, "Match a fresh spotting list"));
    respotHead->addWidget(text(this, "(this cue)", 9.5, true));
    respotHead->addStretch();
    v->addLayout(respotHead);
    v->addWidget(text(this,
                      "Paste or drop editorial's new markers: sync points match by name, and you approve what "
                      "changes.",
                      9.5, true));
    f_.respotText = textArea(this, "01:00:04:12  door slam\n…or drop the new CSV / EDL here", 3, "New spotting list");
    // A scrolling text box receives its drag and drop events on the viewport, so the filter goes
    // there and not on the box itself.
    f_.respotText->viewport()->installEventFilter(this);
    QObject::connect(f_.respotText, &QPlainTextEdit::textChanged, this, [this] { updateRespot(); });
    v->addWidget(f_.respotText);
    auto* choose = new QPushButton("Choose a file…", this);
    QObject::connect(choose, &QPushButton::clicked, this, [this] {
        // Without a picker the button does nothing, and a picker that returns no path leaves the
        // text as it was.
        if (!services_.pickFile) return;
        if (const auto path = services_.pickFile("Spotting list", SPOTTING_EXTENSIONS)) loadRespotFile(*path);
    });
    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(choose);
    chooseRow->addStretch();
    v->addLayout(chooseRow);
    // One label serves both an unreadable file and a list without timecodes. It stays hidden until
    // one of them sets it, and each updateRespot() hides it again.
    respotMessage_ = text(this, {}, 9.5);
    respotMessage_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().warning)));
    respotMessage_->hide();
    v->addWidget(respotMessage_);
    f_.respotDiff = new QWidget(this);
    auto* diffOuter = new QVBoxLayout(f_.respotDiff);
    diffOuter->setContentsMargins(0, 0, 0, 0);
    // A long list of moves scrolls inside the dialog instead of pushing it off the window.
    auto* diffScroll = new QScrollArea(f_.respotDiff);
    diffScroll->setFrameShape(QFrame::NoFrame);
    diffScroll->setWidgetResizable(true);
    diffScroll->setMaximumHeight(170);
    auto* diffLines = new QWidget;
    // The scroll area takes ownership of the widget here, which is why it was made without a
    // parent.
    diffScroll->setWidget(diffLines);
    diffBox_ = new QVBoxLayout(diffLines);
    diffBox_->setContentsMargins(0, 0, 0, 0);
    diffBox_->setSpacing(2);
    diffOuter->addWidget(diffScroll);
    f_.addNew = new QCheckBox(f_.respotDiff);
    // New points are added unless the composer unticks this, while removing points starts unticked
    // and so needs a deliberate choice. Neither box is reset afterwards, so a changed tick lasts
    // as long as the panel.
    f_.addNew->setChecked(true);
    f_.removeMissing = new QCheckBox(f_.respotDiff);
    diffOuter->addWidget(f_.addNew);
    diffOuter->addWidget(f_.removeMissing);
    f_.applyRespot = new QPushButton("Apply respot", f_.respotDiff);
    f_.applyRespot->setProperty("primary", true);
    QObject::connect(f_.applyRespot, &QPushButton::clicked, this, [this] { applyRespot(); });
    auto* respotActions = new QHBoxLayout;
    respotActions->addStretch();
    respotActions->addWidget(f_.applyRespot);
    diffOuter->addLayout(respotActions);
    f_.respotDiff->hide();
    v->addWidget(f_.respotDiff);
    v->addWidget(rule(this));

    // 4. Editorial change list.
    v->addWidget(heading(this, "Editorial change list: old vs new"));
    v->addWidget(text(this,
                      "Paste the OLD marker list/EDL and the NEW one; every region's shift is computed and every "
                      "sync point (all cues) moves with its region.",
                      9.5, true));
    auto* lists = new QHBoxLayout;
    f_.oldList = textArea(this, "OLD list…", 4, "Old change list");
    f_.newList = textArea(this, "NEW list…", 4, "New change list");
    lists->addWidget(f_.oldList);
    lists->addWidget(f_.newList);
    v->addLayout(lists);
    for (QPlainTextEdit* t : {f_.oldList, f_.newList})
        QObject::connect(t, &QPlainTextEdit::textChanged, this, [this] { updateChangeList(); });
    f_.changeSummary = text(this, {}, 9.5);
    f_.conform = new QPushButton("Conform all cues", this);
    f_.conform->setProperty("primary", true);
    QObject::connect(f_.conform, &QPushButton::clicked, this, [this] { conformAll(); });
    auto* conformRow = new QHBoxLayout;
    conformRow->addWidget(f_.changeSummary, 1);
    conformRow->addWidget(f_.conform);
    v->addLayout(conformRow);
    f_.changeSummary->hide();
    f_.conform->hide();

    // Versions, cues and the rate may all have changed with the project, so everything shown is
    // worked out again.
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Project)) refresh();
    });
    // Has to come last: it fills and recomputes widgets from all four sections, so each of them
    // must exist by now.
    reset();
}

// The store's callback captures this panel, so it must be gone before the panel is.
RecutPanel::~RecutPanel() { store_.unsubscribe(storeToken_); }

// The pasted lists are not cleared here; refresh() compares them again with the cue that is now
// current.
void RecutPanel::reset() {
    // Setting the checkbox can fire its toggled signal, which would run the preview on half-filled
    // fields. The flag holds that back, and refresh() then runs the preview once the flag is down.
    filling_ = true;
    editPoint_ = store_.cue().startTC;
    f_.delta->setValue(0);
    f_.allCues->setChecked(store_.cues().size() > 1);
    f_.versionName->clear();
    filling_ = false;
    refresh();
}

// Brings every derived widget in line with the store while keeping the edit point, the frame count
// and the pasted text. Safe to repeat, as nothing here writes to the store.
void RecutPanel::refresh() {
    const Cue& cue = store_.cue();
    f_.editTC->setValue(editPoint_, cue.rate);
    const std::size_t count = store_.cues().size();
    f_.allCues->setVisible(count > 1);
    f_.allCues->setText(QString("Apply across all %1 cues (a recut shifts the whole picture, so every cue moves "
                                "together)")
                            .arg(count));
    f_.restore->blockSignals(true);
    f_.restore->clear();
    // The hint takes the first place and shifts the versions down by one: with two kept, entry 2
    // is version 1. The activated handler subtracts that one, so the order here must stay the
    // store's order.
    f_.restore->addItem("restore…");
    for (const VersionSnapshot& version : store_.versions()) f_.restore->addItem(QString::fromStdString(version.name));
    f_.restore->setCurrentIndex(0);
    f_.restore->blockSignals(false);
    f_.restore->setVisible(!store_.versions().empty());
    updatePreview();
    updateRespot();
    updateChangeList();
}

// The pointers refer to cues the store holds, so they are for immediate use and must not be kept
// across a change to the cues.
std::vector<const Cue*> RecutPanel::consideredCues() const {
    std::vector<const Cue*> out;
    // The tick alone isn't enough: with a single cue the box is hidden but may still be checked.
    // shift() uses the same test, so the preview and the action cover the same cues.
    if (f_.allCues->isChecked() && store_.cues().size() > 1)
        for (const Cue& c : store_.cues()) out.push_back(&c);
    else
        out.push_back(&store_.cue());
    return out;
}

void RecutPanel::updatePreview() {
    if (filling_) return;
    f_.preview->setText(QString::fromStdString(shiftPreview(consideredCues(), editPoint_, store_.cue().rate).text));
}

// The number of versions already kept goes along so that a blank name can be numbered. The panel
// stays open, since keeping a version comes before the conforming itself.
void RecutPanel::keepVersion() {
    store_.saveVersion(keptVersionName(f_.versionName->text().toStdString(), store_.versions().size()));
    f_.versionName->clear();
}

void RecutPanel::restoreVersion(int index) {
    const auto& versions = store_.versions();
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= versions.size()) return;
    // With no ask callback the answer counts as no, so nothing is restored without a confirmation.
    const bool yes = services_.ask && services_.ask(restoreQuestion(versions[static_cast<std::size_t>(index)].name));
    // Put back on the hint whatever the answer, so that the same version can be picked again.
    f_.restore->setCurrentIndex(0);
    if (!yes) return;
    if (!store_.restoreVersion(index)) {
        store_.flash("Couldn't restore that version: its copy can't be read. Nothing changed");
        return;
    }
    if (services_.close) services_.close();
}

// Checks run before anything changes: the typed edit point, then the frame count, then the
// question when several cues are involved. A failure or a refusal at any of them returns with the
// dialog still open and the cues unmoved.
void RecutPanel::shift() {
    // A timecode still being typed counts: the composer pressed Shift with it in the field.
    if (f_.editTC->editing()) {
        // Text that isn't a valid timecode at this cue's rate stops the shift with the parser's
        // reason, and editPoint_ keeps its earlier value.
        const TCParse parsed = parseAndValidateTC(f_.editTC->text().toStdString(), store_.cue().rate);
        if (!parsed.tc) {
            store_.flash("Edit point: " + parsed.reason);
            return;
        }
        editPoint_ = *parsed.tc;
    }
    // Commits digits still being typed, so value() returns what the field shows.
    f_.delta->interpretText();
    const int d = f_.delta->value();
    if (d == 0) {
        store_.flash("Set how many frames the picture moved (±)");
        return;
    }
    // Only a shift across several cues asks first, because undo covers just the current one. A
    // shift in this cue alone goes straight through.
    const bool across = f_.allCues->isChecked() && store_.cues().size() > 1;
    if (across) {
        // Counted afresh, since the edit point may have been taken from the field a moment ago and
        // the preview label wouldn't show it yet.
        const ShiftPreview p = shiftPreview(consideredCues(), editPoint_, store_.cue().rate);
        const std::string question =
            shiftAcrossQuestion(p.hits, static_cast<int>(store_.cues().size()), static_cast<long long>(d),
                                store_.cue().rate, mixedRates(store_.cues()));
        if (!services_.ask || !services_.ask(question)) return;
    }
    // Both the edit point and the distance are passed as frames at the current cue's rate, even
    // when cues with other rates move too.
    const std::string report = store_.recutRipple(tcToFrames(editPoint_, store_.cue().rate), d, across);
    store_.flash(report);
    if (services_.close) services_.close();
}

// Visibility in Qt includes the parents, so this is also empty while the panel itself is hidden.
QString RecutPanel::respotMessage() const { return respotMessage_->isVisible() ? respotMessage_->text() : QString(); }

// Success goes through the text box: setting its text fires textChanged, and updateRespot() builds
// the difference just as it does for pasted text. On failure the box keeps what it had and only
// the message appears.
void RecutPanel::loadRespotFile(const std::string& path) {
    const TextRead read = readFileText(path);
    if (!read.text) {
        respotMessage_->setText(QString::fromStdString(
            "Couldn't read " + std::filesystem::path(path).filename().string() + ": " + read.error));
        respotMessage_->show();
        return;
    }
    f_.respotText->setPlainText(QString::fromStdString(*read.text));
}

// Old results are dropped and hidden first, so each early return leaves diff_ empty and
// applyRespot() with nothing to apply. Blank text ends without a message; text without a timecode
// gets one.
void RecutPanel::updateRespot() {
    const std::string textNow = f_.respotText->toPlainText().toStdString();
    const Cue& cue = store_.cue();
    diff_.reset();
    clearLayout(diffBox_);
    respotMessage_->hide();
    f_.respotDiff->hide();
    if (textNow.find_first_not_of(" \t\r\n") == std::string::npos) return relayout();
    // The list is read at the current cue's rate, so a change of rate means parsing again, which
    // refresh() does.
    const std::vector<SpottedHit> entries = parseSpottingText(textNow, cue.rate);
    if (entries.empty()) {
        respotMessage_->setText(
            QString::fromStdString("No timecodes found at " + std::string(rateKeyText(cue.rate)) + " fps."));
        respotMessage_->show();
        return relayout();
    }
    diff_ = respotDiff(cue, entries, cue.rate);
    QWidget* box = f_.respotDiff;
    if (!diff_->moved.empty()) {
        diffBox_->addWidget(heading(box, "Moved"));
        for (const RespotMove& m : diff_->moved) {
            auto* line = new QLabel(box);
            line->setTextFormat(Qt::RichText);
            line->setFont(uiFont(9.5));
            // The label is escaped because the line is rich text: a name such as "<hit>" would
            // otherwise be taken as a tag. All four strings go into one arg call, so a "%2" inside
            // a name is not replaced.
            line->setText(QString("<b>%1</b> %2 → %3 (%4f)")
                              .arg(QString::fromStdString(m.label).toHtmlEscaped(),
                                   QString::fromStdString(formatTC(m.oldTC, cue.rate)),
                                   QString::fromStdString(formatTC(m.newTC, cue.rate)),
                                   QString::fromStdString(signedFrames(m.deltaFrames))));
            diffBox_->addWidget(line);
        }
    }
    if (diff_->unchanged > 0) diffBox_->addWidget(text(box, QString("%1 unchanged").arg(diff_->unchanged), 9.5, true));
    if (!diff_->ambiguous.empty())
        diffBox_->addWidget(text(box, QString::fromStdString(respotAmbiguousText(diff_->ambiguous)), 9.5, true));
    // Each box shows only when it has something to act on. Hiding it doesn't change its tick,
    // which applyRespot() still reads.
    f_.addNew->setVisible(!diff_->added.empty());
    f_.addNew->setText(QString::fromStdString(respotAddText(diff_->added, cue.rate)));
    f_.removeMissing->setVisible(!diff_->missing.empty());
    f_.removeMissing->setText(QString::fromStdString(respotRemoveText(diff_->missing, cue.rate)));
    f_.respotDiff->show();
    relayout();
}

// Does nothing while the panel is hidden, as during construction, when reset() already reaches it.
void RecutPanel::relayout() {
    if (services_.relayout && isVisible()) services_.relayout();
}

// Applies the stored difference, not the text, so what is carried out is what the composer saw
// listed.
void RecutPanel::applyRespot() {
    if (!diff_) return;
    RespotOptions options;
    options.addNew = f_.addNew->isChecked();
    options.removeMissing = f_.removeMissing->isChecked();
    const RespotCounts counts = store_.applyRespotDiff(*diff_, options);
    store_.flash(respotNotice(counts));
    // Must follow the apply: clearing the text fires updateRespot(), which empties diff_.
    f_.respotText->clear();
    if (services_.close) services_.close();
}

// Both lists are needed; with either one empty of timecodes, shifts_ stays empty and the summary
// and button are hidden. Runs on each edit of either box.
void RecutPanel::updateChangeList() {
    const RateKey rate = store_.cue().rate;
    const auto oldEntries = parseSpottingText(f_.oldList->toPlainText().toStdString(), rate);
    const auto newEntries = parseSpottingText(f_.newList->toPlainText().toStdString(), rate);
    shifts_.clear();
    if (!oldEntries.empty() && !newEntries.empty())
        shifts_ = changeListShifts(changeEventsOf(oldEntries, rate), changeEventsOf(newEntries, rate));
    f_.changeSummary->setVisible(!shifts_.empty());
    f_.conform->setVisible(!shifts_.empty());
    if (!shifts_.empty()) f_.changeSummary->setText(QString::fromStdString(changeListSummary(shifts_)));
    relayout();
}

// Goes through without a question. The boxes are cleared only after the shifts are applied and
// counted, because clearing runs updateChangeList(), which empties shifts_.
void RecutPanel::conformAll() {
    if (shifts_.empty()) return;
    const int moved = store_.applyChangeList(shifts_);
    store_.flash(conformNotice(moved));
    f_.oldList->clear();
    f_.newList->clear();
    if (services_.close) services_.close();
}

// A marker file dropped on the respot box fills it with the file's text.
bool RecutPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched != f_.respotText->viewport()) return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
        // Qt's drag-enter and drag-move events derive from the drop event, so one cast serves
        // both.
        auto* d = static_cast<QDropEvent*>(e);
        // Returning false leaves dragged text to the editor's own handling. Only drags that carry
        // URLs are taken over.
        if (!d->mimeData()->hasUrls()) return false;
        d->acceptProposedAction();
        return true;
    }
    if (e->type() == QEvent::Drop) {
        auto* d = static_cast<QDropEvent*>(e);
        if (!d->mimeData()->hasUrls()) return false;
        d->acceptProposedAction();
        const QList<QUrl> urls = d->mimeData()->urls();
        // Only the first URL is used, and only when it is a local file. Other URL drops are still
        // consumed, so their address isn't inserted as text.
        if (!urls.isEmpty() && urls.first().isLocalFile()) loadRespotFile(urls.first().toLocalFile().toStdString());
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace velvane
