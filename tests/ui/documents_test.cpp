// The project documents end to end: real files written through the host's atomic writes and backups,
// preferences in a real settings file, a "restart" being a fresh store and document layer over the same
// settings. Dialogs and questions are answered by the test; the backup clock is the test's.

#include "ui/documents.h"

#include "host/file_services.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "timing-core/project_file.h"
#include "ui/qt_platform.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace velvane {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// One run of the application's document side.
struct Session {
    SettingsPreferences prefs;
    CueStore store;
    std::unique_ptr<Documents> docs;
    std::optional<std::string> nextDialogPath;
    std::vector<std::string> questions;
    bool answer = true;
    std::vector<std::string> errors;

    Session(const QString& ini, Host& host, std::int64_t& clockMs)
        : prefs(ini), store(StorePlatform{&prefs, nullptr, nullptr}) {
        DocumentServices s;
        s.host = [&host](std::string_view name, const nlohmann::json& args) { return host.callAndWait(name, args); };
        s.saveDialog = [this](const std::string&) { return nextDialogPath; };
        s.openDialog = [this] { return nextDialogPath; };
        s.ask = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        s.nowMs = [&clockMs] { return clockMs; };
        s.reportError = [this](const std::string& e) { errors.push_back(e); };
        docs = std::make_unique<Documents>(store, &prefs, std::move(s));
        // The shell's safety nets: every change schedules both.
        store.subscribe([this](ChangeSet c) {
            if (c.has(ChangeGroup::Project)) {
                docs->scheduleSnapshot();
                docs->scheduleAutosave();
            }
        });
    }
    std::string notice() const { return store.notice().value_or(""); }
};

class DocumentsTest : public ::testing::Test {
  protected:
    QTemporaryDir tmp;
    fs::path dir{tmp.path().toStdString()};
    QString ini = tmp.filePath("settings.ini");
    Host host{HostPaths{ResolvedDir{dir, {}}, ResolvedDir{dir, {}}, {}}};
    std::int64_t clockMs = 1'000'000;

    std::unique_ptr<Session> start() { return std::make_unique<Session>(ini, host, clockMs); }
};

TEST_F(DocumentsTest, SaveEditAutosaveAndReopenAfterRestart) {
    const fs::path file = dir / "Chase.velvane";
    {
        auto s = start();
        s->store.addHit(Timecode{1, 0, 2, 0}, "door");
        s->nextDialogPath = file.string();
        s->docs->saveProject(); // first save asks where
        EXPECT_EQ(s->notice(), "Saved Chase.velvane");
        EXPECT_FALSE(s->store.dirty());
        EXPECT_EQ(s->docs->getRecentProjects(), (std::vector<RecentProject>{{file.string(), "Chase.velvane"}}));

        s->store.addHit(Timecode{1, 0, 4, 0}, "window");
        EXPECT_TRUE(s->store.dirty());
        EXPECT_TRUE(s->docs->autosavePending());
        EXPECT_EQ(tryDeserializeProjectFile(slurp(file)).project.cues[0].hits.size(), 1u);
        // The autosave fires by itself two seconds after the last change.
        QTRY_VERIFY_WITH_TIMEOUT(!s->store.dirty(), 5000);
        EXPECT_EQ(tryDeserializeProjectFile(slurp(file)).project.cues[0].hits.size(), 2u);
        // The first autosave of a run rotated: the backup holds the manual save.
        EXPECT_EQ(tryDeserializeProjectFile(slurp(file.string() + ".bak")).project.cues[0].hits.size(), 1u);
    }
    auto again = start();
    again->docs->restoreLastProject();
    EXPECT_EQ(again->notice(), "Picked up where you left off: Chase.velvane · 2 sync points");
    EXPECT_EQ(again->store.fileName(), std::optional<std::string>("Chase.velvane"));
    EXPECT_FALSE(again->store.dirty());
    EXPECT_EQ(again->docs->currentProjectPath(), std::optional<std::string>(file.string()));
}

TEST_F(DocumentsTest, BackupsRotateOnManualSavesAndAtMostEveryTenMinutesOfAutosave) {
    const fs::path file = dir / "Cue.velvane";
    auto s = start();
    s->nextDialogPath = file.string();
    s->docs->saveProjectAs();
    auto hitsIn = [](const fs::path& p) { return tryDeserializeProjectFile(slurp(p)).project.cues[0].hits.size(); };
    const fs::path bak = file.string() + ".bak";

    // Twelve quick edits give one write; the run's first autosave rotates.
    for (int i = 0; i < 12; ++i) s->store.addHit(Timecode{1, 0, 1 + i, 0});
    s->docs->flushPending();
    EXPECT_EQ(hitsIn(file), 12u);
    EXPECT_EQ(hitsIn(bak), 0u);

    clockMs += 60'000; // a minute later: no rotation
    s->store.addHit(Timecode{1, 0, 30, 0});
    s->docs->flushPending();
    EXPECT_EQ(hitsIn(file), 13u);
    EXPECT_EQ(hitsIn(bak), 0u);

    clockMs += 600'001; // past ten minutes since the last rotation
    s->store.addHit(Timecode{1, 0, 31, 0});
    s->docs->flushPending();
    EXPECT_EQ(hitsIn(bak), 13u);

    // A manual Save right afterwards rotates again.
    s->store.addHit(Timecode{1, 0, 32, 0});
    s->docs->saveProject();
    EXPECT_EQ(hitsIn(bak), 14u);
    EXPECT_EQ(hitsIn(file), 15u);
    EXPECT_GE(std::distance(fs::directory_iterator(historyDirFor(file)), fs::directory_iterator{}), 1);
}

TEST_F(DocumentsTest, ANeverSavedProjectSurvivesARestartThroughTheSnapshot) {
    {
        auto s = start();
        s->store.addHit(Timecode{1, 0, 5, 0});
        EXPECT_TRUE(s->docs->snapshotPending());
        s->docs->flushPending();
        EXPECT_TRUE(s->prefs.read(dockey::PROJECT_SNAPSHOT));
    }
    auto again = start();
    again->docs->restoreLastProject();
    EXPECT_TRUE(again->store.dirty());
    EXPECT_EQ(again->store.cue().hits.size(), 1u);
    EXPECT_EQ(again->notice(), "Picked up where you left off: unsaved cue · 1 sync point");
    EXPECT_FALSE(again->docs->hasProjectPath());
}

TEST_F(DocumentsTest, AnUntouchedBlankProjectLeavesNoSnapshot) {
    auto s = start();
    s->store.newProject();
    s->docs->flushPending();
    EXPECT_FALSE(s->prefs.read(dockey::PROJECT_SNAPSHOT));
}

TEST_F(DocumentsTest, ANonJsonFileIsRefusedAndTheSaveTargetStays) {
    const fs::path file = dir / "Kept.velvane";
    const fs::path junk = dir / "notes.txt";
    spit(junk, "this is not a project\n");
    auto s = start();
    s->store.addHit(Timecode{1, 0, 2, 0});
    s->nextDialogPath = file.string();
    s->docs->saveProjectAs();
    const std::string before = slurp(file);

    s->nextDialogPath = junk.string();
    s->docs->openProject();
    EXPECT_EQ(s->notice(), "Couldn't open: File is not valid JSON");
    EXPECT_EQ(s->store.cue().hits.size(), 1u);
    EXPECT_EQ(s->docs->currentProjectPath(), std::optional<std::string>(file.string()));
    s->store.addHit(Timecode{1, 0, 3, 0});
    s->docs->saveProject();
    EXPECT_EQ(slurp(junk), "this is not a project\n");
    EXPECT_NE(slurp(file), before);
}

TEST_F(DocumentsTest, DroppedItemsAreSaidOutLoud) {
    CueStore maker;
    for (int i = 0; i < 4; ++i) maker.addHit(Timecode{1, 0, 2 + i, 0}, "h" + std::to_string(i));
    auto doc = nlohmann::json::parse(maker.serialize());
    auto& hits = doc["project"]["cues"][0]["hits"];
    auto breakHits = [&](int n) {
        auto copy = doc;
        for (int i = 0; i < n; ++i) copy["project"]["cues"][0]["hits"][static_cast<std::size_t>(i)]["tc"] = "soon";
        return copy.dump();
    };
    ASSERT_EQ(hits.size(), 4u);
    const fs::path three = dir / "three.velvane";
    const fs::path one = dir / "one.velvane";
    spit(three, breakHits(3));
    spit(one, breakHits(1));
    auto s = start();
    s->nextDialogPath = three.string();
    s->docs->openProject();
    EXPECT_EQ(s->notice(),
              "Opened three.velvane · 1 sync point · ⚠ 3 items dropped (unreadable), check your sync points");
    s->docs->openProjectPath(one.string());
    EXPECT_EQ(s->notice(),
              "Opened one.velvane · 3 sync points · ⚠ dropped sync point “h0”: unreadable timecode \"soon\"");
}

TEST_F(DocumentsTest, RecentProjectsKeepSixWithoutRepeatsAndForgetMissingFiles) {
    auto s = start();
    for (int i = 0; i < 8; ++i) {
        s->nextDialogPath = (dir / ("p" + std::to_string(i) + ".velvane")).string();
        s->docs->saveProjectAs();
    }
    s->docs->openProjectPath((dir / "p3.velvane").string());
    auto list = s->docs->getRecentProjects();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list.front().name, "p3.velvane");
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& r) { return r.name == "p3.velvane"; }), 1);

    fs::remove(dir / "p7.velvane");
    s->docs->openProjectPath((dir / "p7.velvane").string());
    EXPECT_EQ(s->notice(), "Couldn't find p7.velvane. Removed from recent projects");
    EXPECT_EQ(s->docs->getRecentProjects().size(), 5u);
    EXPECT_TRUE(parseRecentProjects(std::string("not json")).empty());
    EXPECT_TRUE(parseRecentProjects(std::string(R"([{"path":1,"name":"x"},{"path":"a","name":"b"}])")).size() == 1);
}

TEST_F(DocumentsTest, NewAsksFirstAndStaysBlankAtTheNextLaunch) {
    const fs::path file = dir / "Open.velvane";
    auto s = start();
    s->nextDialogPath = file.string();
    s->docs->saveProjectAs();
    s->store.addHit(Timecode{1, 0, 2, 0});
    s->answer = false;
    EXPECT_FALSE(s->docs->newProject());
    EXPECT_EQ(s->questions, std::vector<std::string>{"You have unsaved changes. Discard them?"});
    EXPECT_EQ(s->store.cue().hits.size(), 1u);
    s->answer = true;
    EXPECT_TRUE(s->docs->newProject());
    EXPECT_TRUE(s->store.cue().hits.empty());
    s->docs->flushPending();
    s.reset();
    auto again = start();
    again->docs->restoreLastProject();
    EXPECT_TRUE(again->store.cue().hits.empty());
    EXPECT_FALSE(again->docs->hasProjectPath());
}

TEST_F(DocumentsTest, TheExampleDetachesFromTheOpenFile) {
    const fs::path file = dir / "Mine.velvane";
    auto s = start();
    s->nextDialogPath = file.string();
    s->docs->saveProjectAs();
    const std::string saved = slurp(file);
    s->docs->loadExample();
    s->store.addHit(Timecode{1, 0, 9, 0});
    s->docs->flushPending();
    EXPECT_EQ(slurp(file), saved);
    EXPECT_FALSE(s->docs->hasProjectPath());
}

TEST_F(DocumentsTest, TheCloseGuardAsksOnlyForADirtyNeverSavedProject) {
    auto s = start();
    EXPECT_TRUE(s->docs->closeRequested());
    s->store.addHit(Timecode{1, 0, 2, 0});
    s->answer = false;
    EXPECT_FALSE(s->docs->closeRequested());
    ASSERT_EQ(s->questions.size(), 1u);
    EXPECT_EQ(s->questions[0], "This project has never been saved to a file. Close anyway?\n(A local snapshot will "
                               "restore it next launch.)");
    s->nextDialogPath = (dir / "Saved.velvane").string();
    s->docs->saveProjectAs();
    s->store.addHit(Timecode{1, 0, 3, 0});
    EXPECT_TRUE(s->docs->closeRequested()); // saved before: closes without a question
    EXPECT_EQ(s->questions.size(), 1u);
}

// Kills a process doing rapid edits and autosaves many times; the file must always parse and never be
// older than the last autosave the process reported complete (each edit numbers the cue's name).
TEST_F(DocumentsTest, KilledMidAutosaveTheFileStillParses) {
    const fs::path file = dir / "Stress.velvane";
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        QProcess p;
        p.start(DOCUMENTS_STRESS, {QString::fromStdString(file.string()), tmp.filePath("stress.ini")});
        ASSERT_TRUE(p.waitForStarted());
        // Wait for a varying number of completed saves, then kill without warning.
        const int want = 2 + run * 7;
        int completed = 0;
        long lastEdit = -1;
        QByteArray out;
        while (completed < want && p.state() == QProcess::Running) {
            p.waitForReadyRead(2000);
            out += p.readAllStandardOutput();
            completed = 0;
            for (const QByteArray& line : out.split('\n')) {
                if (!line.startsWith("saved ")) continue;
                ++completed;
                lastEdit = line.mid(6).toLong();
            }
        }
        p.kill();
        p.waitForFinished();
        const TryProjectRead read = tryDeserializeProjectFile(slurp(file));
        ASSERT_TRUE(read.ok) << read.error;
        const std::string name = read.project.cues[0].name;
        ASSERT_TRUE(name.starts_with("edit ")) << name;
        EXPECT_GE(std::stol(name.substr(5)), lastEdit);
    }
}

} // namespace
} // namespace velvane
