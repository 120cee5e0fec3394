#pragma once
// The window as the program ships it. The program's entry and the app-level tests both build it here, so a
// hook the shipped program never sets cannot hide behind a test's stand-in: every question, dialog, clock
// and port is the platform's own unless a test answers it in the composer's place.

#include "app/shell_window.h"

#include <memory>

namespace velvane {

struct ShellParts {
    CueStore* store = nullptr;
    Host* host = nullptr;
    Preferences* prefs = nullptr;
    AudioEngine* audio = nullptr;     // none on a machine without sound
    UpdateService* updater = nullptr; // none: this build cannot update itself
};

// What a test may answer for the composer: the file dialogs and the questions, nothing else. Unset, each is
// the native one.
struct ComposerAnswers {
    std::function<std::optional<std::string>(const std::string&)> saveDialog;
    std::function<std::optional<std::string>()> openDialog;
    std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&)> pickFile;
    std::function<bool(const std::string&)> ask;
    std::function<int(const std::string&, const std::vector<std::string>&)> choose;
};

// The hooks the shipped program runs with.
[[nodiscard]] ShellDeps shippedShellDeps(const ShellParts& parts, ComposerAnswers answers = {});
[[nodiscard]] std::unique_ptr<ShellWindow> makeShellWindow(const ShellParts& parts, ComposerAnswers answers = {});

} // namespace velvane
