// Reading a score once, keeping it in sync, and the MIDI mock-up, end to end: real files written by
// MuseScore 3 (tests/fixtures, see the README there), the real host's file commands, a real store.
#include "formats/musicxml_reader.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/qt_platform.h"
#include "ui/score_commands.h"
#include "ui/score_watch.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace velvane {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& rel) { return std::string(VELVANE_FIXTURES) + "/" + rel; }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the file and moves its time forward, as a save in the notation program does.
void save(const std::string& path, const std::string& contents) {
    const bool existed = fs::exists(path);
    const auto before = existed ? fs::last_write_time(path) : fs::file_time_type{};
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }
    if (existed) fs::last_write_time(path, before + std::chrono::seconds(2));
}

struct ScoreFixture {
    QTemporaryDir tmp;
    SettingsPreferences prefs{tmp.filePath("settings.ini")};
    QtOneShotTimer noticeTimer;
    CueStore store{StorePlatform{&prefs, &noticeTimer, nullptr}};
    Host host{HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}}};
    std::optional<std::string> chosen; // what the open dialog answers
    std::string askedFilter;
    std::vector<std::string> askedExts;
    std::vector<std::string> errors;
    ScoreServices services;

    ScoreFixture() {
        services.host = [this](std::string_view name, const nlohmann::json& args) {
            return host.callAndWait(name, args);
        };
        services.openDialog = [this](const std::string& filter, const std::vector<std::string>& exts) {
            askedFilter = filter;
            askedExts = exts;
            return chosen;
        };
        services.reportError = [this](const std::string& e) { errors.push_back(e); };
    }
    std::string path(const std::string& name) const { return tmp.filePath(QString::fromStdString(name)).toStdString(); }
    std::string notice() const { return store.notice().value_or(""); }
};

// At the cue's default 120 in 4/4 a sync point at 2 s sits on a beat and one at 64 frames (2.667 s) is 4
// frames late; the score's ♩=90 keeps the first on a beat and puts a beat under the second.
void twoSyncPoints(CueStore& store) {
    store.addHit(Timecode{1, 0, 2, 0}, "door");
    store.addHit(Timecode{1, 0, 2, 16});
}

TEST(ScoreCommandsTest, CheckOnceReadsMuseScoreAndMusicXmlFiles) {
    const struct {
        const char* file;
        bool keepsXml;
    } cases[] = {
        {"scores/sync_cues.musicxml", true}, {"scores/sync_cues.mscz", false}, {"scores/sync_cues.MSCZ", false}};
    for (const auto& c : cases) {
        ScoreFixture f;
        twoSyncPoints(f.store);
        const std::string name = fs::path(c.file).filename().string();
        const std::string source = fixture(std::string("scores/sync_cues.") + (c.keepsXml ? "musicxml" : "mscz"));
        save(f.path(name), readAll(source)); // a capital .MSCZ is still MuseScore's own file
        f.chosen = f.path(name);
        importFromMuseScore(f.store, f.services);
        EXPECT_EQ(f.askedFilter, "Score (MuseScore / MusicXML)");
        EXPECT_EQ(f.askedExts, (std::vector<std::string>{"mscz", "musicxml", "xml"}));
        // The MusicXML export states its tempo changes as steps, and the reader says so; the .mscz does not.
        EXPECT_EQ(f.notice(), "Read " + name +
                                  ": 7 bars · sync points re-checked · moved: sync point: 4 frames late → "
                                  "spot-on" +
                                  (c.keepsXml ? " · ⚠ 1 warning (show)" : ""))
            << c.file;
        EXPECT_EQ(f.store.scoreXml().has_value(), c.keepsXml) << c.file;
        EXPECT_EQ(f.store.cue().timeSignatures.front().numerator, 4);
        EXPECT_TRUE(f.store.scoreNotes().has_value());
        EXPECT_FALSE(f.store.watching()); // reading once watches nothing
        EXPECT_TRUE(f.errors.empty());
    }
}

TEST(ScoreCommandsTest, AnUnreadableScoreLeavesTheCueAsItWas) {
    const std::string xml = readAll(fixture("scores/sync_cues.musicxml"));
    const struct {
        const char* name;
        std::string contents;
        const char* notice;
    } cases[] = {
        {"half.musicxml", xml.substr(0, xml.size() / 2),
         "Couldn't read that score: This does not look like a MusicXML file"},
        {"notes.xml", "<html><body>not a score</body></html>",
         "Couldn't read that score: Not a MusicXML score (export from MuseScore as uncompressed MusicXML)"},
        {"half.mscz", readAll(fixture("scores/sync_cues.mscz")).substr(0, 300),
         "Couldn't read that score: Not a readable MuseScore file (.mscz)"},
    };
    for (const auto& c : cases) {
        ScoreFixture f;
        twoSyncPoints(f.store);
        const Cue before = f.store.cue();
        const std::size_t depth = f.store.undoDepth();
        save(f.path(c.name), c.contents);
        f.chosen = f.path(c.name);
        importFromMuseScore(f.store, f.services);
        EXPECT_EQ(f.notice(), c.notice) << c.name;
        EXPECT_EQ(f.store.cue(), before) << c.name;
        EXPECT_EQ(f.store.undoDepth(), depth);
        EXPECT_FALSE(f.store.scoreXml());
    }
}

TEST(ScoreCommandsTest, CancelledDialogAndMissingFile) {
    ScoreFixture f;
    f.store.flash("before");
    importFromMuseScore(f.store, f.services); // cancelled
    EXPECT_EQ(f.notice(), "before");
    EXPECT_TRUE(f.errors.empty());
    f.chosen = f.path("gone.mscz");
    importFromMuseScore(f.store, f.services);
    ASSERT_EQ(f.errors.size(), 1u); // the host's failure goes to the shell's error notice
    EXPECT_FALSE(f.errors.front().empty());
    EXPECT_EQ(f.store.scoreNotes(), std::nullopt);
}

TEST(ScoreWatchTest, ReadsAtOnceThenOnlyWhenTheFileIsSavedAgain) {
    ScoreFixture f;
    const std::string path = f.path("cue 1M1.musicxml");
    save(path, readAll(fixture("scores/sync_cues.musicxml")));
    ScoreWatch watch(f.store, f.services);
    watch.watchPath(path);
    // The reader's warning ("Tempo changes are read as steps…") is offered behind "(show)".
    EXPECT_EQ(f.notice(), "Read cue 1M1.musicxml: 7 bars · sync points re-checked · ⚠ 1 warning (show)");
    ASSERT_TRUE(f.store.readReport());
    EXPECT_EQ(f.store.readReport()->lines.front().rfind("Tempo changes are read as steps", 0), 0u);
    ASSERT_TRUE(f.store.watching());
    EXPECT_EQ(f.store.watching()->name, "cue 1M1.musicxml");
    EXPECT_TRUE(watch.timerRunning());
    EXPECT_EQ(watch.intervalMs(), 1500);

    f.store.flash("unchanged");
    watch.poll();
    EXPECT_EQ(f.notice(), "unchanged"); // same time: not read again

    // The composer saves a different score under the same name: 6/8 and 9/8, 4 bars.
    save(path, readAll(fixture("scores/compound.musicxml")));
    watch.poll();
    const ImportResult compound = parseMusicXmlStructure(readAll(fixture("scores/compound.musicxml")));
    ASSERT_TRUE(compound.ok());
    EXPECT_EQ(f.notice(), "Read cue 1M1.musicxml: " + std::to_string(compound.data->measureCount) +
                              " bars · sync points re-checked · ⚠ 1 warning (show)");
    EXPECT_EQ(f.store.cue().beatUnit, compound.data->beatUnit);
    EXPECT_EQ(f.store.cue().timeSignatures, compound.data->timeSignatures);
}

TEST(ScoreWatchTest, ABrokenSaveRepeatsItsErrorUntilAGoodSaveWhichIsReadOnce) {
    ScoreFixture f;
    const std::string path = f.path("theme.mscz");
    const std::string good = readAll(fixture("scores/sync_cues.mscz"));
    save(path, good);
    ScoreWatch watch(f.store, f.services);
    watch.watchPath(path);
    EXPECT_EQ(f.notice(), "Read theme.mscz: 7 bars · sync points re-checked");

    save(path, good.substr(0, good.size() / 3)); // caught in the middle of a save
    for (int poll = 0; poll < 3; ++poll) {
        f.store.flash("between polls");
        watch.poll();
        EXPECT_EQ(f.notice(), "Couldn't read that score: Not a readable MuseScore file (.mscz)") << poll;
        EXPECT_TRUE(watch.active());
    }
    save(path, good);
    watch.poll();
    EXPECT_EQ(f.notice(), "Read theme.mscz: 7 bars · sync points re-checked");
    f.store.flash("between polls");
    watch.poll();
    EXPECT_EQ(f.notice(), "between polls");
}

TEST(ScoreWatchTest, DeletingTheFileEndsTheWatch) {
    ScoreFixture f;
    const std::string path = f.path("theme.musicxml");
    save(path, readAll(fixture("scores/sync_cues.musicxml")));
    ScoreWatch watch(f.store, f.services);
    watch.watchPath(path);
    ASSERT_TRUE(watch.active());
    fs::remove(path);
    watch.poll();
    EXPECT_EQ(f.notice(), "Stopped save-to-sync");
    EXPECT_FALSE(f.store.watching());
    EXPECT_FALSE(watch.active());
    EXPECT_FALSE(watch.timerRunning());

    // A file already gone when the watch starts never starts the timer.
    f.store.flash("quiet");
    watch.watchPath(f.path("never.mscz"));
    EXPECT_EQ(f.notice(), "Stopped save-to-sync");
    EXPECT_FALSE(watch.timerRunning());
    EXPECT_FALSE(f.store.watching());
}

TEST(ScoreWatchTest, StartingAnotherWatchOrCancellingStopsTheFirst) {
    ScoreFixture f;
    const std::string first = f.path("a.musicxml");
    const std::string second = f.path("b.mscz");
    save(first, readAll(fixture("scores/sync_cues.musicxml")));
    save(second, readAll(fixture("scores/compound.mscz")));
    ScoreWatch watch(f.store, f.services);
    f.chosen = first;
    watch.watchMuseScore();
    EXPECT_EQ(f.askedFilter, "Score (MuseScore / MusicXML)");
    EXPECT_EQ(watch.path(), first);
    f.chosen = second;
    watch.watchMuseScore();
    EXPECT_EQ(watch.path(), second);
    EXPECT_EQ(f.store.watching()->name, "b.mscz");
    f.chosen.reset();
    watch.watchMuseScore(); // the old watch ends before the dialog; a cancelled dialog starts none
    EXPECT_FALSE(watch.active());
    EXPECT_FALSE(f.store.watching());
    EXPECT_EQ(f.notice(), "Stopped save-to-sync");
    f.store.flash("quiet");
    watch.stopWatching(); // nothing watched: nothing said
    EXPECT_EQ(f.notice(), "quiet");
}

// A one-track Standard MIDI File, byte by byte: 480 ticks per quarter, a track name, three notes (the
// second written with running status and ended by a velocity-0 note on).
std::string oneTrackMidi() {
    const unsigned char track[] = {0x00, 0xFF, 0x03, 0x05, 'P', 'i', 'a', 'n', 'o', // name
                                   0x00, 0x90, 60,   100,                           // C4 on at 0
                                   0x83, 0x60, 0x80, 60,   0,                       // off at 480
                                   0x00, 0x90, 64,   100,                           // E4 on at 480
                                   0x83, 0x60, 64,   0,                             // running status, vel 0 at 960
                                   0x87, 0x40, 0x90, 67,   90,                      // G4 on at 1920 (bar 2)
                                   0x81, 0x70, 0x80, 67,   0,                       // off at 2160
                                   0x00, 0xFF, 0x2F, 0x00};                         // end of track
    std::string b = "MThd";
    b += std::string("\0\0\0\x06\0\0\0\x01\x01\xE0", 10);
    b += "MTrk";
    const auto n = static_cast<unsigned>(sizeof track);
    b += static_cast<char>(n >> 24);
    b += static_cast<char>((n >> 16) & 0xFF);
    b += static_cast<char>((n >> 8) & 0xFF);
    b += static_cast<char>(n & 0xFF);
    b.append(reinterpret_cast<const char*>(track), sizeof track);
    return b;
}

TEST(MidiMockupTest, NotesFillTheLaneWithoutTouchingTheCue) {
    const ImportResult score = parseMusicXmlStructure(readAll(fixture("scores/sync_cues.musicxml")));
    ASSERT_TRUE(score.ok());
    const struct {
        std::string contents;
        std::string notice;
    } cases[] = {
        {oneTrackMidi(), "Read 3 notes from 1 track. The ♪ score lane shows where they fall on the solved timing"},
        // MuseScore 3's own export of the same score: two tracks of notes after the tempo track.
        {readAll(fixture("midi/sync_cues.mid")),
         "Read " + std::to_string(score.data->notes.size()) +
             " notes from 2 tracks. The ♪ score lane shows where they fall on the solved timing"},
    };
    for (const auto& c : cases) {
        ScoreFixture f;
        f.store.addHit(Timecode{1, 0, 2, 0}, "door");
        const Cue before = f.store.cue();
        const std::size_t depth = f.store.undoDepth();
        f.store.setShowNotes(false);
        save(f.path("mockup.mid"), c.contents);
        f.chosen = f.path("mockup.mid");
        importMidiMockup(f.store, f.services);
        EXPECT_EQ(f.askedFilter, "MIDI");
        EXPECT_EQ(f.askedExts, (std::vector<std::string>{"mid", "midi"}));
        EXPECT_EQ(f.notice(), c.notice);
        ASSERT_TRUE(f.store.scoreNotes());
        EXPECT_TRUE(f.store.prefs().showNotes);
        EXPECT_EQ(f.store.cue(), before);
        EXPECT_EQ(f.store.undoDepth(), depth);
        EXPECT_FALSE(f.store.scoreXml());
    }
    ScoreFixture f;
    save(f.path("mockup.mid"), oneTrackMidi());
    f.chosen = f.path("mockup.mid");
    importMidiMockup(f.store, f.services);
    const auto lane = f.store.scoreNotes();
    ASSERT_TRUE(lane);
    ASSERT_EQ(lane->size(), 3u);
    EXPECT_EQ(lane->at(2).bar, 2);
    EXPECT_DOUBLE_EQ(lane->at(2).offBeats, 0);
    EXPECT_DOUBLE_EQ(lane->at(2).durBeats, 0.5);
    EXPECT_EQ(lane->at(0).staffName, std::optional<std::string>("Piano"));

    // Not a MIDI file: the lane keeps what it showed.
    save(f.path("notes.mid"), "MThd but not really");
    f.chosen = f.path("notes.mid");
    importMidiMockup(f.store, f.services);
    EXPECT_EQ(f.notice(), "Couldn't read that MIDI file");
    EXPECT_EQ(f.store.scoreNotes(), lane);
}

} // namespace
} // namespace velvane
