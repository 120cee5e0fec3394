// Velvane's entry: the application object with its top-level failure net, the store with the platform's
// preference storage, notice timer and ids, the host, the one audio output (opened now and kept running),
// and the window. `velvane FILE.velvane` opens that project instead of the last one.

#include "app/shell_factory.h"
#include "audio/audio_engine.h"
#include "audio/audio_probe_log.h"
#include "host/app_identity.h"
#include "host/host.h"
#include "host/updater.h"
#include "model/cue_store.h"
#include "ui/format.h"
#include "ui/qt_platform.h"
#include "ui/shell_rules.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStyleHints>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>
#include <typeinfo>

namespace {

// Failures that escape an event handler are reported, and the interface keeps running.
class VelvaneApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    std::function<void(const std::string&)> onGlitch;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            report(velvane::glitchDetail(e.what(), typeid(e).name(), 0, {}));
        } catch (...) {
            report(velvane::glitchDetail("", "", 0, {}));
        }
        return false;
    }

  private:
    void report(const std::string& detail) {
        if (onGlitch) onGlitch(detail);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Answered before any window or display is needed, so scripts and package checks can ask on a server.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("%s\n", velvane::versionLine().c_str());
            return 0;
        }
    }
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    VelvaneApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(velvane::APP_NAME.data(), velvane::APP_NAME.size()));
    QApplication::setApplicationVersion(
        QString::fromUtf8(velvane::APP_VERSION.data(), static_cast<int>(velvane::APP_VERSION.size())));
    QApplication::setOrganizationName("Quillfen");
    // Ties the window to the installed desktop entry (its icon and name in docks and task switchers).
    QGuiApplication::setDesktopFileName("velvane");
    velvane::applyTheme(app);

    velvane::SettingsPreferences prefs;
    velvane::QtOneShotTimer noticeTimer;
    velvane::CueStore store(velvane::StorePlatform{&prefs, &noticeTimer, [] { return velvane::newId(); }});
    velvane::Host host(velvane::platformHostPaths());

    // Opened once at launch and kept running; with no device it runs silently on the steady clock.
    velvane::AudioEngine audio;
    if (const auto& sink = store.prefs().clickSinkId) {
        bool ok = false;
        const int id = QString::fromStdString(*sink).toInt(&ok);
        if (ok) audio.setOutputDevice(id);
    }
    // What the sound libraries tried while probing (kept off the console) goes to the error log.
    for (const std::string& line : velvane::takeAudioProbeLog())
        (void)host.callAndWait("log_error", {{"line", "audio: " + line}});

    // The self-updater for the service and key this build was configured with. Where this program lives
    // (read now, before an install can set its files aside) decides what an update may replace.
    const std::filesystem::path executable = QApplication::applicationFilePath().toStdString();
    velvane::Updater updater(velvane::builtInUpdaterConfig(executable));

    const std::unique_ptr<velvane::ShellWindow> shell =
        velvane::makeShellWindow(velvane::ShellParts{&store, &host, &prefs, &audio, &updater});
    velvane::ShellWindow& window = *shell;
    app.onGlitch = [&window](const std::string& detail) { window.reportGlitch(detail); };
    window.show();

    std::optional<std::string> openPath;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) openPath = QFileInfo(args.at(1)).absoluteFilePath().toStdString();
    window.startSession(openPath);
    // This version has started: the tree an update set aside (and any interrupted install's leftovers)
    // can go. Off the window's thread: a whole tree takes a moment to delete.
    if (const velvane::InstallPlace place = velvane::locateInstall(executable);
        place.kind == velvane::InstallKind::userTree)
        QThreadPool::globalInstance()->start([root = place.root] { velvane::removeSetAsideTrees(root); });
    // VELVANE_STARTUP_CHECK: report how long the window took to come up, then quit (start-up checks).
    if (qEnvironmentVariableIsSet("VELVANE_STARTUP_CHECK")) {
        QTimer::singleShot(0, &app, [&sinceLaunch] {
            std::printf("window up after %lld ms\n", static_cast<long long>(sinceLaunch.elapsed()));
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
