/*
 * Fills the shell's pop-up layers with their widgets and carries out the exports started from
 * them. The score, export, display and text panels are emptied and rebuilt by resetPanel, so they
 * show the settings of that moment; the shortcuts overlay and the recut dialog lay out their panel
 * without emptying it. Clicks run lambdas that keep a reference to the shell, so the shell must
 * outlive the widgets. An export click closes the menu, asks where to save, renders the content
 * and sends the bytes to the host, and ends in a notice or a glitch report.
 */
#include "app/shell_menus.h"
#include "app/interchange_menu.h"

#include "app/shell_window.h"
#include "audio/audio_engine.h"
#include "audio/click_track.h"
#include "audio/ltc_track.h"
#include "host/app_identity.h"
#include "host/base64.h"
#include "model/cue_store.h"
#include "timing-core/export_package.h"
#include "ui/documents.h"
#include "ui/format.h"
#include "ui/layers.h"
#include "ui/panels/recut_panel.h"
#include "ui/shell_rules.h"
#include "ui/stage/stage.h"
#include "ui/stage/sync_menu.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace velvane {

namespace {

// One menu row: a label with a smaller explanation under it; a click runs the action.
class MenuEntry : public QFrame {
  public:
    // Either text may be empty. Without a label the row is just the small explanation, as in the
    // click rate switch of the export menu.
    MenuEntry(QWidget* parent, const QString& label, const QString& explanation, std::function<void()> action)
        : QFrame(parent), action_(std::move(action)) {
        const Palette& pal = colours();
        setObjectName("menuEntry");
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // The rules name the entry by its object name, so the rounded corners and the hover colour
        // don't spread to the labels inside it.
        setStyleSheet(
            QString("#menuEntry { border-radius: 6px; } #menuEntry:hover { background: rgba(232,149,58,0.14); }"));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(10, 6, 10, 6);
        box->setSpacing(1);
        if (!label.isEmpty()) {
            auto* l = new QLabel(label, this);
            l->setStyleSheet(QString("color: %1; font-weight: bold;").arg(cssColor(pal.text)));
            box->addWidget(l);
        }
        explanation_ = new QLabel(explanation, this);
        explanation_->setVisible(!explanation.isEmpty());
        explanation_->setWordWrap(true);
        explanation_->setStyleSheet(QString("color: %1; font-size: 9pt;").arg(cssColor(pal.dimText)));
        box->addWidget(explanation_);
        // A row without a label is announced by its explanation, so assistive tools still have a
        // name for it.
        setAccessibleName(label.isEmpty() ? explanation : label);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Accepted whether or not the action runs, so the release doesn't travel on to the parent
        // widget.
        e->accept();
        // The action runs on release and only with the pointer still over the row, so a press can
        // be called off by dragging away. An empty action is skipped.
        if (rect().contains(e->position().toPoint()) && action_) action_();
    }

  private:
    std::function<void()> action_;
    QLabel* explanation_;
};

// Empties a layer's panel and gives it a fresh vertical layout.
QVBoxLayout* resetPanel(BackdropLayer& layer, int width) {
    // Returns a layout already installed on the panel, with default margins and spacing that a
    // caller may change afterwards. The old layout has to go first, because Qt doesn't install a
    // second layout on a widget that has one.
    QFrame* panel = layer.panel();
    if (QLayout* old = panel->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            // deleteLater leaves the widget alive until control is back in the event loop, so a
            // panel can be reset from the click handler of one of its own widgets. The layout item
            // is not the widget and is deleted at once.
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        delete old;
    }
    // Widgets in nested layouts, such as the button row of the display menu, are not items of the
    // outer layout and are caught here as children of the panel. Many widgets get a second
    // deleteLater this way, which Qt allows.
    for (QObject* child : panel->children())
        if (child->isWidgetType()) static_cast<QWidget*>(child)->deleteLater();
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(2);
    panel->setFixedWidth(width);
    return box;
}

QLabel* dimLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QString("color: %1; font-size: 9pt;").arg(cssColor(colours().dimText)));
    return l;
}

// The rate is copied into the renderer, which therefore doesn't follow a later change of the
// preference.
ClickTrackRenderer clickRenderer(int sampleRate) {
    return [sampleRate](const Cue& cue, const CueReport& report) { return renderCueClickWav(cue, report, sampleRate); };
}

// `withLtc`: the click track in stereo, the cue's timecode as LTC on the right channel.
void writeExport(ShellWindow& shell, ExportWhat what, Preferences* prefs, bool withLtc = false) {
    // Exports one file. The path is asked for before anything is rendered, so a cancelled dialog
    // costs no work and leaves no message.
    CueStore& store = shell.store();
    ProjectContent project{store.cues(), store.activeIndex(), store.projectMeta(), store.versions()};
    const auto path = shell.pickExportFile(suggestedFileName(what, store.cue(), store.projectMeta()),
                                           what == ExportWhat::midi ? "MIDI" : "Export", exportExtensions(what));
    if (!path) return;
    const int sampleRate = clickSampleRate(prefs);
    // Takes the place of the plain click renderer when `withLtc` is set. The kind of export is
    // still ExportWhat::click, so the suggested name and the extensions are those of the plain
    // click track.
    const ClickTrackRenderer withCode = [sampleRate](const Cue& cue, const CueReport& report) {
        return renderCueClickLtcWav(cue, report, sampleRate);
    };
    const ExportFile file = exportOne(what, project, static_cast<std::size_t>(store.activeIndex()), store.report(),
                                      withLtc ? withCode : clickRenderer(sampleRate));
    // The bytes may be binary, as in a WAV or MIDI file, so they are passed to the host as base64
    // text.
    const HostReply r =
        shell.callHost("write_file_bytes", {{"path", *path}, {"contentsB64", encodeBase64(file.bytes)}});
    if (!r.ok()) {
        shell.reportGlitch(r.error);
        return;
    }
    std::string notice = exportNotice(what, sampleRate);
    // The code at the file's first sample is the count-off's, not the cue's start.
    if (withLtc)
        notice += ", LTC on the right channel from " +
                  formatTC(ltcCodeAtFileStart(store.cue(), store.report()), store.cue().rate);
    store.flash(notice);
}

// Writes the files of the package into one folder. Rendering and writing alternate: each file
// handed over by forEachPackageFile is sent to the host before the callback returns.
void exportEveryCue(ShellWindow& shell, Preferences* prefs) {
    CueStore& store = shell.store();
    const auto dir = shell.pickFolder();
    if (!dir) return;
    ProjectContent project{store.cues(), store.activeIndex(), store.projectMeta(), store.versions()};
    std::size_t written = 0;
    std::string failure;
    const int sampleRate = clickSampleRate(prefs);
    // Beside each click track, the cue's timecode as LTC alone, for a recorder or DAW that chases LTC.
    const ClickTrackRenderer ltc = [sampleRate](const Cue& cue, const CueReport& report) {
        return renderCueLtcWav(cue, report, sampleRate);
    };
    // Filled by the DAWproject renderer while the package is being made, so it is complete only
    // after forEachPackageFile has returned.
    std::vector<std::string> warnings;
    forEachPackageFile(
        project, clickRenderer(sampleRate),
        [&](ExportFile&& f) {
            const HostReply r = shell.callHost("write_file_bytes",
                                               {{"path", *dir + "/" + f.name}, {"contentsB64", encodeBase64(f.bytes)}});
            if (!r.ok()) {
                // The error is kept for after the walk, and the false result tells the walker that
                // this write failed. Files already written are left in the folder.
                failure = r.error;
                return false;
            }
            // Counts successful writes only, so the notice after a failure still gives the number
            // of files that reached the folder.
            ++written;
            return true;
        },
        ltc, dawProjectRenderer(project, sampleRate, warnings));
    if (!failure.empty()) shell.reportGlitch(failure);
    // The notice is shown after a failure as well, with the count reached by then.
    const std::string notice = packageNotice(written, store.cues().size());
    // A single warning is quoted in full, while three become "3 warnings"; the report behind the
    // notice holds the whole list in both cases.
    if (warnings.empty())
        store.flash(notice);
    else
        store.flashReport(
            notice + " · ⚠ " +
                (warnings.size() == 1 ? warnings.front() : std::to_string(warnings.size()) + " warnings") + " (show)",
            ReadReport{"Export every cue", warnings});
}

} // namespace

// Only the stored text "44100" selects 44.1 kHz. A missing preference store, an unset key or any
// other text gives 48000, so callers get one of two rates and need no check of their own.
int clickSampleRate(Preferences* prefs) {
    const auto v = prefs ? prefs->read(CLICK_RATE_KEY) : std::nullopt;
    return v && *v == "44100" ? 44100 : 48000;
}

void buildScoreMenu(ShellWindow& shell, BackdropLayer& layer) {
    QVBoxLayout* box = resetPanel(layer, 340);
    QFrame* panel = layer.panel();
    // Copied into the actions below, since this local is gone by the time a row is clicked. Each
    // action closes the menu before it starts its import or watch.
    auto close = [&shell] { shell.closeLayer(ShellLayer::ScoreMenu); };
    box->addWidget(new MenuEntry(panel, "⟳ Keep in sync",
                                 "recommended: every save of your score re-checks the sync points (.mscz needs no "
                                 "export step)",
                                 [&shell, close] {
                                     close();
                                     shell.watchMuseScore();
                                 }));
    box->addWidget(
        new MenuEntry(panel, "⤓ Check once", "read tempo & meter now, without watching the file", [&shell, close] {
            close();
            shell.importFromMuseScore();
        }));
    box->addWidget(new MenuEntry(panel, "♪ Read a MIDI mockup",
                                 ".mid · its notes appear in the timeline's score lane (tempo stays yours)",
                                 [&shell, close] {
                                     close();
                                     shell.importMidiMockup();
                                 }));
}

// Reads the preflight line and the click rate once, while building. A change to either shows only
// after the menu is built again.
void buildExportMenu(ShellWindow& shell, BackdropLayer& layer, Preferences* prefs) {
    QVBoxLayout* box = resetPanel(layer, 360);
    QFrame* panel = layer.panel();
    const Palette& pal = colours();
    // No line means no label, and the menu then starts with its first entry.
    if (const auto line = preflightLine(shell.store())) {
        auto* l = new QLabel(QString::fromStdString(line->text), panel);
        l->setWordWrap(true);
        l->setStyleSheet(
            QString("color: %1; padding: 4px 10px;").arg(cssColor(line->warning ? pal.warning : pal.good)));
        box->addWidget(l);
    }
    // The outer lambda may capture locals by reference because it is called only during this
    // build. The click action outlives the build, so it copies `what` and `prefs`.
    auto item = [&](const QString& label, const QString& explanation, ExportWhat what) {
        box->addWidget(new MenuEntry(panel, label, explanation, [&shell, what, prefs] {
            shell.closeLayer(ShellLayer::ExportMenu);
            writeExport(shell, what, prefs);
        }));
    };
    // Used for the texts and the switch below. The exports themselves read the preference again
    // when clicked.
    const int rate = clickSampleRate(prefs);
    item("Score template", ".musicxml · your bars, meters & sync points, ready to open in your notation software",
         ExportWhat::skeleton);
    item("MIDI tempo track", "→ your notation software", ExportWhat::midi);
    box->addWidget(new MenuEntry(
        panel, "Click track",
        QString(".wav · the click in the conductor's ear · %1").arg(rate == 44100 ? "44.1 kHz" : "48 kHz"),
        [&shell, prefs] {
            shell.closeLayer(ShellLayer::ExportMenu);
            writeExport(shell, ExportWhat::click, prefs);
        }));
    box->addWidget(new MenuEntry(panel, "Click track + LTC",
                                 ".wav · stereo: the click left, the cue's timecode as LTC right, for a recorder "
                                 "or DAW that chases LTC",
                                 [&shell, prefs] {
                                     shell.closeLayer(ShellLayer::ExportMenu);
                                     writeExport(shell, ExportWhat::click, prefs, true);
                                 }));
    // Offers the rate that is not in use. At 48000 it proposes 44.1 kHz, and a click stores
    // "44100", so the rebuilt menu says 44.1 kHz and offers 48 kHz.
    box->addWidget(new MenuEntry(panel, "",
                                 rate == 48000 ? "deliver clicks at 44.1 kHz instead (music-only sessions)"
                                               : "deliver clicks at 48 kHz instead (picture sessions)",
                                 [&shell, &layer, prefs, rate] {
                                     // Without a preference store nothing is saved, and the menu
                                     // comes back at 48 kHz. Otherwise the write comes before the
                                     // queued reopening, which needs the new value. Queuing lets
                                     // this click handler finish before the layer is opened again,
                                     // and the call is dropped if the layer is destroyed first.
                                     if (prefs) prefs->write(CLICK_RATE_KEY, rate == 48000 ? "44100" : "48000");
                                     // The menu stays open and reads the new rate at once.
                                     QMetaObject::invokeMethod(
                                         &layer, [&shell] { shell.openLayer(ShellLayer::ExportMenu); },
                                         Qt::QueuedConnection);
                                 }));
    // The adder captures locals by reference, which holds because addInterchangeEntries calls it
    // before returning and doesn't keep it.
    addInterchangeEntries(shell, prefs,
                          [&](const QString& label, const QString& explanation, std::function<void()> act) {
                              box->addWidget(new MenuEntry(panel, label, explanation, std::move(act)));
                          });
    item("Timing sheet", ".html · print to PDF", ExportWhat::timingSheet);
    item("Sync points", ".csv", ExportWhat::hitsCsv);
    item("Measure table", ".csv", ExportWhat::measuresCsv);
    // A thin line sets off the entries that cover every cue from the ones above.
    auto* rule = new QFrame(panel);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QString("background: %1; margin: 4px 0;").arg(cssColor(pal.line)));
    box->addWidget(rule);
    item("Master cue list", "every cue, one page: the spotting deliverable (.html, print to PDF)",
         ExportWhat::masterHtml);
    item("Master cue list (CSV)", "for spreadsheets & the royalty cue sheet", ExportWhat::masterCsv);
    box->addWidget(new MenuEntry(panel, "Export every cue…",
                                 "timing sheet, tempo MIDI, template, DAWproject, click and LTC per cue, into one folder",
                                 [&shell, prefs] {
                                     shell.closeLayer(ShellLayer::ExportMenu);
                                     exportEveryCue(shell, prefs);
                                 }));
}

// `audio` may be null, in which case the output row is left out. The controls act at once and the
// menu stays open, except for the reset entry at the end.
void buildDisplayMenu(ShellWindow& shell, BackdropLayer& layer, AudioEngine* audio) {
    QVBoxLayout* box = resetPanel(layer, 330);
    QFrame* panel = layer.panel();
    CueStore& store = shell.store();
    const Palette& pal = colours();
    box->setSpacing(8);

    auto* sizeRow = new QHBoxLayout;
    auto* sizeLabel = new QLabel("App size", panel);
    auto* minus = new QPushButton("−", panel);
    auto* pct = new QLabel(QString("%1%").arg(scalePercent(shell.effectiveScale())), panel);
    pct->setFont(monoFont(10, true));
    pct->setAlignment(Qt::AlignCenter);
    pct->setMinimumWidth(48);
    auto* plus = new QPushButton("+", panel);
    // A focused push button is pressed by Space, which is the play/pause key here, so these
    // buttons take no focus.
    for (QPushButton* b : {minus, plus}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(34);
    }
    sizeRow->addWidget(sizeLabel, 1);
    sizeRow->addWidget(minus);
    sizeRow->addWidget(pct);
    sizeRow->addWidget(plus);
    box->addLayout(sizeRow);
    // The menu stays open while the size steps.
    QObject::connect(minus, &QPushButton::clicked, panel, [&shell, pct] {
        // The percentage is read back from the shell after the step, so the label shows the scale
        // in effect even if the step changed nothing. The label is a child of the same panel as
        // the buttons, and resetPanel discards them together.
        shell.stepScale(-1);
        pct->setText(QString("%1%").arg(scalePercent(shell.effectiveScale())));
    });
    QObject::connect(plus, &QPushButton::clicked, panel, [&shell, pct] {
        shell.stepScale(1);
        pct->setText(QString("%1%").arg(scalePercent(shell.effectiveScale())));
    });

    auto* autoFit = new QCheckBox("Auto-fit the window", panel);
    autoFit->setFocusPolicy(Qt::NoFocus);
    // Set before the signal is connected, so showing the stored state doesn't count as a change by
    // the composer. The feet+frames box below keeps the same order.
    autoFit->setChecked(store.prefs().uiScale.automatic);
    box->addWidget(autoFit);
    box->addWidget(dimLabel(panel, "scales as you resize; 100% at the standard window"));
    QObject::connect(autoFit, &QCheckBox::toggled, panel, [&shell, pct](bool on) {
        shell.setAutoFit(on);
        // Switching auto-fit may change the scale, so the percentage is refreshed here too.
        pct->setText(QString("%1%").arg(scalePercent(shell.effectiveScale())));
    });

    auto* feet = new QCheckBox("Feet+frames", panel);
    feet->setFocusPolicy(Qt::NoFocus);
    feet->setChecked(store.prefs().feetFrames);
    box->addWidget(feet);
    box->addWidget(dimLabel(panel, "35mm music-editor units next to timecode"));
    // `store` is itself a reference, so the capture refers to the shell's store and stays valid
    // after this function returns.
    QObject::connect(feet, &QCheckBox::toggled, panel, [&store](bool on) { store.setFeetFrames(on); });

    // The output list is read afresh each time; where the backend gives none, the row is not shown.
    const std::vector<OutputDevice> devices = audio ? listOutputDevices() : std::vector<OutputDevice>{};
    if (!devices.empty()) {
        box->addWidget(new QLabel("Click output", panel));
        auto* combo = new QComboBox(panel);
        // This first row carries an empty id, which the handler below reads as no chosen device.
        combo->addItem("system default", QString());
        int n = 0;
        for (const OutputDevice& d : devices) {
            // Counted before the skip, so an unnamed output is numbered by its place in the full
            // list. With "default" first and an unnamed device second, the latter shows as "output
            // 2".
            ++n;
            if (d.label == "default") continue;
            combo->addItem(d.label.empty() ? QString("output %1").arg(n) : QString::fromStdString(d.label),
                           QString::number(d.id));
        }
        const auto current = store.prefs().clickSinkId;
        // A stored device that is not in the list gives -1, which is raised to 0 and shows the
        // system default. The stored choice itself is left alone, so the device is selected again
        // once it is back under the same id.
        combo->setCurrentIndex(std::max(0, combo->findData(QString::fromStdString(current.value_or("")))));
        box->addWidget(combo);
        // `activated` comes only from a choice by the user, not from setCurrentIndex. `audio`
        // can't be null here, since the list is empty without it. The store keeps the choice as a
        // preference, and the engine switches right away.
        QObject::connect(combo, &QComboBox::activated, panel, [&store, combo, audio](int index) {
            const QString id = combo->itemData(index).toString();
            if (id.isEmpty()) {
                store.setClickSinkId(std::nullopt);
                audio->setOutputDevice(std::nullopt);
            } else {
                store.setClickSinkId(id.toStdString());
                audio->setOutputDevice(id.toInt());
            }
        });
    }

    addSyncSection(box, panel, shell.stage().mtc(), store);

    auto* rule = new QFrame(panel);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QString("background: %1;").arg(cssColor(pal.line)));
    box->addWidget(rule);
    // Closes the menu as well, because its controls still show the values from before the reset.
    box->addWidget(new MenuEntry(panel, "Reset layout & size", "", [&shell, &store] {
        store.resetLayout();
        store.flash("Layout & size back to defaults");
        shell.closeLayer(ShellLayer::DisplayMenu);
    }));
}

// Lays out the panel without resetPanel, so the panel must not have a layout yet. The content sits
// in a scroll area, which keeps it reachable in a window that is too low for it.
void buildShortcutsOverlay(ShellWindow& shell, BackdropLayer& layer) {
    const Palette& pal = colours();
    QFrame* panel = layer.panel();
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With the body resized to the viewport and no sideways scrolling, long texts wrap to the
    // width available.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Made without a parent because the scroll area takes ownership in setWidget.
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(22, 16, 22, 18);
    box->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel("Keyboard shortcuts", body);
    title->setFont(uiFont(14, true));
    auto* closeButton = new QPushButton("✕", body);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setFixedWidth(34);
    QObject::connect(closeButton, &QPushButton::clicked, body, [&shell] { shell.closeLayer(ShellLayer::Shortcuts); });
    head->addWidget(title, 1);
    head->addWidget(closeButton);
    box->addLayout(head);

    auto* card = new QFrame(body);
    card->setObjectName("helpCard");
    card->setStyleSheet(QString("#helpCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(cssColor(pal.background), cssColor(pal.line)));
    auto* cardBox = new QVBoxLayout(card);
    cardBox->setContentsMargins(14, 10, 14, 12);
    auto* cardHead = new QHBoxLayout;
    auto* how = new QLabel("How Velvane works", card);
    how->setFont(uiFont(11, true));
    how->setStyleSheet(QString("color: %1;").arg(cssColor(pal.brightAccent)));
    cardHead->addWidget(how, 1);
    auto* logButton = new QPushButton("Problems? View the error log", card);
    auto* updateButton = new QPushButton("Check for updates", card);
    for (QPushButton* b : {logButton, updateButton}) b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(logButton, &QPushButton::clicked, card, [&shell] { shell.openErrorLog(); });
    // showUpdating finds the button by this name, so the name must stay on it.
    updateButton->setObjectName(CHECK_UPDATES_BUTTON);
    QObject::connect(updateButton, &QPushButton::clicked, card, [&shell] { shell.checkForUpdates(); });
    cardHead->addWidget(logButton);
    cardHead->addWidget(updateButton);
    auto* version = new QLabel(card);
    version->setStyleSheet(QString("color: %1;").arg(cssColor(pal.dimText)));
    version->setText(QString::fromStdString(versionLine()));
    cardHead->addWidget(version);
    cardBox->addLayout(cardHead);
    const char* steps[4][2] = {
        {"Load your cut", "it stays on your machine."},
        {"Mark sync points", "press M at each moment the music must sync with."},
        {"Find the tempo", "click a sync point; pick the tempo & meter that lands it."},
        {"Write & stay in sync",
         "export a score template, write in your notation software, and ⟳ Sync score re-checks every save."}};
    for (int i = 0; i < 4; ++i) {
        // The first arg fills %1 and the two-text arg then fills %2 and %3 in one pass. For i = 0
        // this gives "1.", the bold "Load your cut" and the sentence after it.
        auto* step = new QLabel(QString("%1. <b>%2</b>: %3").arg(i + 1).arg(steps[i][0], steps[i][1]), card);
        step->setWordWrap(true);
        cardBox->addWidget(step);
    }
    box->addWidget(card);

    // The key names come from platform constants, so the texts below are put together at run time.
    const QString mod = QString::fromUtf8(MOD_KEY);
    const QString shift = QString::fromUtf8(SHIFT_KEY);
    struct Row {
        QString what;
        QString keys;
    };
    // The list is for display only and binds no keys. A changed shortcut has to be changed here as
    // well.
    const std::vector<std::pair<QString, std::vector<Row>>> groups = {
        {"On the timeline",
         {{"Zoom at the pointer", mod + "-scroll"},
          {"Pan left / right", shift + "-scroll, or scroll sideways"},
          {"Pull a bar's tempo", "drag a barline"},
          {"Bend an accel./rit.", "curve on → grab the line"},
          {"Split the curve", "double-click it"},
          {"Place the music track", "drag its wave · badge = rides bars vs timecode"}}},
        {"Playback",
         {{"Play / pause", "Space"},
          {"Back to start", "Home"},
          {"Step by frame / beat / bar", "← →"},
          {"Jump a second (frame mode)", "⇧←/→"},
          {"Previous / next sync point", "[ ]"}}},
        {"Spotting & tempo",
         {{"Mark a sync point at the playhead", "M"},
          {"Tap tempo", "T"},
          {"Rehearse the selected sync point", "R"},
          {"Metronome click", "C"},
          {"Session mode (fullscreen)", "F"}}},
        {"Project",
         {{"Save / Save as…", mod + "S / " + mod + shift + "S"},
          {"Open", mod + "O"},
          {"Undo / redo", mod + "Z / " + mod + shift + "Z"},
          {"App size", mod + "+ " + mod + "− " + mod + "0"},
          {"This overlay", "?"}}}};
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(10);
    int gi = 0;
    for (const auto& [name, rows] : groups) {
        auto* group = new QGridLayout;
        group->setHorizontalSpacing(10);
        group->setVerticalSpacing(4);
        group->setColumnStretch(0, 1);
        auto* h = new QLabel(name, body);
        h->setFont(uiFont(10.5, true));
        h->setStyleSheet(QString("color: %1;").arg(cssColor(pal.data)));
        group->addWidget(h, 0, 0, 1, 2);
        // Row 0 belongs to the group's heading, which spans both columns.
        int row = 1;
        for (const Row& r : rows) {
            auto* what = new QLabel(r.what, body);
            what->setWordWrap(true);
            what->setMinimumWidth(120);
            auto* keys = new QLabel(r.keys, body);
            keys->setFont(monoFont(8.5));
            keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            keys->setStyleSheet(QString("color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                                        "padding: 1px 5px;")
                                    .arg(cssColor(pal.brightAccent), cssColor(pal.background), cssColor(pal.line)));
            group->addWidget(what, row, 0);
            group->addWidget(keys, row, 1, Qt::AlignRight | Qt::AlignVCenter);
            ++row;
        }
        // `row` is now one past the last entry. This empty row takes up spare height, so Playback
        // with five entries stays packed at the top beside the six of its neighbour.
        group->setRowStretch(row, 1);
        // Fills two columns row by row: group 2 lands in row 1, column 0, and group 3 beside it.
        grid->addLayout(group, gi / 2, gi % 2);
        ++gi;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    box->addLayout(grid);
    auto* tip = dimLabel(body, "On the timeline: click a sync point's card to edit or delete it · drag its dot to move "
                               "it · drag a barline to pull the tempo · click a bar number to edit its measure.");
    box->addWidget(tip);
}

// Looks the button up at every call and does nothing while the overlay has none. While `updating`
// is set the button is disabled, so a second check can't be started from it.
void showUpdating(ShellWindow& shell, bool updating) {
    auto* button = shell.layer(ShellLayer::Shortcuts)->findChild<QPushButton*>(CHECK_UPDATES_BUTTON);
    if (!button) return;
    button->setText(updating ? "Checking…" : "Check for updates");
    button->setEnabled(!updating);
}

// Works out how high the panel must be at `width` to show the overlay without scrolling. The
// scrolled body is measured directly, because a scroll area's own size hint doesn't stand for the
// full height of its content. A panel without a scroll area answers with its own hint.
int shortcutsContentHeight(const QWidget& panel, int width) {
    const auto* scroll = panel.findChild<QScrollArea*>();
    const QWidget* body = scroll ? scroll->widget() : nullptr;
    if (!body) return panel.sizeHint().height();
    // The panel's border and margins surround the scrolled content on every side.
    const int aroundW = panel.width() - panel.contentsRect().width();
    const int aroundH = panel.height() - panel.contentsRect().height();
    // The text wraps within the inner width. If a panel 600 wide has a contents rectangle 580
    // wide, 20 goes to the surroundings, and a `width` of 500 leaves 480 for the body.
    const int inner = width - aroundW;
    // Wrapped labels grow taller as they get narrower, so the height is asked for this width; a
    // body without that dependence gives its plain size hint.
    return aroundH + (body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height());
}

// The panel must not have a layout yet, since nothing is cleared here. The returned pointer is not
// the caller's to delete: the RecutPanel is a child of the layer's panel.
RecutPanel* buildRecutDialog(ShellWindow& shell, BackdropLayer& layer, RecutServices services) {
    QFrame* panel = layer.panel();
    panel->setFixedWidth(680);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(16, 14, 16, 14);
    // Replaces any close action the caller passed, and must come before the services are moved
    // into the panel.
    services.close = [&shell] { shell.closeLayer(ShellLayer::Recut); };
    auto* recut = new RecutPanel(panel, shell.store(), std::move(services));
    box->addWidget(recut);
    return recut;
}

void buildErrorLog(ShellWindow& shell, BackdropLayer& layer, const QString& text) {
    buildTextPanel(shell, layer, "Error log", text, "Log copied. Paste it into a bug report");
}

// Shows read-only text with a copy button. The earlier content of the layer's panel is discarded,
// so the same layer can be filled again with another text.
void buildTextPanel(ShellWindow& shell, BackdropLayer& layer, const QString& heading, const QString& text,
                    const std::string& copiedNotice) {
    QVBoxLayout* box = resetPanel(layer, 640);
    QFrame* panel = layer.panel();
    // Overrides the tighter margins and spacing that resetPanel sets for menus.
    box->setContentsMargins(14, 12, 14, 14);
    box->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(heading, panel);
    title->setFont(uiFont(13, true));
    auto* copy = new QPushButton("Copy", panel);
    auto* closeButton = new QPushButton("✕", panel);
    closeButton->setFixedWidth(34);
    for (QPushButton* b : {copy, closeButton}) b->setFocusPolicy(Qt::NoFocus);
    head->addWidget(title, 1);
    head->addWidget(copy);
    head->addWidget(closeButton);
    box->addLayout(head);
    // A plain text widget shows the text literally, so angle brackets in a log line are not taken
    // for markup.
    auto* body = new QPlainTextEdit(text, panel);
    body->setReadOnly(true);
    body->setFont(monoFont(9.5));
    body->setMinimumHeight(320);
    box->addWidget(body);
    // The text and the notice are captured by value because the references passed in may be gone
    // when the button is clicked. Copy takes the whole text, whatever is selected.
    QObject::connect(copy, &QPushButton::clicked, panel, [&shell, text, copiedNotice] {
        QApplication::clipboard()->setText(text);
        shell.store().flash(copiedNotice);
    });
    // Hides the layer directly, as this function is given the layer itself and not the ShellLayer
    // value that closeLayer needs.
    QObject::connect(closeButton, &QPushButton::clicked, panel, [&layer] { layer.hide(); });
}

} // namespace velvane
