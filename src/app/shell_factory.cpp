#include "app/shell_factory.h"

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
    return std::make_unique<ShellWindow>(*parts.store, shippedShellDeps(parts, std::move(answers)));
}

} // namespace velvane
