// The project documents end to end: real files written through the host's atomic writes and backups,
// preferences in a real settings file, a "restart" being a fresh store and document layer over the same
// settings. Dialogs and questions are answered by the test; the backup clock is the test's.

#include "ui/documents.h"

#include "host/file_services.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "timing-core/project_file.h"
#include "ui/qt_platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/time.h>

namespace velvane {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes, so damaged and non-UTF-8 files compare exactly. A file that cannot be opened
// gives an empty string rather than an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file directly, bypassing the document layer, so no backup is rotated. The
// stream closes on return, which puts the bytes in place before the next read.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// One run of the application's document side.
struct Session {
    // The order of these members matters: the store is built with a pointer to prefs, and docs is
    // given both. Members are destroyed in reverse, so docs goes before the store and prefs last.
    SettingsPreferences prefs;
    CueStore store;
    std::unique_ptr<Documents> docs;
    // Answers the save dialog and the open dialog alike, and stays set until a test replaces it.
    // Left empty, it makes a dialog return no path.
    std::optional<std::string> nextDialogPath;
    // Collects the text of yes/no questions and of several-answer questions in the order they were
    // put, so its size also shows that nothing was asked.
    std::vector<std::string> questions;
    bool answer = true;
    std::vector<std::string> errors;

    // The button the several-answer questions press; with none, the documents put yes/no questions only.
    std::optional<std::string> pick;

    // The host and the clock are held by reference, so both must outlive the session, and moving
    // the clock in a test takes effect at once. The callbacks capture this, so a session must stay
    // at one address; start() hands it out behind a unique_ptr.
    Session(const QString& ini, Host& host, std::int64_t& clockMs, bool choices = false)
        : prefs(ini), store(StorePlatform{&prefs, nullptr, nullptr}) {
        DocumentServices s;
        s.host = [&host](std::string_view name, const nlohmann::json& args) { return host.callAndWait(name, args); };
        s.saveDialog = [this](const std::string&) { return nextDialogPath; };
        s.openDialog = [this] { return nextDialogPath; };
        s.ask = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        if (choices)
            s.choose = [this](const std::string& q, const std::vector<std::string>& options) {
                questions.push_back(q);
                // With no pick, or with one that matches no option, the last option is pressed. A
                // misspelt pick therefore does not fail here; it shows up as the effect of the
                // last button.
                const auto at = std::find(options.begin(), options.end(), pick.value_or(options.back()));
                return static_cast<int>(at == options.end() ? options.size() - 1 : at - options.begin());
            };
        s.nowMs = [&clockMs] { return clockMs; };
        s.reportError = [this](const std::string& e) { errors.push_back(e); };
        docs = std::make_unique<Documents>(store, &prefs, std::move(s));
        // The shell's safety nets: every change schedules both.
        store.subscribe([this](ChangeSet c) {
            // Changes outside the project group, which would include no edit to save, schedule
            // nothing. docs is looked up at each call, so a test may replace the Documents object
            // and the store's changes reach the new one.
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
    // tmp has to be declared before dir, ini and host, since they are built from its path. It is
    // also destroyed after them, so the directory is removed only once the host is gone.
    fs::path dir{tmp.path().toStdString()};
    QString ini = tmp.filePath("settings.ini");
    Host host{HostPaths{ResolvedDir{dir, {}}, ResolvedDir{dir, {}}, {}}};
    // Milliseconds, standing still until a test adds to it. It governs the spacing of backups; the
    // delay before an autosave runs on a real timer, so that test has to wait.
    std::int64_t clockMs = 1'000'000;

    // Every call reads the same settings file through new objects. Ending one session and calling
    // this again acts as a restart, while keeping several alive acts as several windows.
    std::unique_ptr<Session> start(bool choices = false) {
        return std::make_unique<Session>(ini, host, clockMs, choices);
    }
};

// Sets access and modification time to the same whole second. A failed ASSERT returns from this
// helper only; the calling test is marked failed but carries on.
void setMtime(const fs::path& p, std::time_t unixSeconds) {
    const timeval times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(::utimes(p.c_str(), times), 0) << p;
}

// How the composer's clock shows a moment, written independently of the code under test.
std::string localMinute(std::time_t unixSeconds) {
    // Uses the machine's local time zone, so the expected text follows wherever the test runs.
    std::tm tm{};
    localtime_r(&unixSeconds, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%d %b %Y, %H:%M", &tm);
    // Drops the leading zero of a one-digit day, turning "05 Mar" into "5 Mar".
    return text[0] == '0' ? text + 1 : text;
}

// A saved project of one sync point, then a manual save of two: the backup holds the first. The history
// entry is made older than the backup, so the backup is the newest good one.
struct DamagedProject {
    fs::path file;
    fs::path bak;
    // The time forced onto the backup file, and so the one the question and the notice must show
    // through localMinute.
    std::time_t bakSavedAt = 1'700'000'000;
};

// Leaves three states behind: damaged bytes in the file, one sync point in the .bak, and older
// history entries. The path is also the last project in the settings, which the launch entry
// depends on.
DamagedProject saveTwiceThenDamage(Session& s, const fs::path& file, const std::string& damage) {
    s.store.addHit(Timecode{1, 0, 2, 0});
    s.nextDialogPath = file.string();
    s.docs->saveProjectAs();
    s.store.addHit(Timecode{1, 0, 4, 0});
    // This second manual save is what rotates the one-point file into .bak; after it the main file
    // holds two points.
    s.docs->saveProject();
    DamagedProject d{file, file.string() + ".bak"};
    // The times are set after the last save, since a save would stamp new ones. History entries
    // are moved 86,400 s, one day, behind the backup, which makes the .bak the newest candidate.
    setMtime(d.bak, d.bakSavedAt);
    for (const auto& e : fs::directory_iterator(historyDirFor(file))) setMtime(e.path(), d.bakSavedAt - 86'400);
    spit(file, damage);
    return d;
}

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
        // The second hit is only scheduled at this point, so the file still holds the one from the
        // manual save.
        EXPECT_EQ(tryDeserializeProjectFile(slurp(file)).project.cues[0].hits.size(), 1u);
        // The autosave fires by itself two seconds after the last change.
        QTRY_VERIFY_WITH_TIMEOUT(!s->store.dirty(), 5000);
        EXPECT_EQ(tryDeserializeProjectFile(slurp(file)).project.cues[0].hits.size(), 2u);
        // The first autosave of a run rotated: the backup holds the manual save.
        EXPECT_EQ(tryDeserializeProjectFile(slurp(file.string() + ".bak")).project.cues[0].hits.size(), 1u);
    }
    auto again = start();
    // The path comes from the settings the first session left behind; that session has been
    // destroyed, so nothing in memory carries over.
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
    // Runs the pending writes at once instead of waiting for the timer, so all twelve hits reach
    // the file in one write and .bak receives the empty project saved before them.
    s->docs->flushPending();
    EXPECT_EQ(hitsIn(file), 12u);
    EXPECT_EQ(hitsIn(bak), 0u);

    // The clock now stands 60,000 ms past the rotation, so the file is written but .bak keeps its
    // zero hits.
    clockMs += 60'000; // a minute later: no rotation
    s->store.addHit(Timecode{1, 0, 30, 0});
    s->docs->flushPending();
    EXPECT_EQ(hitsIn(file), 13u);
    EXPECT_EQ(hitsIn(bak), 0u);

    // Together with the earlier minute this is 660,001 ms since the last rotation. The backup
    // takes what the file held before this write, 13 hits, while the file itself moves on to 14.
    clockMs += 600'001; // past ten minutes since the last rotation
    s->store.addHit(Timecode{1, 0, 31, 0});
    s->docs->flushPending();
    EXPECT_EQ(hitsIn(bak), 13u);

    // A manual Save right afterwards rotates again.
    s->store.addHit(Timecode{1, 0, 32, 0});
    s->docs->saveProject();
    // The clock has not moved since the last rotation, so the ten-minute spacing applies to
    // autosaves alone. The backup again trails the file by one save, 14 against 15.
    EXPECT_EQ(hitsIn(bak), 14u);
    EXPECT_EQ(hitsIn(file), 15u);
    EXPECT_GE(std::distance(fs::directory_iterator(historyDirFor(file)), fs::directory_iterator{}), 1);
}

TEST_F(DocumentsTest, ANeverSavedProjectSurvivesARestartThroughTheSnapshot) {
    {
        auto s = start();
        s->store.addHit(Timecode{1, 0, 5, 0});
        EXPECT_TRUE(s->docs->snapshotPending());
        // No file was ever chosen, so flushing writes the snapshot into the settings instead of a
        // project file.
        s->docs->flushPending();
        EXPECT_TRUE(s->prefs.read(dockey::PROJECT_SNAPSHOT));
    }
    auto again = start();
    again->docs->restoreLastProject();
    // The restored work exists only as a snapshot, so it must still count as unsaved and have no
    // path.
    EXPECT_TRUE(again->store.dirty());
    EXPECT_EQ(again->store.cue().hits.size(), 1u);
    EXPECT_EQ(again->notice(), "Picked up where you left off: unsaved cue · 1 sync point");
    EXPECT_FALSE(again->docs->hasProjectPath());
}

TEST_F(DocumentsTest, AnUntouchedBlankProjectLeavesNoSnapshot) {
    auto s = start();
    // newProject changes the store, yet a project without content must not leave a snapshot that
    // the next launch would bring back.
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

    // The same dialog answer now points at the text file. A refused open must keep both the cue
    // and the path of Kept.velvane, or the save below would overwrite the text file.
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
    // Works on a fresh copy of the document, replacing the timecodes of the first n hits with
    // unreadable text. breakHits(3) leaves only h3 readable, and breakHits(1) leaves h1 to h3.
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
    // Several dropped items are counted in the notice and listed in the read report; when there is
    // only one, as in the next file, the notice quotes its line directly.
    EXPECT_EQ(s->notice(),
              "Opened three.velvane · 1 sync point · ⚠ 3 items dropped (unreadable), check your sync points (show)");
    // Each one is named behind "(show)", not only counted.
    ASSERT_TRUE(s->store.readReport());
    EXPECT_EQ(s->store.readReport()->title, "Not read from three.velvane");
    EXPECT_EQ(s->store.readReport()->lines,
              (std::vector<std::string>{"dropped sync point “h0”: unreadable timecode \"soon\"",
                                        "dropped sync point “h1”: unreadable timecode \"soon\"",
                                        "dropped sync point “h2”: unreadable timecode \"soon\""}));
    s->docs->openProjectPath(one.string());
    EXPECT_EQ(s->notice(),
              "Opened one.velvane · 3 sync points · ⚠ dropped sync point “h0”: unreadable timecode \"soon\" (show)");

    // A drop-frame start that names a skipped label is read as the nearest label that exists, and said so.
    auto drop = doc;
    // Drop-frame timecode skips labels ;00 and ;01 at the start of each minute except every tenth.
    // Minute 09 is not a tenth, so 01:09:00;00 does not exist and ;02 is the first label there.
    drop["project"]["cues"][0]["rate"] = "29.97df";
    drop["project"]["cues"][0]["startTC"] = "01:09:00;00";
    drop["project"]["cues"][0]["hits"] = nlohmann::json::array();
    const fs::path dropFile = dir / "drop.velvane";
    spit(dropFile, drop.dump());
    s->docs->openProjectPath(dropFile.string());
    EXPECT_EQ(s->notice(), "Opened drop.velvane · 0 sync points · ⚠ start timecode 01:09:00;00 is a label drop-frame "
                           "skips; read as 01:09:00;02 (show)");
    EXPECT_EQ(s->store.cue().startTC, (Timecode{1, 9, 0, 2}));
}

TEST_F(DocumentsTest, RecentProjectsKeepSixWithoutRepeatsAndForgetMissingFiles) {
    auto s = start();
    for (int i = 0; i < 8; ++i) {
        s->nextDialogPath = (dir / ("p" + std::to_string(i) + ".velvane")).string();
        // Eight saves overflow the list, which keeps p7 down to p2. Opening p3 then moves it to
        // the front instead of adding a second entry, so the length stays six.
        s->docs->saveProjectAs();
    }
    s->docs->openProjectPath((dir / "p3.velvane").string());
    auto list = s->docs->getRecentProjects();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list.front().name, "p3.velvane");
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& r) { return r.name == "p3.velvane"; }), 1);

    fs::remove(dir / "p7.velvane");
    // Opening a path whose file is gone removes its entry, leaving five.
    s->docs->openProjectPath((dir / "p7.velvane").string());
    EXPECT_EQ(s->notice(), "Couldn't find p7.velvane. Removed from recent projects");
    EXPECT_EQ(s->docs->getRecentProjects().size(), 5u);
    EXPECT_TRUE(parseRecentProjects(std::string("not json")).empty());
    // An entry whose path is not a string is skipped by itself; the well-formed one beside it is
    // kept.
    EXPECT_TRUE(parseRecentProjects(std::string(R"([{"path":1,"name":"x"},{"path":"a","name":"b"}])")).size() == 1);
}

TEST_F(DocumentsTest, NewAsksFirstAndStaysBlankAtTheNextLaunch) {
    const fs::path file = dir / "Open.velvane";
    auto s = start();
    s->nextDialogPath = file.string();
    s->docs->saveProjectAs();
    s->store.addHit(Timecode{1, 0, 2, 0});
    s->answer = false;
    // Answering no must leave the cue and its unsaved hit as they are; the same call with yes then
    // clears them.
    EXPECT_FALSE(s->docs->newProject());
    EXPECT_EQ(s->questions, std::vector<std::string>{"You have unsaved changes. Discard them?"});
    EXPECT_EQ(s->store.cue().hits.size(), 1u);
    s->answer = true;
    EXPECT_TRUE(s->docs->newProject());
    EXPECT_TRUE(s->store.cue().hits.empty());
    s->docs->flushPending();
    // Destroying the session after the flush completes the simulated exit. The saved project must
    // not be reopened, although its file still exists and was the last one written.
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
    // If the example were still tied to Mine.velvane, this edit and flush would write over it; the
    // byte comparison below would show that.
    s->store.addHit(Timecode{1, 0, 9, 0});
    s->docs->flushPending();
    EXPECT_EQ(slurp(file), saved);
    EXPECT_FALSE(s->docs->hasProjectPath());
}

TEST_F(DocumentsTest, ASecondWindowIsToldWhoHasTheProjectAndNeitherOverwritesTheOther) {
    const fs::path file = dir / "Reel 2.velvane";
    // Passing true fills in the several-answer callback, which lets the documents offer more than
    // yes or no. All three sessions stay alive to the end and share one host, as windows open side
    // by side.
    auto first = start(true);
    first->store.addHit(Timecode{1, 0, 2, 0}, "door");
    first->nextDialogPath = file.string();
    first->docs->saveProject();
    ASSERT_TRUE(first->questions.empty());

    // Read-only: the second window says who has it and writes nothing.
    auto second = start(true);
    second->pick = "Open read-only";
    second->docs->openProjectPath(file.string());
    ASSERT_EQ(second->questions.size(), 1u);
    // rfind from position 0 is a prefix test. The message goes on with a time that the test cannot
    // know in advance.
    EXPECT_EQ(second->questions[0].rfind("Reel 2.velvane is open in another Velvane window since ", 0), 0u)
        << second->questions[0];
    EXPECT_TRUE(second->docs->readOnly());
    const std::string saved = slurp(file);
    // The edit is accepted in the store, and flushing it must still leave the file's bytes alone.
    second->store.addHit(Timecode{1, 0, 3, 0}, "glass");
    second->docs->flushPending();
    EXPECT_EQ(slurp(file), saved) << "a read-only window never writes the file";

    // Taking over: this window writes, and the first one's next quiet save goes beside the file.
    auto third = start(true);
    third->pick = "Take over";
    third->docs->openProjectPath(file.string());
    EXPECT_FALSE(third->docs->readOnly());
    // The third window's write changes the file on disk, which the first window discovers at its
    // next autosave. It must then leave "car" alone and write its own "bang" elsewhere.
    third->store.addHit(Timecode{1, 0, 4, 0}, "car");
    third->docs->flushPending();
    const std::string taken = slurp(file);
    EXPECT_NE(taken.find("\"car\""), std::string::npos);
    first->store.addHit(Timecode{1, 0, 5, 0}, "bang");
    first->docs->flushPending();
    EXPECT_EQ(slurp(file), taken) << "the first window's autosave did not overwrite the file changed on disk";
    EXPECT_NE(first->notice().find("changed on disk since it was opened here"), std::string::npos) << first->notice();
    ASSERT_TRUE(first->docs->currentProjectPath());
    // The first window now has the path of the file beside the original as its current project, so
    // its later saves no longer aim at the shared one.
    EXPECT_NE(slurp(*first->docs->currentProjectPath()).find("\"bang\""), std::string::npos)
        << "its changes are kept beside it";
}

TEST_F(DocumentsTest, TheCloseGuardAsksOnlyForADirtyNeverSavedProject) {
    auto s = start();
    // A session without edits closes without a question; the first hit makes it dirty while it has
    // no file, which is the one combination that asks.
    EXPECT_TRUE(s->docs->closeRequested());
    s->store.addHit(Timecode{1, 0, 2, 0});
    s->answer = false;
    EXPECT_FALSE(s->docs->closeRequested());
    ASSERT_EQ(s->questions.size(), 1u);
    EXPECT_EQ(s->questions[0], "This project has never been saved to a file. Close anyway?");
    s->nextDialogPath = (dir / "Saved.velvane").string();
    s->docs->saveProjectAs();
    s->store.addHit(Timecode{1, 0, 3, 0});
    EXPECT_TRUE(s->docs->closeRequested()); // saved before: closes without a question
    EXPECT_EQ(s->questions.size(), 1u);
}

struct Damage {
    const char* name;
    std::string bytes;
    std::string error; // as the open reports it
};

// Each entry fails at a different stage: half a document no longer parses, schema 9 parses but is
// refused, and the bytes ff fe fail while the text is read. The schema message is taken from the
// reader itself, so a change of its wording does not break the tests.
std::vector<Damage> damages() {
    CueStore maker;
    maker.addHit(Timecode{1, 0, 9, 0});
    const std::string good = maker.serialize();
    auto newer = nlohmann::json::parse(good);
    newer["schema"] = 9;
    return {
        {"cut short by a full disk", good.substr(0, good.size() / 2), "File is not valid JSON"},
        {"from a newer version", newer.dump(), tryDeserializeProjectFile(newer.dump()).error},
        {"not UTF-8", "{\"app\":\"\xff\xfe\"}", "stream did not contain valid UTF-8"},
    };
}

enum class Entry { OpenDialog, Recent, Launch };

// For the launch entry the file argument is not used. The path comes from the settings, so a
// session before this one must have saved that file last.
void openBy(Entry entry, Session& s, const fs::path& file) {
    switch (entry) {
    case Entry::OpenDialog:
        s.nextDialogPath = file.string();
        s.docs->openProject();
        break;
    case Entry::Recent:
        s.docs->openProjectPath(file.string());
        break;
    case Entry::Launch:
        s.docs->restoreLastProject();
        break;
    }
}

TEST_F(DocumentsTest, ADamagedProjectOffersItsNewestGoodBackupAndKeepsTheDamagedFileUntilTheNextSave) {
    for (const Damage& damage : damages())
        for (const Entry entry : {Entry::OpenDialog, Entry::Recent, Entry::Launch}) {
            SCOPED_TRACE(std::string(damage.name) + " · entry " + std::to_string(static_cast<int>(entry)));
            // Each pair of damage and entry gets its own file name, so backups and history from
            // one round cannot be offered in another.
            const fs::path file = dir / (std::string("Reel ") + damage.name + std::to_string(int(entry)) + ".velvane");
            DamagedProject d;
            {
                // This session ends with its block, before the file is opened again; otherwise the
                // file would still be held by another live window.
                auto first = start();
                d = saveTwiceThenDamage(*first, file, damage.bytes);
            }
            auto s = start(); // a fresh run, whose store holds the blank project
            openBy(entry, *s, file);
            ASSERT_EQ(s->questions.size(), 1u);
            const std::string name = file.filename().string();
            EXPECT_EQ(s->questions[0],
                      "Couldn't open " + name + ": " + damage.error + "\n\nOpen its newest good backup, saved " +
                          localMinute(d.bakSavedAt) + "?\n(The damaged " + name +
                          " is left as it is until the next save, which keeps it as " + name + ".bak.)");
            // One sync point, not two, shows that the content came from the backup: the file held
            // two before it was damaged.
            EXPECT_EQ(s->notice(),
                      "Opened the backup of " + name + " saved " + localMinute(d.bakSavedAt) + " · 1 sync point");
            EXPECT_EQ(s->store.fileName(), std::optional<std::string>(name));
            EXPECT_FALSE(s->store.dirty());
            // The current path is the damaged file's, not the .bak's, so the next save goes to the
            // project's own place.
            EXPECT_EQ(s->docs->currentProjectPath(), std::optional<std::string>(file.string()));
            EXPECT_EQ(s->docs->getRecentProjects().front().path, file.string());
            // Opening writes nothing.
            s->docs->flushPending();
            EXPECT_EQ(slurp(file), damage.bytes);
            // The next save writes the project and keeps the damaged bytes as the backup.
            s->store.addHit(Timecode{1, 0, 6, 0});
            // The hit added here joins the one from the backup, giving two in the file. Rotation
            // happens first, so the damaged bytes move to .bak and replace the good backup that
            // was just loaded.
            s->docs->flushPending();
            EXPECT_EQ(tryDeserializeProjectFile(slurp(file)).project.cues[0].hits.size(), 2u);
            EXPECT_EQ(slurp(d.bak), damage.bytes);
        }
}

TEST_F(DocumentsTest, DecliningTheBackupChangesNothingAndSaysSo) {
    for (const Damage& damage : damages())
        for (const Entry entry : {Entry::OpenDialog, Entry::Recent, Entry::Launch}) {
            SCOPED_TRACE(std::string(damage.name) + " · entry " + std::to_string(static_cast<int>(entry)));
            const fs::path file = dir / (std::string("Keep ") + damage.name + std::to_string(int(entry)) + ".velvane");
            const fs::path other = dir / "Other.velvane";
            DamagedProject d;
            {
                auto first = start();
                d = saveTwiceThenDamage(*first, file, damage.bytes);
            }
            const std::string bakBefore = slurp(d.bak);
            auto s = start();
            // The launch case skips this, because saving Other.velvane would make it the last
            // project and restoreLastProject would open that one instead.
            if (entry != Entry::Launch) { // another project is open and stays so
                s->store.addHit(Timecode{1, 0, 8, 0}, "mine");
                s->nextDialogPath = other.string();
                s->docs->saveProjectAs();
            }
            s->answer = false;
            openBy(entry, *s, file);
            EXPECT_EQ(s->questions.size(), 1u);
            EXPECT_EQ(s->notice(), "Couldn't open: " + damage.error + " · " + file.filename().string() +
                                       " and its backups are left as they were");
            if (entry == Entry::Launch) {
                EXPECT_FALSE(s->docs->hasProjectPath());
                EXPECT_TRUE(s->store.cue().hits.empty());
            } else {
                EXPECT_EQ(s->docs->currentProjectPath(), std::optional<std::string>(other.string()));
                ASSERT_EQ(s->store.cue().hits.size(), 1u);
                EXPECT_EQ(s->store.cue().hits[0].label, "mine");
            }
            const auto recent = s->docs->getRecentProjects();
            // Declining does not remove the file from the recent list, so it can be tried again
            // later.
            EXPECT_TRUE(std::any_of(recent.begin(), recent.end(), [&](auto& r) { return r.path == file.string(); }));
            s->store.addHit(Timecode{1, 0, 9, 0});
            // With the other project open, this write goes to its file; after a launch there is no
            // path at all. In both cases the damaged file and its backup must keep their bytes.
            s->docs->flushPending();
            EXPECT_EQ(slurp(file), damage.bytes);
            EXPECT_EQ(slurp(d.bak), bakBefore);
        }
}

// Later in a run, when the ten-minute spacing would not rotate, the first write after opening a backup still
// keeps the damaged file as the backup.
TEST_F(DocumentsTest, TheDamagedFileIsKeptEvenWhenTheRunRotatedMomentsAgo) {
    const fs::path file = dir / "Late.velvane";
    const std::string damaged = "{\"app\":\"velvane\",\"schema\":3,\"proj";
    DamagedProject d;
    {
        auto first = start();
        d = saveTwiceThenDamage(*first, file, damaged);
    }
    auto s = start();
    s->store.addHit(Timecode{1, 0, 1, 0});
    s->nextDialogPath = (dir / "Earlier.velvane").string();
    s->docs->saveProjectAs();
    s->store.addHit(Timecode{1, 0, 2, 0});
    // This uses up the run's first-autosave rotation at the current clock. The write to
    // Late.velvane comes 1,000 ms later, far inside the ten minutes, so only the opened backup can
    // cause it to rotate.
    s->docs->flushPending(); // the run's first autosave rotates
    s->docs->openProjectPath(file.string());
    ASSERT_EQ(s->questions.size(), 1u);
    clockMs += 1000;
    s->store.addHit(Timecode{1, 0, 6, 0});
    s->docs->flushPending();
    EXPECT_EQ(slurp(d.bak), damaged);
    EXPECT_EQ(tryDeserializeProjectFile(slurp(file)).project.cues[0].hits.size(), 2u);
    // And only that first write: the next autosave a second later leaves the backup alone.
    clockMs += 1000;
    // Another rotation here would replace the damaged bytes in .bak with the project saved a
    // moment ago, and the damaged original would be lost.
    s->store.addHit(Timecode{1, 0, 7, 0});
    s->docs->flushPending();
    EXPECT_EQ(slurp(d.bak), damaged);
}

TEST_F(DocumentsTest, ADamagedProjectWithoutAGoodBackupIsRefusedAsBefore) {
    const fs::path file = dir / "Alone.velvane";
    spit(file, "{\"app\":");
    // The backup is unreadable as well, so there is nothing good to offer and no question is put.
    spit(file.string() + ".bak", "not a project either");
    auto s = start();
    s->docs->openProjectPath(file.string());
    EXPECT_TRUE(s->questions.empty());
    EXPECT_EQ(s->notice(), "Couldn't open: File is not valid JSON");
    EXPECT_FALSE(s->docs->hasProjectPath());

    // Not UTF-8 and no backup: the open dialog's read failure goes to the error notice, as any read failure.
    spit(file, "\xff\xfe");
    s->nextDialogPath = file.string();
    s->docs->openProject();
    EXPECT_EQ(s->errors, std::vector<std::string>{"stream did not contain valid UTF-8"});
    // From the recent list it is damaged, not gone: it is said and stays listed.
    s->docs->openProjectPath(file.string());
    EXPECT_EQ(s->notice(), "Couldn't open: stream did not contain valid UTF-8");
    EXPECT_TRUE(s->questions.empty());
}

// The question in a real message box on a real window, answered by pressing its buttons.
TEST_F(DocumentsTest, TheBackupQuestionIsAskedInAMessageBoxOverTheWindow) {
    const fs::path file = dir / "Boxed.velvane";
    const std::string truncated = "{\"app\":\"velvane\",\"sch";
    DamagedProject d;
    {
        auto first = start();
        d = saveTwiceThenDamage(*first, file, truncated);
    }
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(button == QMessageBox::Yes ? "yes" : "no");
        QWidget window;
        window.resize(640, 400);
        window.show();
        auto s = start();
        DocumentServices services;
        // Only the host and the yes/no question are supplied this time. The new Documents replaces
        // the one from start(), and the session's store subscription reaches it through the docs
        // member.
        services.host = [this](std::string_view name, const nlohmann::json& args) {
            return host.callAndWait(name, args);
        };
        services.ask = [&window](const std::string& q) {
            return QMessageBox::question(&window, "Velvane", QString::fromStdString(q)) == QMessageBox::Yes;
        };
        s->docs = std::make_unique<Documents>(s->store, &s->prefs, std::move(services));
        // The box runs its own event loop; the answer comes from inside it, once the box is up. The timer
        // lives in this scope, so a box that never comes cannot leave it firing later.
        std::string shown;
        QTimer answer;
        answer.setInterval(10);
        // Fires every 10 ms inside the box's own event loop, since question() does not return
        // until a button is pressed. No modal box yet means another try at the next tick.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Stopping comes before the click so the timer cannot fire into a closing box, and the
            // text is copied first because the box is gone once question() returns.
            answer.stop();
            shown = box->text().toStdString();
            box->button(button)->click();
        });
        answer.start();
        s->docs->openProjectPath(file.string());
        EXPECT_NE(shown.find("Open its newest good backup, saved " + localMinute(d.bakSavedAt) + "?"),
                  std::string::npos)
            << shown;
        EXPECT_EQ(s->docs->hasProjectPath(), button == QMessageBox::Yes);
        EXPECT_EQ(s->store.cue().hits.size(), button == QMessageBox::Yes ? 1u : 0u);
        // Neither answer writes to the file, which also leaves it damaged for the second round.
        EXPECT_EQ(slurp(file), truncated);
    }
}

// Kills a process doing rapid edits and autosaves many times; the file must always parse and never be
// older than the last autosave the process reported complete (each edit numbers the cue's name).
TEST_F(DocumentsTest, KilledMidAutosaveTheFileStillParses) {
    // The same file serves all ten runs. The stress program reads the last edit number from it and
    // continues, so the numbers keep rising across the kills.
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
            // Counted again from the whole output after every read, because a read can end in the
            // middle of a line. A number cut short comes out smaller than the real one, which can
            // only loosen the final check.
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
        // The file may be ahead of lastEdit, since a save can finish before its line is printed or
        // read. It must never be behind, as that would mean a reported save was lost.
        EXPECT_GE(std::stol(name.substr(5)), lastEdit);
    }
}

} // namespace
} // namespace velvane
