/*
 * Shows the store's write-in items as a checklist, or a message when there is nothing to list.
 * Store changes and the tick and apply buttons lead to refresh, which decides whether the rows are
 * out of date and calls rebuild if so. The sets of ticked and sent keys live here and not in the
 * store, so rebuild reads them to restore each row's look. Applying and copying go through the
 * services given at construction, and their outcome is flashed through the store.
 */
#include "ui/panels/write_in_panel.h"

#include "model/cue_store.h"
#include "ui/panels/panel_text.h"
#include "ui/panels/write_in_rules.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velvane {

namespace {

QLabel* text(QWidget* parent, const QString& s, double size = 10, bool dim = false) {
    return panelText(parent, s, size, dim);
}

QPushButton* button(QWidget* parent, const QString& label, const QString& title) {
    auto* b = new QPushButton(label, parent);
    b->setToolTip(title);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

WriteInPanel::WriteInPanel(QWidget* parent, CueStore& store, WriteInServices services)
    : QWidget(parent), store_(store), services_(std::move(services)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    body_ = new QWidget;
    scroll->setWidget(body_);
    box_ = new QVBoxLayout(body_);
    box_->setContentsMargins(12, 10, 12, 10);
    box_->setSpacing(6);
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Project) || c.has(ChangeGroup::View)) refresh();
    });
    refresh(true);
}

WriteInPanel::~WriteInPanel() { store_.unsubscribe(storeToken_); }

// Prunes the tick and sent sets, then compares a text made of what the rows depend on with the one
// last built. Rebuilding only on a difference keeps the buttons in place across unrelated project
// or view changes.
void WriteInPanel::refresh(bool force) {
    const auto& items = store_.writeInItems();
    // Ticks and sends of items that synced away are forgotten.
    std::set<std::string> keys;
    for (const WriteInItem& i : items) keys.insert(i.key);
    // A key that comes back later therefore starts unticked and unsent.
    std::erase_if(done_, [&](const std::string& k) { return !keys.contains(k); });
    std::erase_if(sent_, [&](const std::string& k) { return !keys.contains(k); });

    std::string shown = std::to_string(static_cast<int>(writeInFace(store_.cue().lastSynced.has_value(), items)));
    shown += store_.following() ? "F" : "-";
    // An item with key k, text t, nothing to copy, a payload and a tick adds the line k|t||ad, so
    // a changed wording or a new tick under the same key also causes a rebuild.
    for (const WriteInItem& i : items)
        shown += "\n" + i.key + "|" + i.text + "|" + i.copyText + "|" + (i.apply ? "a" : "") +
                 (done_.contains(i.key) ? "d" : "") + (sent_.contains(i.key) ? "s" : "");
    if (!force && shown == shown_) return;
    shown_ = std::move(shown);
    rebuild();
}

void WriteInPanel::rebuild() {
    // Taking an item out of a layout leaves its widget alive, so the widgets are removed
    // separately. deleteLater is needed because a tick or apply click reaches this code from
    // inside the signal of a button being removed. One level of nested rows is emptied; a layout
    // placed inside a row would leave its widgets behind.
    while (QLayoutItem* item = box_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const auto& items = store_.writeInItems();
    switch (writeInFace(store_.cue().lastSynced.has_value(), items)) {
    case WriteInFace::NeverSynced: {
        box_->addWidget(text(body_,
                             "Once Velvane has read your score, this becomes your transcription checklist: every "
                             "tempo and meter you solve here that your score doesn't have yet, phrased ready to "
                             "type in."));
        auto* row = new QHBoxLayout;
        auto* sync = button(body_, "⟳ Sync score", "Watch your score file and re-read it on every save");
        auto* read = button(body_, "⤓ Read score", "Read your score once");
        QObject::connect(sync, &QPushButton::clicked, this, [this] {
            if (services_.watchMuseScore) services_.watchMuseScore();
        });
        QObject::connect(read, &QPushButton::clicked, this, [this] {
            if (services_.importFromMuseScore) services_.importFromMuseScore();
        });
        row->addWidget(sync);
        row->addWidget(read);
        row->addStretch();
        box_->addLayout(row);
        box_->addWidget(text(body_,
                             "MuseScore: point it at your .mscz (no export step). Other apps: export MusicXML to the "
                             "same file each time.",
                             9, true));
        break;
    }
    case WriteInFace::Clear: {
        auto* tick = text(body_, "✓", 28);
        tick->setStyleSheet(QString("color: %1;").arg(cssColor(colours().good)));
        box_->addWidget(tick);
        box_->addWidget(text(body_, "Your score says everything Velvane solved.\nNothing to write in."));
        break;
    }
    case WriteInFace::Items: {
        box_->addWidget(text(body_, QString::fromStdString(writeInLede(items.size()))));
        for (const WriteInItem& item : items) {
            const bool ticked = done_.contains(item.key);
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* tick = button(body_, ticked ? "☑" : "☐", ticked ? "Not typed in yet" : "Mark as typed in");
            tick->setFlat(true);
            // The handlers outlive this loop and the store's list may change before a click, so
            // they hold copies of the key and the copy text rather than references to item.
            const std::string key = item.key;
            QObject::connect(tick, &QPushButton::clicked, this, [this, key] {
                // erase returns how many keys it removed, so zero means the item was not ticked
                // and gets its tick now.
                if (!done_.erase(key)) done_.insert(key);
                refresh();
            });
            row->addWidget(tick);
            auto* label = text(body_, QString::fromStdString(item.text));
            QFont f = label->font();
            f.setStrikeOut(ticked);
            label->setFont(f);
            if (ticked) label->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
            row->addWidget(label, 1);
            // The button needs both follow mode and a payload; sent_ changes only its label, so it
            // can be pressed again.
            if (store_.following() && item.apply) {
                const bool wasSent = sent_.contains(key);
                auto* apply = button(body_, wasSent ? "sent…" : "→ apply",
                                     "Write this into the open MuseScore score for you (lands as one undo step "
                                     "there, then saves so the landing re-checks)");
                QObject::connect(apply, &QPushButton::clicked, this, [this, key] { this->apply(key); });
                row->addWidget(apply);
            }
            if (!item.copyText.empty()) {
                const std::string copyText = item.copyText;
                auto* copy = button(body_, "⧉", QString::fromStdString("Copy “" + copyText + "”"));
                QObject::connect(copy, &QPushButton::clicked, this, [this, copyText] { this->copy(copyText); });
                row->addWidget(copy);
            }
            box_->addLayout(row);
        }
        break;
    }
    }
    box_->addStretch();
}

// Finds the item again by key, since the list may have changed after the row was built; an item
// that is gone or has no payload is ignored.
void WriteInPanel::apply(const std::string& key) {
    const auto& items = store_.writeInItems();
    const auto it = std::find_if(items.begin(), items.end(), [&](const WriteInItem& i) { return i.key == key; });
    if (it == items.end() || !it->apply) return;
    if (services_.applyToMuseScore && services_.applyToMuseScore(writeInPayloadJson(*it->apply))) {
        sent_.insert(key);
        store_.flash("Sent to MuseScore. It applies as one undo step there, then saves; the checklist clears when the "
                     "score comes back matching.");
    } else {
        store_.flash("Couldn't reach the follow channel. Is follow switched on?");
    }
    // After a successful first send the key in sent_ alters the compared text and the rows are
    // rebuilt; a failed send adds nothing to it.
    refresh();
}

void WriteInPanel::copy(const std::string& copyText) {
    bool ok = false;
    // A supplied copy service replaces the system clipboard, with no second try through the
    // clipboard if it returns false.
    if (services_.copy) {
        ok = services_.copy(copyText);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::fromStdString(copyText));
        // setText returns nothing, so the text is read back to learn whether it arrived.
        ok = clipboard->text() == QString::fromStdString(copyText);
    }
    store_.flash(ok ? "Copied “" + copyText + "”" : std::string("Couldn’t reach the clipboard"));
}

} // namespace velvane
