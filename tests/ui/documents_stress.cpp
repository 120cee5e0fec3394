// Rapid edits with an autosave after each burst, reporting every completed write as "saved {hits}".
// The crash-safety test kills it at random moments and then reads the file.
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/documents.h"
#include "ui/qt_platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const std::string path = argv[1];
    velvane::SettingsPreferences prefs(QString::fromLocal8Bit(argv[2]));
    velvane::CueStore store(velvane::StorePlatform{&prefs, nullptr, nullptr});
    velvane::Host host(velvane::HostPaths{});
    velvane::DocumentServices s;
    s.host = [&host](std::string_view name, const nlohmann::json& args) {
        return host.callAndWait(name, args);
    };
    s.saveDialog = [&path](const std::string&) { return std::optional<std::string>(path); };
    s.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    velvane::Documents docs(store, &prefs, s);
    docs.openProjectPath(path);
    if (!docs.hasProjectPath()) docs.saveProjectAs();
    for (int i = 0;; ++i) {
        for (int k = 0; k < 5; ++k)
            store.addHit(velvane::Timecode{1, (i / 60) % 60, i % 60, k});
        docs.scheduleAutosave();
        docs.flushPending();
        if (!store.dirty()) {
            std::printf("saved %zu\n", store.cue().hits.size());
            std::fflush(stdout);
        }
    }
}
