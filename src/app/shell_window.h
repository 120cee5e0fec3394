#pragma once
// The one window (`App`): the toolbar with its three menus, the cue setup strip, the stage, the work row
// and the coach line, laid out on a logical canvas magnified by the UI scale from the top-left corner;
// the overlays (toast, banners, menus, shortcuts, error log, recut, context menu, splash); the window-level
// keyboard map; compact mode; start-up in order; and the close guard. It holds no timing logic: what it
// shows comes from the store, what it does is a call into the store, the documents or a host command.

#include "ui/documents.h"
#include "ui/follow_client.h"
#include "ui/key_map.h"
#include "ui/score_commands.h"
#include "ui/update_banner.h"
#include "ui/update_flow.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGraphicsView;
class QGraphicsScene;
class QGraphicsProxyWidget;
class QLabel;

namespace velvane {

class AudioEngine;
class BackdropLayer;
class ContextMenu;
class RecutPanel;
class CueSetup;
class CueStore;
class Host;
class ScoreWatch;
class Splash;
class Stage;
class Toast;
class Toolbar;
class WorkRow;

struct ShellDeps {
    Host* host = nullptr;         // the command table
    AudioEngine* audio = nullptr; // the one output; none on a machine without one
    Preferences* prefs = nullptr; // document memory ("vl:" keys)
    bool reduceMotion = false;    // no splash
    // Overrides for tests; the native dialogs and questions when empty.
    std::function<std::optional<std::string>(const std::string&)> saveDialog;
    std::function<std::optional<std::string>()> openDialog;
    // The open dialog for one file with a named filter (a score, a MIDI mock-up).
    std::function<std::optional<std::string>(const std::string& filterName, const std::vector<std::string>& exts)>
        pickFile;
    // Starts the installed new version in place of this process.
    std::function<void()> relaunch;
    UpdateService* updater = nullptr; // the self-updater; none: this build cannot update itself
    std::function<bool(const std::string&)> ask;
    // A question with several answers (Save / Discard / Cancel): the index of the one chosen; the last
    // option is the one that changes nothing.
    std::function<int(const std::string&, const std::vector<std::string>&)> choose;
    std::function<std::int64_t()> nowMs;
    std::uint16_t followPort = FOLLOW_PORT; // the loopback port the notation program's plugin reports to
};

class ShellWindow : public QWidget {
  public:
    ShellWindow(CueStore& store, ShellDeps deps);
    ~ShellWindow() override;

    // Start-up in order: splash, restore (or open `openPath`), plugin refresh, version.
    void startSession(const std::optional<std::string>& openPath = std::nullopt);

    [[nodiscard]] Documents& documents() { return *docs_; }
    [[nodiscard]] CueStore& store() { return store_; }
    [[nodiscard]] double effectiveScale() const { return scale_; }
    void stepScale(int dir);
    void setScaleReset();
    void setAutoFit(bool on);

    [[nodiscard]] bool isLayerOpen(ShellLayer layer) const;
    void openLayer(ShellLayer layer);
    void closeLayer(ShellLayer layer);
    void toggleShortcuts();
    void openErrorLog();
    [[nodiscard]] bool errorLogOpen() const;
    // The report behind the notice's "(show)": what a read left out, line by line, to read and copy.
    void openReadReport();
    [[nodiscard]] bool readReportOpen() const;
    [[nodiscard]] QString readReportText() const { return readReportText_; }
    void setCompact(bool on);
    // The Score menu: read once, keep in sync, the MIDI mock-up; and ending the watch.
    void importFromMuseScore();
    void watchMuseScore();
    void importMidiMockup();
    void stopWatching();
    [[nodiscard]] ScoreWatch& scoreWatch() { return *watch_; }
    // The update banner (the updater drives it): none hides it.
    void setUpdBanner(std::optional<UpdBanner> banner);
    [[nodiscard]] const std::optional<UpdBanner>& updBanner() const { return updBanner_; }
    [[nodiscard]] UpdateBanner& updateBanner() { return *updateBanner_; }
    // The user-started update (the shortcuts overlay's "Check for updates").
    void checkForUpdates();
    [[nodiscard]] UpdateFlow& updateFlow() { return *updateFlow_; }
    [[nodiscard]] bool compact() const { return compact_; }
    [[nodiscard]] bool splashUp() const;
    void endSplash();
    // Uncaught failures: a 12 s notice and a line in the host's error log.
    void reportGlitch(const std::string& detail);

    // For tests and screenshots.
    [[nodiscard]] QWidget* canvas() const { return canvas_; }
    [[nodiscard]] QGraphicsView* view() const { return view_; }
    [[nodiscard]] Splash* splash() const { return splash_; }
    [[nodiscard]] ContextMenu& contextMenu() { return *ctxMenu_; }
    [[nodiscard]] BackdropLayer* layer(ShellLayer layer) const;
    [[nodiscard]] RecutPanel* recut() const { return recut_; }
    [[nodiscard]] Toolbar& toolbar() { return *toolbar_; }
    [[nodiscard]] Stage& stage() { return *stage_; }
    [[nodiscard]] FollowClient& followClient() { return *follow_; }
    [[nodiscard]] WorkRow& workRow() { return *workRow_; }
    [[nodiscard]] CueSetup& cueSetup() { return *cueSetup_; }
    [[nodiscard]] QString coachLine() const;
    [[nodiscard]] QString toastText() const;
    [[nodiscard]] bool workRowStacked() const;
    [[nodiscard]] const std::string& appVersion() const { return appVersion_; }
    [[nodiscard]] QString errorLogText() const;

    // Services the menus use.
    HostReply callHost(std::string_view name, const nlohmann::json& args);
    std::optional<std::string> pickExportFile(const std::string& defaultName, const std::string& filterName,
                                              const std::vector<std::string>& extensions);
    std::optional<std::string> pickFolder();
    // A question with several answers: the index chosen; the last option changes nothing.
    int askChoice(const std::string& question, const std::vector<std::string>& options);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildCanvas();
    void buildLayers();
    void applyScale();
    void refresh(unsigned changedBits);
    void publishModal();
    bool handleKey(QKeyEvent* e);
    [[nodiscard]] bool typing() const;
    [[nodiscard]] QPointF underButton(QWidget* button) const;
    std::optional<std::string> pickSaveFile(const std::string& defaultName);
    std::optional<std::string> pickOpenFile();
    bool askYesNo(const std::string& question);
    // Where the composer is (playhead, timeline window, window size), kept per project file.
    [[nodiscard]] ProjectView currentView() const;
    void restoreView(const ProjectView& view);
    void fillDisplayMenu();
    void fillExportMenu();
    void placeBanners();
    std::optional<std::string> pickFile(const std::string& filterName, const std::vector<std::string>& exts);
    void relaunch();

    CueStore& store_;
    ShellDeps deps_;
    RecutPanel* recut_ = nullptr;
    std::unique_ptr<Documents> docs_;
    std::unique_ptr<FollowClient> follow_;
    ScoreServices scoreServices_;
    std::unique_ptr<ScoreWatch> watch_;
    std::optional<UpdBanner> updBanner_;
    std::unique_ptr<UpdateFlow> updateFlow_;
    int storeToken_ = 0;
    double scale_ = 1;
    bool compact_ = false;
    std::string appVersion_;

    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    QGraphicsProxyWidget* proxy_ = nullptr;
    QWidget* canvas_ = nullptr;
    QWidget* column_ = nullptr;
    Toolbar* toolbar_ = nullptr;
    CueSetup* cueSetup_ = nullptr;
    Stage* stage_ = nullptr;
    WorkRow* workRow_ = nullptr;
    QWidget* coach_ = nullptr;
    QLabel* coachText_ = nullptr;
    QLabel* mismatchBanner_ = nullptr;
    UpdateBanner* updateBanner_ = nullptr;
    Toast* toast_ = nullptr;
    std::array<BackdropLayer*, 5> layers_{};
    BackdropLayer* errorLog_ = nullptr;
    QString errorLogText_;
    BackdropLayer* readReportLayer_ = nullptr;
    QString readReportText_;
    ContextMenu* ctxMenu_ = nullptr;
    Splash* splash_ = nullptr;
};

} // namespace velvane
