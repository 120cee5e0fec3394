// One verdict for a hit on every surface the composer reads: the hit list, the timeline's cards, the timing
// sheet tab, the exported timing sheet, velvane-cli's report on the saved project, and the colour each gives it. Hits
// on and off beats, within and past the tolerance, one pinned away from its nearest beat; every text is read from the
// surface itself.
#include "app/work_row.h"
#include "shell_fixture.h"
#include "timing-core/export_sheets.h"
#include "timing-core/project_file.h"
#include "ui/panels/hit_list.h"
#include "ui/panels/hit_row.h"
#include "ui/panels/measure_table.h"
#include "ui/panels/tools_panel.h"
#include "ui/stage/stage.h"
#include "ui/theme.h"
#include "ui/timeline/scrub_timeline.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace velvane {
namespace {

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
}

// The "How close" cell of the exported sheet's row for a timecode, and its class.
std::pair<std::string, std::string> sheetVerdict(const std::string& html, const std::string& tc) {
    const std::regex row("<tr class=\"(ok|out)\"><td class=\"mono\">" + tc +
                         "</td>.*?<td class=\"(good|warn)\">([^<]*)</td></tr>");
    std::smatch m;
    if (!std::regex_search(html, m, row)) return {"(no row)", ""};
    return {m[3].str(), m[1].str() + "/" + m[2].str()};
}

TEST(OneVerdict, EverySurfaceGradesEachHitAlike) {
    ShellFixture f;
    f.window->resize(1400, 1100);
    f.window->show();
    // ♩=125 at 24 fps: a beat is 11.52 frames, so beats fall between frames and distances have tenths.
    f.store.setTempoEventAtBar(1, 125, false);
    struct Case {
        Timecode tc; // 01:00:00:00 + frames
        const char* label;
        std::optional<HitLock> pin;
        const char* verdict;
        bool good;
    };
    const Case cases[] = {
        {{1, 0, 11, 12}, "bar 7", std::nullopt, "spot-on", true},          // frame 276, downbeat at 276.48
        {{1, 0, 2, 10}, "beat 2", std::nullopt, "spot-on", true},          // frame 58, bar 2 beat 2 at 57.6
        {{1, 0, 3, 22}, "within", std::nullopt, "spot-on", true},          // frame 94, bar 3 at 92.16: +1.84
        {{1, 0, 5, 21}, "three", std::nullopt, "3 frames late", false},    // frame 141, beat at 138.24: +2.76
        {{1, 0, 3, 11}, "tenths", std::nullopt, "2.4 frames late", false}, // frame 83, beat at 80.64: +2.36
        {{1, 0, 7, 3}, "pinned", HitLock{5, 1}, "13 frames early", false}, // frame 171, bar 5 at 184.32
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        ids.push_back(f.store.addHit(c.tc, c.label));
        if (c.pin) f.store.setHitLock(ids.back(), c.pin);
    }
    settle();

    HitList* list = f.window->workRow().hitList();
    ToolsPanel* tools = f.window->workRow().tools();
    tools->showTab(ToolsTab::TimingSheet);
    settle();
    QAbstractItemModel* sheet = tools->sheet()->table()->model();
    const std::string html = exportTimingSheetHtml(f.store.cue());
    // The timeline's cards as last painted, the whole cue in view.
    ScrubTimeline* timeline = f.window->stage().timeline();
    timeline->fit();
    timeline->repaint();
    std::map<std::string, ScrubTimeline::PaintedCard> cards;
    for (const auto& card : timeline->paintedCards()) cards[card.hitId] = card;
    // velvane-cli's report on the project as saved.
    QTemporaryDir dir;
    const std::string path = dir.filePath("verdicts.velvane").toStdString();
    std::ofstream(path, std::ios::binary) << serializeProjectFile(f.store.cues(), 0);
    QProcess cli;
    cli.start(VELVANE_CLI, {"report", QString::fromStdString(path), "--json"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    const nlohmann::json reported = nlohmann::json::parse(cli.readAllStandardOutput().toStdString(), nullptr, false);
    ASSERT_FALSE(reported.is_discarded());
    std::map<std::string, std::string> cliVerdicts;
    for (const auto& h : reported.at("hits")) cliVerdicts[h.at("label").get<std::string>()] = h.at("verdict");

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        // The hit list's row: its words and its colour.
        HitRow* row = list->row(ids[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->closeness()->text().toStdString(), c.verdict);
        EXPECT_EQ(row->closeness()->palette().color(QPalette::WindowText) == colours().warning, !c.good);
        // The timeline's card: the same words after its dot, in the same colour.
        ASSERT_TRUE(cards.count(ids[i]));
        EXPECT_EQ(cards[ids[i]].status.toStdString().rfind("● " + std::string(c.verdict), 0), 0u)
            << cards[ids[i]].status.toStdString();
        EXPECT_EQ(cards[ids[i]].good, c.good);
        EXPECT_EQ(cliVerdicts[c.label], c.verdict);
        // The exported sheet: the same words, and a row class that agrees with the cell's colour.
        const auto [words, classes] = sheetVerdict(html, formatTC(c.tc, RateKey::R24));
        EXPECT_EQ(words, c.verdict);
        EXPECT_EQ(classes, c.good ? "ok/good" : "out/warn");
        // The timing sheet tab, where it shows the hit: the same words, naming the beat when it is not the
        // row's downbeat.
        for (int r = 0; r < sheet->rowCount(); ++r) {
            if (sheet->data(sheet->index(r, 4)).toString().toStdString() != c.label) continue;
            const std::string shown = sheet->data(sheet->index(r, 5)).toString().toStdString();
            EXPECT_EQ(shown.rfind(c.verdict, 0), 0u) << shown;
            EXPECT_EQ(sheet->data(sheet->index(r, 5), Qt::ForegroundRole).value<QColor>() == colours().warning,
                      !c.good);
        }
    }
    // The hit on beat 2 is the one under bar 2 in the tab: spot-on on its own beat, not graded on the downbeat.
    bool sawBeatTwo = false;
    for (int r = 0; r < sheet->rowCount(); ++r)
        if (sheet->data(sheet->index(r, 4)).toString() == "beat 2") {
            sawBeatTwo = true;
            EXPECT_EQ(sheet->data(sheet->index(r, 5)).toString().toStdString(), "spot-on on bar 2, beat 2");
        }
    EXPECT_TRUE(sawBeatTwo);
}

} // namespace
} // namespace velvane
