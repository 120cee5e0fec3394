// Rapid edits with an autosave after each burst, reporting every completed write as "saved {hits}".
// The crash-safety test kills it at random moments and then reads the file.
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/documents.h"
#include "ui/qt_platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const std::string path = argv[1];
    velvane::SettingsPreferences prefs(QString::fromLocal8Bit(argv[2]));
    velvane::CueStore store(velvane::StorePlatform{&prefs, nullptr, nullptr});
    velvane::Host host(velvane::HostPaths{});
    velvane::DocumentServices s;
    s.host = [&host](std::string_view name, const nlohmann::json& args) { return host.callAndWait(name, args); };
    s.saveDialog = [&path](const std::string&) { return std::optional<std::string>(path); };
    s.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    velvane::Documents docs(store, &prefs, s);
    docs.openProjectPath(path);
    if (!docs.hasProjectPath()) docs.saveProjectAs();
    // The last edit number the file may hold: carried on from an earlier run's file.
    long edit = 0;
    if (store.cue().name.starts_with("edit ")) edit = std::stol(store.cue().name.substr(5));
    for (int i = 0;; ++i) {
        for (int k = 0; k < 5; ++k) {
            ++edit;
            store.update([edit](velvane::Cue& c) { c.name = "edit " + std::to_string(edit); });
            store.addHit(velvane::Timecode{1, 0, (i % 50) + 1, k});
        }
        while (store.cue().hits.size() > 40) store.removeHit(store.cue().hits.front().id);
        docs.scheduleAutosave();
        docs.flushPending();
        if (!store.dirty()) {
            std::printf("saved %ld\n", edit);
            std::fflush(stdout);
        }
    }
}
