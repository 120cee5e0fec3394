#pragma once
// A shell window over a fresh store, a host writing into a temporary folder and a settings file of its
// own; questions are answered by the test.

#include "app/shell_window.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/qt_platform.h"

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velvane {

struct ShellFixture {
    QTemporaryDir tmp;
    SettingsPreferences prefs{tmp.filePath("settings.ini")};
    QtOneShotTimer noticeTimer;
    CueStore store{StorePlatform{&prefs, &noticeTimer, nullptr}};
    Host host{HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}}};
    std::vector<std::string> questions;
    bool answer = false;
    // The button the several-answer questions press, by its text; unset: "Discard" when `answer`, else the
    // last one (Cancel).
    std::optional<std::string> pick;
    std::optional<std::string> dialogPath; // what the save and folder dialogs answer
    std::optional<std::string> pickedFile; // what the score and MIDI open dialog answers
    std::vector<std::string> pickFilters;  // the filter names that dialog was opened with
    int relaunches = 0;
    std::unique_ptr<ShellWindow> window;

    explicit ShellFixture(bool reduceMotion = true, std::uint16_t followPort = FOLLOW_PORT,
                          UpdateService* updater = nullptr) {
        ShellDeps deps;
        deps.updater = updater;
        deps.followPort = followPort;
        deps.host = &host;
        deps.prefs = &prefs;
        deps.reduceMotion = reduceMotion;
        deps.ask = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        deps.choose = [this](const std::string& q, const std::vector<std::string>& options) {
            questions.push_back(q);
            const std::string wanted = pick ? *pick : answer ? std::string("Discard") : options.back();
            const auto at = std::find(options.begin(), options.end(), wanted);
            return static_cast<int>(at == options.end() ? options.size() - 1 : at - options.begin());
        };
        deps.saveDialog = [this](const std::string&) { return dialogPath; };
        deps.openDialog = [] { return std::optional<std::string>(); };
        deps.pickFile = [this](const std::string& filter, const std::vector<std::string>&) {
            pickFilters.push_back(filter);
            return pickedFile;
        };
        deps.relaunch = [this] { ++relaunches; };
        window = std::make_unique<ShellWindow>(store, deps);
    }
};

} // namespace velvane
