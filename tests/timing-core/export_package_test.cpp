/*
 * Covers how exports are named, summarised and gathered into one package. Stub renderers stand in
 * for audio and archives and return a few recognisable bytes, so a test can tell which renderer
 * and which cue produced a file. The package tests compare the complete list of names in order,
 * because the position of a file is part of what is checked. Files come cue by cue, and the master
 * cue list closes the package.
 */
#include "timing-core/export_package.h"

#include "export_test_support.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::quarterCue;

// Builds on the 120 bpm test cue; number and name are the two parts that cueBase joins into a file
// name.
Cue named(std::string number, std::string name) {
    Cue c = quarterCue(120, std::move(name));
    c.cueNumber = std::move(number);
    return c;
}

// Returns the cue's name as the file's bytes, so a click file's content shows which cue was passed
// to the renderer.
const ClickTrackRenderer FAKE_CLICK = [](const Cue& cue, const CueReport&) {
    return std::vector<std::uint8_t>(cue.name.begin(), cue.name.end());
};

TEST(ExportPackage, NamesAndNotices) {
    EXPECT_EQ(cueBase(named("1m01", "Chase")), "1m01_Chase");
    EXPECT_EQ(cueBase(defaultCue()), "Untitled_cue");
    // With number and name both empty a fixed word is used, so a file name never starts at its
    // suffix.
    EXPECT_EQ(cueBase(named("", "")), "cue");
    const Cue reel = named("1m05", "Reel 1 / Chase");
    // The space, slash and space in "1 / C" collapse into a single underscore, and the slash can't
    // act as a folder separator.
    EXPECT_EQ(suggestedFileName(ExportWhat::timingSheet, reel, {}), "1m05_Reel_1_Chase-timing.html");
    EXPECT_EQ(suggestedFileName(ExportWhat::midi, named("", ""), {}), "cue-tempo.mid");
    EXPECT_EQ(suggestedFileName(ExportWhat::click, named("", ""), {}), "cue-click.wav");
    EXPECT_EQ(suggestedFileName(ExportWhat::skeleton, reel, {}), "1m05_Reel_1_Chase-template.musicxml");
    // Master lists take their name from the project title, not from the cue passed in, and use a
    // fixed name when the title is empty. In the next case the trailing "!" is dropped without
    // leaving an underscore.
    EXPECT_EQ(suggestedFileName(ExportWhat::masterHtml, reel, {}), "master-cue-list cue list.html");
    EXPECT_EQ(suggestedFileName(ExportWhat::masterCsv, reel, {"The Film!", ""}), "The_Film cue list.csv");
    EXPECT_EQ(exportNotice(ExportWhat::click, 44100),
              "Exported click track: 44.1 kHz, 2-bar count-off, timestamped to the cue (spot to TC in your DAW)");
    EXPECT_EQ(exportNotice(ExportWhat::click, 48000).substr(0, 29), "Exported click track: 48 kHz,");
    EXPECT_EQ(parseExportWhat("measures-csv"), ExportWhat::measuresCsv);
    EXPECT_EQ(parseExportWhat("pdf"), std::nullopt);
    EXPECT_EQ(exportExtensions(ExportWhat::midi), (std::vector<std::string>{"mid", "midi"}));
}

TEST(ExportPackage, Durations) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding to tenths has to come before the split into minutes: 59.96 becomes 60.0 and then
    // 1:00.0, where the other order would print 0:60.0. Minutes run on past 59 instead of turning
    // into hours, so 3600 s is 60:00.0.
    for (const Case& c : {Case{65.25, "1:05.3"}, Case{59.96, "1:00.0"}, Case{125.3, "2:05.3"}, Case{0, "0:00.0"},
                          Case{9.94, "0:09.9"}, Case{3600, "60:00.0"}})
        EXPECT_EQ(formatCueDuration(c.seconds), c.text) << c.seconds;
    Cue ended = quarterCue(120);
    ended.endTC = Timecode{1, 1, 5, 6}; // 65.25 s after 01:00:00:00 at 24
    const MasterCueRow row = masterCueRow(ended, reportCue(ended));
    EXPECT_EQ(row.duration, "1:05.3");
    EXPECT_EQ(row.endTC, "01:01:05:06");
    // Without an end, the last downbeat of the cue's own grid: eight bars of 4/4 at 120.
    EXPECT_EQ(masterCueRows({quarterCue(120)})[0].duration, "0:14.0");
    // A bar lasts 2 s, so the downbeat of bar 8 comes after seven bars, at 14 s. Added to the
    // start 01:00:00:00 it gives the OUT time.
    EXPECT_EQ(masterCueRows({quarterCue(120)})[0].endTC, "01:00:14:00") << "OUT from the cue's length";
}

TEST(ExportPackage, EveryCueIntoOneFolder) {
    ProjectContent project;
    // The first and third cues share number and name. The later one gets _2 on its base, before
    // the file suffix, so its four files can't overwrite the first cue's.
    project.cues = {named("1m01", "Chase"), named("1m02", "Calm"), named("1m01", "Chase")};
    const ExportPackage p = exportPackage(project, FAKE_CLICK);
    std::vector<std::string> names;
    for (const ExportFile& f : p.files) names.push_back(f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "1m01_Chase-timing.html", "1m01_Chase-tempo.mid", "1m01_Chase-template.musicxml",
                  "1m01_Chase-click.wav", "1m02_Calm-timing.html", "1m02_Calm-tempo.mid", "1m02_Calm-template.musicxml",
                  "1m02_Calm-click.wav", "1m01_Chase_2-timing.html", "1m01_Chase_2-tempo.mid",
                  "1m01_Chase_2-template.musicxml", "1m01_Chase_2-click.wav", "master cue list.html"}));
    // Three cues with four files each, plus one master list, make 13.
    EXPECT_EQ(p.notice, "Exported 13 files for 3 cues");
    EXPECT_EQ(packageNotice(5, 1), "Exported 5 files for 1 cue");
    // Index 3 is the first cue's click track, after its timing sheet, tempo file and template.
    EXPECT_EQ(std::string(p.files[3].bytes.begin(), p.files[3].bytes.end()), "Chase");

    // A refused write stops the package; what came before stays handed over.
    std::size_t seen = 0;
    // The callback accepts files one and two and refuses the third. The result counts accepted
    // files only, so it is 2 although the callback ran three times.
    EXPECT_EQ(forEachPackageFile(project, FAKE_CLICK, [&](ExportFile&&) { return ++seen < 3; }), 2u);
}

TEST(ExportPackage, AnLtcRendererAddsAnLtcTrackBesideEachClick) {
    ProjectContent project;
    project.cues = {named("1m01", "Chase"), named("1m02", "Calm")};
    // Yields one byte holding the length of the cue number, 4 for "1m01", which can't be confused
    // with the name that FAKE_CLICK writes.
    const ClickTrackRenderer ltc = [](const Cue& cue, const CueReport&) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(cue.cueNumber.size())};
    };
    const ExportPackage p = exportPackage(project, FAKE_CLICK, ltc);
    std::vector<std::string> names;
    for (const ExportFile& f : p.files) names.push_back(f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"1m01_Chase-timing.html", "1m01_Chase-tempo.mid",
                                        "1m01_Chase-template.musicxml", "1m01_Chase-click.wav", "1m01_Chase-ltc.wav",
                                        "1m02_Calm-timing.html", "1m02_Calm-tempo.mid", "1m02_Calm-template.musicxml",
                                        "1m02_Calm-click.wav", "1m02_Calm-ltc.wav", "master cue list.html"}));
    EXPECT_EQ(p.files[4].bytes, std::vector<std::uint8_t>{4});
    // The optional track raises the count to five files a cue: 2 * 5 + 1 = 11.
    EXPECT_EQ(p.notice, "Exported 11 files for 2 cues");
}

// A DAWproject renderer puts each cue's archive after its template; a cue whose archive cannot be made is
// left out (the caller names it) and the rest go on.
TEST(ExportPackage, ADawProjectRendererAddsEachCuesArchive) {
    ProjectContent project;
    project.cues = {named("1m01", "Chase"), named("1m02", "Calm")};
    // Unlike the click renderer, this one receives the cue's index in project.cues, not the cue
    // itself. Returning nullopt for index 1 plays the part of an archive that can't be made for
    // "Calm".
    const CueArchiveRenderer daw = [](std::size_t index) -> std::optional<std::vector<std::uint8_t>> {
        if (index == 1) return std::nullopt;
        return std::vector<std::uint8_t>{7};
    };
    std::vector<ExportFile> files;
    // The empty argument before daw fills the LTC renderer's place, so no LTC files appear in the
    // list. Returning true from the callback keeps the package going.
    forEachPackageFile(
        project, FAKE_CLICK,
        [&](ExportFile&& f) {
            files.push_back(std::move(f));
            return true;
        },
        {}, daw);
    std::vector<std::string> names;
    for (const ExportFile& f : files) names.push_back(f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"1m01_Chase-timing.html", "1m01_Chase-tempo.mid",
                                        "1m01_Chase-template.musicxml", "1m01_Chase.dawproject", "1m01_Chase-click.wav",
                                        "1m02_Calm-timing.html", "1m02_Calm-tempo.mid", "1m02_Calm-template.musicxml",
                                        "1m02_Calm-click.wav", "master cue list.html"}));
    // The archive sits at index 3, ahead of the click track, which moves to index 4 for this cue
    // only.
    EXPECT_EQ(files[3].bytes, std::vector<std::uint8_t>{7});
}

TEST(ExportPackage, SingleExportsUseTheGivenReport) {
    ProjectContent project;
    project.cues = {named("1m01", "Chase")};
    project.meta = {"Film", "Ann"};
    CueReport longer = reportCue(project.cues[0]);
    // The report is optional: with nullopt the export still has to produce its file.
    const ExportFile sheet = exportOne(ExportWhat::measuresCsv, project, 0, std::nullopt, FAKE_CLICK);
    EXPECT_EQ(sheet.name, "1m01_Chase-measures.csv");
    const ExportFile master = exportOne(ExportWhat::masterCsv, project, 0, longer, FAKE_CLICK);
    EXPECT_EQ(master.name, "Film cue list.csv");
    // Cue number, title and notes are quoted even when plain or empty, unlike csvField, which
    // leaves plain text bare. The last row has no newline after it, so the comparison fails if one
    // is added.
    EXPECT_EQ(std::string(master.bytes.begin(), master.bytes.end()),
              "cue,title,in,out,duration,sync_points,notes\n\"1m01\",\"Chase\",01:00:00:00,01:00:14:00,0:14.0,0,\"\"");
    const ExportFile click = exportOne(ExportWhat::click, project, 0, longer, FAKE_CLICK);
    EXPECT_EQ(click.name, "1m01_Chase-click.wav");
}

} // namespace
} // namespace velvane
