/*
 * Builds small cues, exports them to HTML or CSV strings in memory and looks for expected text in
 * the result. The cues come from quarterCue, which puts a constant tempo on a default cue, and are
 * changed field by field before the export call; hitAtSeconds places hits in seconds after bar 1.
 * The HTML tests search for fragments, while the CSV is compared whole. Expected numbers follow
 * from tempo and frame rate, so changing either in a cue moves them.
 */
#include "timing-core/export_sheets.h"

#include "export_test_support.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::hitAtSeconds;
using testing::quarterCue;

// Matches a plain substring, so a passing check says nothing of where in the page the fragment
// stands or how often.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ExportSheets, TimingSheet) {
    Cue cue = quarterCue(100, "Chase <1>");
    cue.videoStartBar = 3;
    // The first event ramps, so the sheet names the tempo it reaches: internal bar 5 less the two
    // bars before picture is bar 3, and 88.54 is shown to one decimal as 88.5.
    cue.tempo.events = {TempoEvent{1, std::nullopt, 100, true, std::nullopt},
                        TempoEvent{5, std::nullopt, 88.54, false, std::nullopt}};
    cue.holds = {Hold{6, 2, 1.5, std::nullopt}, Hold{7, 1, 0.5, HoldKind::Caesura}};
    cue.notes = "Keep it \"tight\"";
    cue.toleranceFrames = 2;
    // 4.8 s at 24 fps is 115.2 frames, so the hit lands on frame 115. Its empty label goes with
    // the plain dash cell checked below.
    cue.hits = {hitAtSeconds(cue, 4.8, "", "b")};
    const std::string h = exportTimingSheetHtml(cue);
    EXPECT_TRUE(has(h, "<title>Chase &lt;1&gt; · timing sheet</title>"));
    EXPECT_TRUE(has(h, "<p class=\"sub\">Timing sheet · made with Velvane</p>"));
    EXPECT_TRUE(has(h, "<dt>Frame rate</dt><dd>24 fps</dd>"));
    EXPECT_TRUE(has(h, "<dt>Tolerance</dt><dd>±2 frames</dd>"));
    EXPECT_TRUE(has(h, "<p class=\"notes\">Keep it &quot;tight&quot;</p>"));
    // Internal bar 1 reads -1 with the picture starting at bar 3.
    EXPECT_TRUE(has(h, "<tr><td class=\"num\">-1</td><td>meter</td><td class=\"mono\">4/4</td></tr>"));
    EXPECT_TRUE(has(h, "<td class=\"mono\">♩=100<em> rit. → ♩=88.5 at bar 3</em></td>"));
    EXPECT_TRUE(has(h, "<td>fermata</td><td class=\"mono\">\U0001D110 beat 2 · hold ≈1.5s</td>"));
    EXPECT_TRUE(has(h, "<td>caesura</td>"));
    EXPECT_TRUE(has(h, "<td>—</td>"));

    // Bar 2's downbeat at 48.4 frames, the hit at frame 51: 2.6 frames late with tolerance 2.
    Cue late = quarterCue(240 / (48.4 / 24));
    // Frame 51 is 2 s and 3 frames, hence 01:00:02:03 in the row; the 2.6 frames are printed as a
    // whole 3.
    late.hits = {hitAtSeconds(late, 51.0 / 24, "door", "a")};
    late.hits[0].important = true;
    late.hits[0].note = "on the slam";
    const std::string l = exportTimingSheetHtml(late);
    EXPECT_TRUE(has(l, "<tr class=\"out\"><td class=\"mono\">01:00:02:03</td><td>★ door<div "
                       "style=\"color:#666;font-size:11px;font-style:italic\">on the slam</div></td><td>bar 2</td>"
                       "<td class=\"warn\">3 frames late</td></tr>"));
    EXPECT_TRUE(has(h, "<footer>Print this page (⌘P) to get a PDF. Bar numbers match Velvane's composer-facing "
                       "numbering.</footer>"));

    // At 120 a bar of four lasts 2 s, so bar 2 starts on frame 48 and the hit sits on frame 47.
    // With a tolerance of 0 that one frame is already a warning, worded in the singular.
    Cue exact = quarterCue(120);
    exact.toleranceFrames = 0;
    exact.hits = {hitAtSeconds(exact, 2 - 1.0 / 24, "x")};
    const std::string e = exportTimingSheetHtml(exact);
    EXPECT_TRUE(has(e, "<td class=\"warn\">1 frame early</td>"));
    EXPECT_TRUE(has(e, "<dd>±0 frames</dd>"));
    EXPECT_TRUE(has(e, "<td>bar 2</td>"));
    // The hit is listed in the row of bar 2, its nearest downbeat, though frame 47 still belongs
    // to bar 1.
    EXPECT_TRUE(has(e, "<tr><td class=\"num\">2</td><td></td><td></td><td class=\"mono\">01:00:02:00</td>"
                       "<td class=\"num\">2.00</td><td>x</td></tr>"));
}

// A compound meter counted in eighths reads as the dotted-quarter pulse the composer feels and writes.
TEST(ExportSheets, CompoundMetersReadInTheirFeltPulse) {
    Cue cue = quarterCue(100, "Gigue");
    cue.beatUnit = 8;
    // 6/8 is felt in threes, so 312 eighths a minute become 312 / 3 = 104 dotted quarters. 2/4 has
    // no such grouping and its 240 stays as counted.
    cue.timeSignatures = {{1, 6, 8}, {3, 2, 4}};
    cue.tempo.events = {TempoEvent{1, std::nullopt, 312, false, std::nullopt},
                        TempoEvent{3, std::nullopt, 240, false, std::nullopt}};
    const std::string h = exportTimingSheetHtml(cue);
    EXPECT_TRUE(has(h, "<td class=\"mono\">♩.=104</td>")) << "6/8 at ♪=312";
    EXPECT_TRUE(has(h, "<td class=\"mono\">♪=240</td>")) << "2/4 counted in eighths stays in eighths";
    EXPECT_FALSE(has(h, "♪=312"));
}

TEST(ExportSheets, MasterCueList) {
    const std::vector<MasterCueRow> rows{{"1m01", "Opening \"Titles\"", "01:00:00:00", "—", "1:05.3", 4, "a < b"},
                                         {"", "", "01:05:00:00", "01:06:00:00", "1:00.0", 0, ""}};
    const std::string h = exportMasterCueListHtml(rows, {"The <Film>", "Ann"});
    EXPECT_TRUE(has(h, "<title>The &lt;Film&gt;</title>"));
    EXPECT_TRUE(has(h, "<p class=\"sub\">music by Ann · 2 cues · master cue list</p>"));
    // Quotes stay as they are in this cell, while the < in the notes becomes an entity.
    EXPECT_TRUE(has(h, "<td>Opening \"Titles\"</td>"));
    // An empty cue number falls back to a dash and an empty title to the word untitled.
    EXPECT_TRUE(has(h, "<td class=\"mono\">—</td><td>untitled</td>"));
    EXPECT_TRUE(has(h, "<td class=\"notes\">a &lt; b</td>"));
    // With empty meta the heading falls back to the sheet's own name and the composer part is left
    // out.
    const std::string one = exportMasterCueListHtml({rows[0]}, {});
    EXPECT_TRUE(has(one, "<h1>Master cue list</h1>"));
    EXPECT_TRUE(has(one, "<p class=\"sub\">1 cue · master cue list</p>"));
    // Cue, title and notes are quoted even when empty, with inner quotes doubled; the times and
    // the count stand bare. Rows are joined by line breaks, with none after the last.
    EXPECT_EQ(exportMasterCueListCsv(rows), "cue,title,in,out,duration,sync_points,notes\n"
                                            "\"1m01\",\"Opening \"\"Titles\"\"\",01:00:00:00,—,1:05.3,4,\"a < b\"\n"
                                            "\"\",\"\",01:05:00:00,01:06:00:00,1:00.0,0,\"\"");
}

} // namespace
} // namespace velvane
