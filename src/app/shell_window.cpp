/*
 * Runs the main window: it builds the widgets, wires them to the store, documents, follow client
 * and host, and turns keys, clicks and store changes into actions. The interface lives on one
 * canvas widget inside a graphics scene, so a single view transform scales it. Store changes
 * arrive in refresh, which updates the toolbar, banners, toast and work row and schedules saves;
 * window size and scale preferences go through applyScale. Services get callbacks into this
 * window, so the dialogs, questions and host calls they need pass through its pick, ask and
 * callHost methods. Construction order matters, because refresh and applyScale use nearly every
 * child.
 */
#include "app/shell_window.h"

#include "app/shell_menus.h"
#include "app/toolbar.h"
#include "app/work_row.h"
#include "host/app_identity.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/context_menu.h"
#include "ui/layers.h"
#include "ui/panels/cue_setup.h"
#include "ui/panels/recut_panel.h"
#include "ui/score_watch.h"
#include "ui/shell_rules.h"
#include "ui/splash.h"
#include "ui/stage/stage.h"
#include "ui/theme.h"
#include "ui/timecode_input.h"
#include "ui/timeline/scrub_timeline.h"
#include "ui/watch_indicator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace velvane {

// The service objects come first, since the canvas hands docs_ and follow_ to its children; then
// the canvas, then the layers above it. The event filter and the store subscription come last,
// because both lead into methods that use the finished children.
ShellWindow::ShellWindow(CueStore& store, ShellDeps deps) : store_(store), deps_(std::move(deps)) {
    setWindowTitle("Velvane");
    setMinimumSize(static_cast<int>(MIN_WINDOW_W), static_cast<int>(MIN_WINDOW_H));
    // Qt holds back the resize event of a window that is not yet shown, so resizeEvent does not
    // reach applyScale before the children exist.
    resize(static_cast<int>(DESIGN_W), static_cast<int>(DESIGN_H));
    setAutoFillBackground(true);
    // One wall clock for the whole window: the follow reports are stamped in epoch milliseconds.
    if (!deps_.nowMs) deps_.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

    // These callbacks capture the window and run later, so Documents needs no widget of its own to
    // ask a question or open a dialog, and the overrides in deps_ apply to it as well.
    DocumentServices services;
    services.host = [this](std::string_view name, const nlohmann::json& args) { return callHost(name, args); };
    services.saveDialog = [this](const std::string& name) { return pickSaveFile(name); };
    services.openDialog = [this] { return pickOpenFile(); };
    services.ask = [this](const std::string& q) { return askYesNo(q); };
    services.choose = [this](const std::string& q, const std::vector<std::string>& options) {
        return askChoice(q, options);
    };
    // Copied after the default clock has been filled in, so the documents and the stage stamp
    // times from the same source.
    services.nowMs = deps_.nowMs;
    services.stopWatching = [this] { stopWatching(); };
    services.reportError = [this](const std::string& e) { reportGlitch(e); };
    services.captureView = [this] { return currentView(); };
    services.restoreView = [this](const ProjectView& view) { restoreView(view); };
    docs_ = std::make_unique<Documents>(store_, deps_.prefs, std::move(services));
    follow_ = std::make_unique<FollowClient>(store_, deps_.host, deps_.followPort);
    // The same scoreServices_ serves the watch and both import methods, so its callbacks are
    // filled in before ScoreWatch is built from it.
    scoreServices_.host = [this](std::string_view name, const nlohmann::json& args) { return callHost(name, args); };
    scoreServices_.openDialog = [this](const std::string& filter, const std::vector<std::string>& exts) {
        return pickFile(filter, exts);
    };
    scoreServices_.reportError = [this](const std::string& e) { reportGlitch(e); };
    watch_ = std::make_unique<ScoreWatch>(store_, scoreServices_);
    UpdateFlowHooks updateHooks;
    updateHooks.showBanner = [this](std::optional<UpdBanner> banner) { setUpdBanner(std::move(banner)); };
    updateHooks.flash = [this](const std::string& text, int ms) {
        // Zero or a negative duration means that the caller has no preference, and flash uses its
        // own default.
        if (ms > 0)
            store_.flash(text, ms);
        else
            store_.flash(text);
    };
    // Goes through closeLayer rather than hiding the panel directly, so the store's modal flag and
    // the keyboard focus are put right too.
    updateHooks.closeOverlay = [this] { closeLayer(ShellLayer::Shortcuts); };
    updateHooks.updatingChanged = [this](bool on) { showUpdating(*this, on); };
    updateHooks.log = [this](const std::string& line) { (void)callHost("log_error", {{"line", line}}); };
    updateFlow_ = std::make_unique<UpdateFlow>(deps_.updater, std::move(updateHooks));

    scene_ = new QGraphicsScene(this);
    view_ = new QGraphicsView(scene_, this);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With an anchor, the view would scroll to hold a point in place whenever applyScale sets a
    // new transform. The canvas has to stay pinned to the top left corner.
    view_->setTransformationAnchor(QGraphicsView::NoAnchor);
    view_->setBackgroundBrush(colours().background);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Only what changed is repainted: a playing picture repaints its own rectangle, not the whole window.
    view_->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // Created without a parent because a scene only accepts a top-level widget. addWidget wraps it
    // in a proxy, and the scene owns both from then on.
    canvas_ = new QWidget;
    canvas_->setObjectName("canvas");
    canvas_->setAttribute(Qt::WA_StyledBackground);
    canvas_->setStyleSheet(QString("#canvas { background: %1; }").arg(cssColor(colours().background)));
    proxy_ = scene_->addWidget(canvas_);
    proxy_->setPos(0, 0);
    buildCanvas();
    buildLayers();

    // The splash is a child of the window and not of the canvas, so the scale does not touch it
    // and its geometry is in window pixels. Its callback clears the store's splash flag, which
    // handleKey reads before it lets transport keys through.
    splash_ = new Splash(this, [this] {
        store_.setSplashActive(false);
        view_->setFocus();
    });
    splash_->setFocusPolicy(Qt::NoFocus);
    splash_->hide();

    // Installed on the application, so eventFilter sees the events of every widget and has to pick
    // out the ones that matter by the watched object.
    qApp->installEventFilter(this);
    storeToken_ = store_.subscribe([this](ChangeSet changes) { refresh(changes.bits); });
    applyScale();
    // All bits set makes each group's branch in refresh run once, so the window starts out
    // matching the store without waiting for a first change.
    refresh(~0u);
    view_->setFocus();
}

// The application and the store both keep a way to call this window, so both are cut before its
// members are destroyed.
ShellWindow::~ShellWindow() {
    qApp->removeEventFilter(this);
    store_.unsubscribe(storeToken_);
}

void ShellWindow::buildCanvas() {
    const Palette& pal = colours();
    auto* outer = new QVBoxLayout(canvas_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(canvas_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column fills the visible area and scrolls up and down only when its minimum height does
    // not fit. The horizontal bar is off, so the content has to manage with the width it gets.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    column_ = new QWidget;
    scroll->setWidget(column_);
    auto* col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    toolbar_ = new Toolbar(column_, deps_.reduceMotion);
    col->addWidget(toolbar_);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->setSpacing(8);
    cueSetup_ = new CueSetup(column_, store_, [this](const std::string& q) { return askYesNo(q); });
    StageServices stageServices;
    stageServices.host = deps_.host;
    stageServices.audio = deps_.audio;
    stageServices.prefs = deps_.prefs;
    // A plain pointer: the window keeps ownership, so docs_ must not be replaced while the stage
    // is alive.
    stageServices.docs = docs_.get();
    stageServices.canvas = canvas_;
    // Passed as a function because the scale changes with the window and the preferences; a copied
    // number would go stale.
    stageServices.scale = [this] { return scale_; };
    stageServices.nowMs = deps_.nowMs;
    stageServices.startFollow = [this] { follow_->startFollow(); };
    stageServices.stopFollow = [this] { follow_->stopFollow(); };
    stageServices.commandMuseScore = [this](const std::string& command) { follow_->commandMuseScore(command); };
    stageServices.pickFile = [this](const std::string& filter, const std::vector<std::string>& exts) {
        return pickFile(filter, exts);
    };
    stageServices.choose = [this](const std::string& q, const std::vector<std::string>& options) {
        return askChoice(q, options);
    };
    stage_ = new Stage(column_, store_, std::move(stageServices));
    WriteInServices writeIn;
    writeIn.applyToMuseScore = [this](const nlohmann::ordered_json& payload) {
        return follow_->applyToMuseScore(payload);
    };
    writeIn.watchMuseScore = [this] { watchMuseScore(); };
    writeIn.importFromMuseScore = [this] { importFromMuseScore(); };
    HitListServices hitList;
    hitList.choose = [this](const std::string& q, const std::vector<std::string>& options) {
        return askChoice(q, options);
    };
    hitList.pickFile = [this](const std::string& filter, const std::vector<std::string>& exts) {
        return pickFile(filter, exts);
    };
    workRow_ = new WorkRow(column_, store_, std::move(hitList), std::move(writeIn));
    body->addWidget(cueSetup_);
    // The stage and the work row share the height by 3 to 2. If 500 logical pixels remain for the
    // two, the stage gets about 300 and the work row 200, as far as their own size limits allow.
    body->addWidget(stage_, 3);
    body->addWidget(workRow_, 2);
    // Only the body stretches. The toolbar above and the coach line below keep their natural
    // height.
    col->addLayout(body, 1);

    coach_ = new QWidget(column_);
    auto* coachBox = new QHBoxLayout(coach_);
    coachBox->setContentsMargins(14, 2, 14, 8);
    auto* dot = new QLabel("●", coach_);
    dot->setStyleSheet(QString("color: %1;").arg(cssColor(pal.brightAccent)));
    coachText_ = new QLabel(coach_);
    coachText_->setWordWrap(true);
    coachText_->setStyleSheet(QString("color: %1;").arg(cssColor(pal.dimText)));
    coachBox->addWidget(dot, 0, Qt::AlignTop);
    coachBox->addWidget(coachText_, 1);
    col->addWidget(coach_);

    const ToolbarButtons& b = toolbar_->buttons();
    connect(b.shortcuts, &QPushButton::clicked, this, [this] { toggleShortcuts(); });
    connect(b.undo, &QPushButton::clicked, this, [this] { store_.undo(); });
    connect(b.redo, &QPushButton::clicked, this, [this] { store_.redo(); });
    connect(b.newProject, &QPushButton::clicked, this, [this] { docs_->newProject(); });
    connect(b.open, &QPushButton::clicked, this, [this] { docs_->openWithConfirm(); });
    connect(b.save, &QPushButton::clicked, this, [this] { docs_->saveProject(); });
    // The watch indicator doubles as the off switch: a click on it ends the watching.
    connect(b.watched, &QPushButton::clicked, this, [this] { stopWatching(); });
    connect(b.score, &QPushButton::clicked, this, [this] { openLayer(ShellLayer::ScoreMenu); });
    connect(b.recut, &QPushButton::clicked, this, [this] { openLayer(ShellLayer::Recut); });
    connect(b.display, &QPushButton::clicked, this, [this] { openLayer(ShellLayer::DisplayMenu); });
    connect(b.compact, &QPushButton::clicked, this, [this] { setCompact(!compact_); });
    connect(b.exportMenu, &QPushButton::clicked, this, [this] { openLayer(ShellLayer::ExportMenu); });
}

// Children made later lie above earlier siblings, so the order here is also the stacking order:
// banners, layers, log and report, toast, context menu. The stage and hit list get the context
// menu at the end, once it exists.
void ShellWindow::buildLayers() {
    const Palette& pal = colours();
    auto bannerStyle = [&](const QColor& edge) {
        return QString("background: %1; color: %2; border-bottom: 2px solid %3; padding: 8px 14px;")
            .arg(cssColor(pal.panel), cssColor(pal.text), cssColor(edge));
    };
    mismatchBanner_ = new QLabel(canvas_);
    mismatchBanner_->setStyleSheet(bannerStyle(pal.warning));
    mismatchBanner_->setWordWrap(true);
    mismatchBanner_->setAccessibleDescription("alert");
    mismatchBanner_->hide();
    updateBanner_ = new UpdateBanner(
        canvas_, [this] { relaunch(); }, [this] { setUpdBanner(std::nullopt); });

    // Makes one layer for each entry of ESCAPE_ORDER and stores it under its enum value, which is
    // how layer() finds it. The lambda copies the loop variable, so each backdrop closes its own
    // layer.
    for (ShellLayer layer : ESCAPE_ORDER) {
        const bool dim = layer == ShellLayer::Shortcuts || layer == ShellLayer::Recut;
        layers_[static_cast<std::size_t>(layer)] =
            new BackdropLayer(canvas_, dim, [this, layer] { closeLayer(layer); });
    }
    // The Score menu, shortcuts overlay and recut dialog are filled once here. The Export and
    // Display menus are filled in openLayer, each time they open.
    buildScoreMenu(*this, *layers_[static_cast<std::size_t>(ShellLayer::ScoreMenu)]);
    buildShortcutsOverlay(*this, *layers_[static_cast<std::size_t>(ShellLayer::Shortcuts)]);
    RecutServices recut;
    recut.ask = [this](const std::string& q) { return askYesNo(q); };
    recut.pickFile = [this](const std::string& filter, const std::vector<std::string>& exts) {
        return pickFile(filter, exts);
    };
    recut.relayout = [this] { layer(ShellLayer::Recut)->recentre(scale_); };
    recut_ = buildRecutDialog(*this, *layers_[static_cast<std::size_t>(ShellLayer::Recut)], std::move(recut));
    // The error log and the read report stay outside layers_. publishModal therefore does not
    // count them, and handleKey and applyScale deal with them by name.
    errorLog_ = new BackdropLayer(canvas_, false, [this] { errorLog_->hide(); });
    readReportLayer_ = new BackdropLayer(canvas_, false, [this] { readReportLayer_->hide(); });
    toast_ = new Toast(canvas_);
    ctxMenu_ = new ContextMenu(canvas_, [this] { return scale_; });
    stage_->setContextMenu(ctxMenu_);
    workRow_->hitList()->setContextMenu(ctxMenu_);
}

BackdropLayer* ShellWindow::layer(ShellLayer l) const { return layers_[static_cast<std::size_t>(l)]; }

bool ShellWindow::isLayerOpen(ShellLayer l) const { return layer(l)->isVisible(); }

// Gives the point 4 logical pixels below the button's lower left corner, in canvas coordinates. A
// button at (120, 8) that is 28 high gives (120, 40).
QPointF ShellWindow::underButton(QWidget* button) const {
    const QPoint p = button->mapTo(canvas_, QPoint(0, button->height() + 4));
    return QPointF(p);
}

// Serves for opening a panel and for placing an open one again after a resize, when applyScale
// calls it. The contents are filled before the panel is placed.
void ShellWindow::openLayer(ShellLayer l) {
    BackdropLayer* target = layer(l);
    const ToolbarButtons& b = toolbar_->buttons();
    switch (l) {
    case ShellLayer::ScoreMenu:
        target->openAt(underButton(b.score), scale_);
        break;
    case ShellLayer::ExportMenu:
        fillExportMenu();
        target->openAt(underButton(b.exportMenu), scale_);
        break;
    case ShellLayer::DisplayMenu:
        fillDisplayMenu();
        target->openAt(underButton(b.display), scale_);
        break;
    case ShellLayer::Shortcuts:
        // As tall as its content, or as the window allows: the overlay scrolls inside when the window is
        // shorter than its content. Taller than the content would only spread the key groups apart.
        target->panel()->setFixedWidth(900);
        // Content needing 600 on a canvas 800 high gets 600; content needing 1000 gets 784, which
        // leaves 16 pixels of canvas free.
        target->panel()->setMinimumHeight(
            std::min(shortcutsContentHeight(*target->panel(), 900), canvas_->height() - 16));
        target->openCentred(scale_);
        break;
    case ShellLayer::Recut:
        recut_->reset();
        target->openCentred(scale_);
        break;
    }
    // A context menu that is already showing must stay above the panel just opened.
    if (ctxMenu_->isVisible()) ctxMenu_->raise();
    publishModal();
}

// Focus goes back to the view because eventFilter only acts on keys that reach the window or its
// view. Left on a hidden panel, the focus could keep shortcuts from arriving.
void ShellWindow::closeLayer(ShellLayer l) {
    layer(l)->hide();
    publishModal();
    view_->setFocus();
}

void ShellWindow::toggleShortcuts() {
    if (isLayerOpen(ShellLayer::Shortcuts))
        closeLayer(ShellLayer::Shortcuts);
    else
        openLayer(ShellLayer::Shortcuts);
}

// Worked out afresh from all layers instead of counted up and down, so opening a panel twice or
// closing a hidden one cannot leave the flag wrong. handleKey reads it to hold back transport
// keys.
void ShellWindow::publishModal() {
    bool modal = false;
    for (BackdropLayer* l : layers_) modal = modal || l->isVisible();
    store_.setUiModal(modal);
}

void ShellWindow::fillDisplayMenu() { buildDisplayMenu(*this, *layer(ShellLayer::DisplayMenu), deps_.audio); }

void ShellWindow::fillExportMenu() { buildExportMenu(*this, *layer(ShellLayer::ExportMenu), deps_.prefs); }

// Both banners lie over the top edge and take no room of their own; when both show, they stack.
void ShellWindow::placeBanners() {
    int y = 0;
    for (QWidget* banner : std::initializer_list<QWidget*>{mismatchBanner_, updateBanner_}) {
        // The width is fixed before adjustSize, since the height of wrapped text depends on it.
        // With both showing and the first 40 high, the second sits at y 40; alone, it sits at 0.
        banner->setFixedWidth(canvas_->width());
        // isHidden asks whether the banner itself was hidden. isVisible would also be false while
        // the whole window is not yet shown, and the banner would then be skipped.
        if (banner->isHidden()) continue;
        banner->adjustSize();
        banner->move(0, y);
        banner->raise();
        y += banner->height();
    }
}

// An empty value takes the banner away, which is what its dismiss callback passes. Placement
// follows because the height and visibility may both have changed.
void ShellWindow::setUpdBanner(std::optional<UpdBanner> banner) {
    updBanner_ = std::move(banner);
    updateBanner_->showState(updBanner_);
    placeBanners();
}

void ShellWindow::checkForUpdates() { updateFlow_->checkForUpdates(); }

// The installed version takes over in a fresh process; the close guard still asks first. The new version
// is started from the install's path, since this process's own files were set aside by the install.
void ShellWindow::relaunch() {
    if (deps_.relaunch) {
        deps_.relaunch();
        return;
    }
    // close returns false when closeEvent refuses, so a cancelled save question also cancels the
    // relaunch and no second process starts.
    if (!close()) return;
    // The first argument is this program's own path, so it is dropped and only the user's
    // arguments are passed on.
    const QStringList args = QApplication::arguments().mid(1);
    if (const auto& program = updateFlow_->installedProgram())
        (void)QProcess::startDetached(QString::fromStdString(program->string()), args);
    else
        (void)QProcess::startDetached(QApplication::applicationFilePath(), args);
    QApplication::quit();
}

// ---- Scale

void ShellWindow::applyScale() {
    const double s = velvane::effectiveScale(store_.prefs().uiScale, width(), height());
    // A scale within 0.001 of 1 becomes exactly 1, so 0.9995 does not draw the whole interface
    // through a tiny resampling step.
    scale_ = std::abs(s - 1) < 0.001 ? 1.0 : s;
    view_->setGeometry(rect());
    view_->setTransform(QTransform::fromScale(scale_, scale_));
    // The canvas gets the window size divided by the scale, and the view's transform enlarges it
    // again to fit. A 1500 by 900 window at 1.25 is laid out as 1200 by 720.
    const QSizeF logical(width() / scale_, height() / scale_);
    proxy_->resize(logical);
    scene_->setSceneRect(QRectF(QPointF(0, 0), logical));
    if (splash_) splash_->setGeometry(rect());
    // Written only when the value really moved. A store change can bring us here through refresh,
    // and writing back the same scale each time could set off another round.
    if (std::abs(store_.uiEffectiveScale() - scale_) > 1e-9) store_.setUiEffectiveScale(scale_);
    // The stacking limit is compared with the real window width, not the logical width computed
    // above.
    workRow_->refresh(width() <= STACK_BELOW_W);
    placeBanners();
    toast_->reposition();
    // Open panels follow the window: placed again (under their button, or centred) and kept on screen.
    for (ShellLayer l : ESCAPE_ORDER)
        if (isLayerOpen(l)) openLayer(l);
    if (errorLog_->isVisible()) errorLog_->openCentred(scale_);
    if (readReportLayer_->isVisible()) readReportLayer_->openCentred(scale_);
}

// Steps from the scale now on screen, not from the stored preference, so leaving auto-fit
// continues from what the user sees. The false in UiScale switches auto-fit off.
void ShellWindow::stepScale(int dir) {
    const double next = velvane::stepScale(scale_, dir);
    store_.setUiScale(UiScale{false, next});
    store_.flash("App size " + std::to_string(scalePercent(next)) + "%");
}

void ShellWindow::setScaleReset() {
    store_.setUiScale(UiScale{false, 1});
    store_.flash("App size 100%");
}

void ShellWindow::setAutoFit(bool on) {
    if (on) {
        store_.setUiScale(UiScale{true, 1});
        store_.flash("Auto-fit on: currently " + std::to_string(scalePercent(scale_)) + "% at this window size");
    } else {
        // Copied first, because storing the preference can run applyScale and change scale_. The
        // message then names the value that was stored.
        const double frozen = scale_;
        store_.setUiScale(UiScale{false, frozen});
        store_.flash("Fixed at " + std::to_string(scalePercent(frozen)) + "%");
    }
}

void ShellWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyScale();
}

// ---- Refresh from the store

void ShellWindow::refresh(unsigned bits) {
    const ChangeSet changes{bits};
    // Comes first because the scale decides the canvas size that the banners below are laid out
    // in.
    if (changes.has(ChangeGroup::Preferences)) applyScale();
    toolbar_->refresh(store_, compact_);
    coachText_->setText(QString::fromStdString(coachText(store_)));
    if (changes.has(ChangeGroup::Notice)) {
        // Stays empty unless the store holds a read report, so only such a notice gets an action
        // that opens the report.
        std::function<void()> onShow;
        if (store_.readReport()) onShow = [this] { openReadReport(); };
        toast_->showText(QString::fromStdString(store_.notice().value_or("")), std::move(onShow));
    }
    const auto& items = store_.writeInItems();
    // The warning shows only while following with something left to write in. The check for an
    // empty list also makes front() valid below.
    if (store_.following() && !items.empty()) {
        const std::size_t n = items.size();
        mismatchBanner_->setText(QString::fromStdString(
            "Your score and your timing map disagree: " + std::to_string(n) + (n == 1 ? " change" : " changes") +
            " to write in (first: " + items.front().text + "). Playback will drift until they match."));
        mismatchBanner_->show();
    } else {
        mismatchBanner_->hide();
    }
    // Run on every refresh, since a new text can wrap to another height and a banner that went
    // away frees the top edge.
    placeBanners();
    workRow_->refresh(width() <= STACK_BELOW_W);
    // Only project changes schedule a snapshot and an autosave. A flashed notice or a change of
    // preferences alone does not.
    if (changes.has(ChangeGroup::Project)) {
        docs_->scheduleSnapshot();
        docs_->scheduleAutosave();
    }
}

QString ShellWindow::coachLine() const { return coachText_->text(); }
QString ShellWindow::toastText() const { return toast_->isVisible() ? toast_->plainText() : QString(); }
bool ShellWindow::workRowStacked() const { return workRow_->stacked(); }

// ---- Score

void ShellWindow::importFromMuseScore() { velvane::importFromMuseScore(store_, scoreServices_); }
void ShellWindow::watchMuseScore() { watch_->watchMuseScore(); }
void ShellWindow::importMidiMockup() { velvane::importMidiMockup(store_, scoreServices_); }
void ShellWindow::stopWatching() { watch_->stopWatching(); }

// ---- Compact mode

void ShellWindow::setCompact(bool on) {
    compact_ = on;
    workRow_->setVisible(!on);
    coach_->setVisible(!on);
    // Asking to stay on top may fail on some window systems; that is ignored.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Qt hides a window when its flags change, so it has to be shown again. A window that was not
    // visible before stays hidden.
    if (wasVisible) show();
    toolbar_->refresh(store_, compact_);
}

// ---- Splash and start-up

bool ShellWindow::splashUp() const { return splash_ && splash_->isVisible() && !splash_->finished(); }

void ShellWindow::endSplash() {
    if (splash_) splash_->finish();
}

// A path given at start takes precedence over the last project. With reduced motion the splash is
// skipped and its store flag is never raised, so transport keys work at once.
void ShellWindow::startSession(const std::optional<std::string>& openPath) {
    if (!deps_.reduceMotion) {
        store_.setSplashActive(true);
        splash_->setGeometry(rect());
        splash_->show();
        splash_->raise();
    }
    if (openPath)
        docs_->openProjectPath(*openPath);
    else
        docs_->restoreLastProject();
    const HostReply refreshed = callHost("refresh_musescore_plugin", nlohmann::json::object());
    // Only a plain true brings up the message. The type is tested before get, which throws on a
    // value that is not a boolean; a failed call or a false passes silently.
    if (refreshed.ok() && refreshed.json.is_boolean() && refreshed.json.get<bool>())
        store_.flash("MuseScore plugin updated. Restart MuseScore to load it.", 8000);
    appVersion_ = std::string(APP_VERSION);
}

// ---- Failures and the error log

void ShellWindow::reportGlitch(const std::string& detail) {
    store_.flash("Something glitched: " + detail, 12000);
    (void)callHost("log_error", {{"line", detail}}); // a failing log is ignored
}

void ShellWindow::openErrorLog() {
    const HostReply reply = callHost("read_error_log", nlohmann::json::object());
    if (!reply.ok() || !reply.json.is_string())
        errorLogText_ = "Could not read the log.";
    else {
        // Trimmed first, so a log holding only blank lines counts as empty.
        errorLogText_ = QString::fromStdString(reply.json.get<std::string>()).trimmed();
        if (errorLogText_.isEmpty()) errorLogText_ = "No errors recorded. Clean bill of health.";
    }
    buildErrorLog(*this, *errorLog_, errorLogText_);
    errorLog_->openCentred(scale_);
}

bool ShellWindow::errorLogOpen() const { return errorLog_->isVisible(); }

void ShellWindow::openReadReport() {
    // The report is read from the store when the toast is used, not captured with its callback. If
    // none is left by then, nothing opens.
    const std::optional<ReadReport>& report = store_.readReport();
    if (!report) return;
    QStringList lines;
    for (const std::string& line : report->lines) lines << QString::fromStdString(line);
    readReportText_ = lines.join('\n');
    buildTextPanel(*this, *readReportLayer_, QString::fromStdString(report->title), readReportText_, "Report copied");
    readReportLayer_->openCentred(scale_);
}

bool ShellWindow::readReportOpen() const { return readReportLayer_->isVisible(); }
QString ShellWindow::errorLogText() const { return errorLogText_; }

HostReply ShellWindow::callHost(std::string_view name, const nlohmann::json& args) {
    // Without a host, callers get an ordinary failure reply, so they need only check ok() and
    // never the pointer.
    if (!deps_.host) return HostReply::failure("no host");
    return deps_.host->callAndWait(name, args);
}

// ---- Dialogs and questions

std::optional<std::string> ShellWindow::pickSaveFile(const std::string& defaultName) {
    // A dialog supplied in deps_ replaces the platform's, here and in the other pick methods. An
    // empty result means the user cancelled, and callers must treat it as no choice.
    if (deps_.saveDialog) return deps_.saveDialog(defaultName);
    const QString path = QFileDialog::getSaveFileName(this, "Save project", QString::fromStdString(defaultName),
                                                      "Velvane (*.velvane *.json)");
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ShellWindow::pickOpenFile() {
    if (deps_.openDialog) return deps_.openDialog();
    const QString path = QFileDialog::getOpenFileName(this, "Open project", {}, "Velvane (*.velvane *.json)");
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ShellWindow::pickFile(const std::string& filterName,
                                                 const std::vector<std::string>& extensions) {
    if (deps_.pickFile) return deps_.pickFile(filterName, extensions);
    // Builds Qt's filter text: the name "MIDI" with the extensions mid and midi becomes "MIDI
    // (*.mid *.midi)".
    QStringList patterns;
    for (const auto& ext : extensions) patterns << QString("*.%1").arg(QString::fromStdString(ext));
    const QString path = QFileDialog::getOpenFileName(
        this, "Open", {}, QString("%1 (%2)").arg(QString::fromStdString(filterName), patterns.join(' ')));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ShellWindow::pickExportFile(const std::string& defaultName, const std::string& filterName,
                                                       const std::vector<std::string>& extensions) {
    // The supplied save dialog also serves exports; it gets only the default name, not the filter
    // or the extensions.
    if (deps_.saveDialog) return deps_.saveDialog(defaultName);
    QStringList patterns;
    for (const auto& ext : extensions) patterns << QString("*.%1").arg(QString::fromStdString(ext));
    const QString path =
        QFileDialog::getSaveFileName(this, "Export", QString::fromStdString(defaultName),
                                     QString("%1 (%2)").arg(QString::fromStdString(filterName), patterns.join(' ')));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ShellWindow::pickFolder() {
    if (deps_.saveDialog) return deps_.saveDialog("");
    const QString dir = QFileDialog::getExistingDirectory(this, "Export every cue into…");
    if (dir.isEmpty()) return std::nullopt;
    return dir.toStdString();
}

// The counterpart of restoreView. The playhead comes from the store, the zoom and scroll from the
// timeline, and the size is in real window pixels.
ProjectView ShellWindow::currentView() const {
    const TimelineWindowState& tl = stage_->timeline()->view();
    return ProjectView{store_.playheadSec(), tl.zoom, tl.viewStart, tl.followView, width(), height()};
}

void ShellWindow::restoreView(const ProjectView& view) {
    // The size it had, within the screen it is on now (a project saved on a large screen opens on a laptop),
    // leaving room for the frame the window manager adds.
    if (view.width > 0 && view.height > 0 && !isMaximized() && !isFullScreen()) {
        const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, view.width, view.height);
        const int minW = static_cast<int>(MIN_WINDOW_W);
        const int minH = static_cast<int>(MIN_WINDOW_H);
        // std::clamp needs its lower bound to be no greater than its upper one. The inner max
        // ensures that on a screen smaller than the minimum window, where the minimum size then
        // wins.
        resize(std::clamp(view.width, minW, std::max(minW, area.width() - WINDOW_FRAME_W)),
               std::clamp(view.height, minH, std::max(minH, area.height() - WINDOW_FRAME_H)));
    }
    store_.seek(view.playheadSec);
    stage_->timeline()->setView(TimelineWindowState{view.zoom, view.viewStart, view.followView});
}

bool ShellWindow::askYesNo(const std::string& question) {
    if (deps_.ask) return deps_.ask(question);
    // Anything other than Yes counts as no, including closing the box.
    return QMessageBox::question(this, "Velvane", QString::fromStdString(question)) == QMessageBox::Yes;
}

// Returns the index of the chosen option. With Save, Discard and Cancel, Discard gives 1 and
// Escape gives 2. Callers must put the harmless option last, because it is also the answer when no
// button matches; an empty list gives -1.
int ShellWindow::askChoice(const std::string& question, const std::vector<std::string>& options) {
    if (deps_.choose) return deps_.choose(question, options);
    QMessageBox box(QMessageBox::Question, "Velvane", QString::fromStdString(question), QMessageBox::NoButton, this);
    std::vector<QPushButton*> buttons;
    for (const std::string& o : options) {
        // The last option is the one that changes nothing (Cancel): Escape and the window's close pick it.
        const bool last = &o == &options.back();
        buttons.push_back(
            box.addButton(QString::fromStdString(o), last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front());
        box.setEscapeButton(buttons.back());
    }
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return static_cast<int>(options.size()) - 1;
}

// ---- Closing

void ShellWindow::closeEvent(QCloseEvent* e) {
    // The documents decide whether the window may close. Ignoring the event keeps it open and
    // makes close() return false, which relaunch relies on.
    if (!docs_->closeRequested()) {
        e->ignore();
        return;
    }
    e->accept();
}

// ---- Keyboard

bool ShellWindow::typing() const {
    // For widgets inside the scene, Qt reports the view as the focused widget. The canvas is then
    // asked which of its own children has the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus == view_ || focus == nullptr) focus = canvas_->focusWidget();
    // A field can remain the canvas's focus widget after its panel was hidden, and it must not go
    // on blocking the shortcuts.
    if (!focus || !focus->isVisible()) return false;
    if (focus == view_ || !canvas_->isAncestorOf(focus)) return false;
    // Combo boxes and spin boxes count as typing too, since they use letters, digits and arrow
    // keys themselves.
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QComboBox*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

bool ShellWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        // Only the first delivery of a key: to this window or its view (the scene then hands it on to the
        // focused widget inside the canvas, which must not be decided twice).
        if (watched == this || watched == view_ || watched == view_->viewport())
            return handleKey(static_cast<QKeyEvent*>(e));
        return false;
    }
    // Returning true swallows the event, so Qt's default menu does not appear on canvas widgets
    // other than text fields. Widgets outside the canvas are left alone.
    if (e->type() == QEvent::ContextMenu && watched != this && watched->isWidgetType()) {
        // The platform's own right-click menu stays only in editable text fields.
        auto* w = static_cast<QWidget*>(watched);
        if (canvas_->isAncestorOf(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w) &&
            !qobject_cast<QTextEdit*>(w))
            return true;
    }
    return false;
}

// Collects the key and the state of the window, lets decideKey choose, and carries out the choice.
// Returning true consumes the key; false lets Qt deliver it to the focused widget.
bool ShellWindow::handleKey(QKeyEvent* e) {
    KeyInput in;
    in.key = e->key();
    // Control and Meta count as the same modifier, so a shortcut works with either.
    in.mod = (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    in.shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    KeyContext ctx;
    ctx.splash = splashUp();
    ctx.contextMenu = ctxMenu_->current().has_value();
    ctx.typing = typing();
    for (ShellLayer l : ESCAPE_ORDER) ctx.open[static_cast<std::size_t>(l)] = isLayerOpen(l);
    // The log and the report are not part of ctx.open, so decideKey cannot close them and Escape
    // is handled here. The splash and an open context menu come before them.
    if (errorLogOpen() && in.key == Qt::Key_Escape && !ctx.splash && !ctx.contextMenu) {
        errorLog_->hide();
        return true;
    }
    if (readReportOpen() && in.key == Qt::Key_Escape && !ctx.splash && !ctx.contextMenu) {
        readReportLayer_->hide();
        return true;
    }
    // A timecode field being edited takes its own Escape (it abandons the draft and goes no further).
    if (in.key == Qt::Key_Escape && !ctx.contextMenu && !ctx.splash) {
        // Returning false passes Escape on to the field. Otherwise decideKey could use the same
        // key press to close the layer around it.
        QWidget* focus = canvas_->focusWidget();
        if (auto* tc = dynamic_cast<TimecodeInput*>(focus); tc && tc->editing()) return false;
    }
    const KeyDecision d = decideKey(in, ctx);
    switch (d.action) {
    case KeyAction::Pass: {
        // The transport's keys: never with a modifier held, over the splash or an overlay, or while typing.
        if (in.key == Qt::Key_Escape && !ctx.splash && stage_->followSetupOpen()) {
            stage_->closeFollowSetup();
            break;
        }
        const bool alt = (e->modifiers() & Qt::AltModifier) != 0;
        // The splash is tested twice because splashUp turns false as soon as the animation has
        // finished, while the store's flag stays up until it is cleared.
        if (in.mod || alt || ctx.splash || ctx.typing || store_.splashActive() || store_.uiModal()) return false;
        // A key the stage does not use is left unconsumed, so the focused widget can still react
        // to it.
        if (!stage_->handleKey(in.key, in.shift)) return false;
        break;
    }
    case KeyAction::EndSplash:
        endSplash();
        break;
    case KeyAction::CloseContextMenu:
        ctxMenu_->close();
        break;
    case KeyAction::CloseLayer:
        // The layer is optional in the decision and is read without a check, so decideKey must set
        // it whenever it returns CloseLayer.
        closeLayer(*d.layer);
        break;
    case KeyAction::ToggleShortcuts:
        toggleShortcuts();
        break;
    case KeyAction::Save:
        docs_->saveProject();
        break;
    case KeyAction::SaveAs:
        docs_->saveProjectAs();
        break;
    case KeyAction::Open:
        docs_->openWithConfirm();
        break;
    case KeyAction::Undo:
        store_.undo();
        break;
    case KeyAction::Redo:
        store_.redo();
        break;
    case KeyAction::ScaleUp:
        stepScale(1);
        break;
    case KeyAction::ScaleDown:
        stepScale(-1);
        break;
    case KeyAction::ScaleReset:
        setScaleReset();
        break;
    }
    // Reached by the actions that break out of the switch. The key ends here and does not also
    // reach a widget in the canvas.
    e->accept();
    return true;
}

} // namespace velvane
