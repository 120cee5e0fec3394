#include "app/shell_factory.h"

#include "ui/shell_rules.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

namespace velvane {

ShellDeps shippedShellDeps(const ShellParts& parts, ComposerAnswers answers) {
    ShellDeps deps;
    deps.host = parts.host;
    deps.audio = parts.audio;
    deps.prefs = parts.prefs;
    deps.updater = parts.updater;
    // Qt reports no reduce-motion setting of its own; an environment switch stands in for it.
    deps.reduceMotion = qEnvironmentVariableIsSet("VELVANE_REDUCE_MOTION");
    deps.saveDialog = std::move(answers.saveDialog);
    deps.openDialog = std::move(answers.openDialog);
    deps.pickFile = std::move(answers.pickFile);
    deps.ask = std::move(answers.ask);
    deps.choose = std::move(answers.choose);
    // The clock, the relaunch and the follow port stay unset: the window takes the platform's own.
    return deps;
}

std::unique_ptr<ShellWindow> makeShellWindow(const ShellParts& parts, ComposerAnswers answers) {
    auto window = std::make_unique<ShellWindow>(*parts.store, shippedShellDeps(parts, std::move(answers)));
    // Opened within the screen it appears on, whatever its size: a laptop's 1024x700 shows the whole window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const ScreenRect at = openingPlacement({area.x(), area.y(), area.width(), area.height()});
        window->resize(at.w, at.h);
        window->move(at.x, at.y);
    }
    return window;
}

} // namespace velvane
