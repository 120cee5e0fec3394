/*
 * Pins the text rules and the two CSV lists built from a cue against literal strings. The list
 * tests place hits by seconds on a 120 bpm cue, where a 4/4 bar lasts 2 s or 48 frames. Expected
 * timecodes and offsets can therefore be worked out by hand.
 */
#include "timing-core/export_lists.h"

#include "export_test_support.h"
#include "timing-core/export_text.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::hitAtSeconds;
using testing::quarterCue;

TEST(ExportLists, TextRules) {
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a, b"), "\"a, b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(escapeMarkup("<a & 'b'> \"c\""), "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;");
    EXPECT_EQ(escapeHtmlText("<a & 'b'> \"c\""), "&lt;a &amp; 'b'&gt; \"c\"");
    struct Case {
        double v;
        int d;
        const char* text;
    };
    // 0.0625 and -0.5 are exact in binary, so they are true ties and must round away from zero.
    // The double nearest 1.005 lies just below it, hence 1.00. A tiny negative keeps its sign.
    for (const Case& c : {Case{0.0625, 3, "0.063"}, Case{1.005, 2, "1.00"}, Case{2, 3, "2.000"}, Case{-0.5, 0, "-1"},
                          Case{9.9996, 3, "10.000"}, Case{-0.0001, 3, "-0.000"}, Case{123.456, 1, "123.5"}})
        EXPECT_EQ(toFixed(c.v, c.d), c.text) << c.v;
    EXPECT_EQ(signedCount(0), "0");
    EXPECT_EQ(signedCount(3), "+3");
    EXPECT_EQ(signedCount(-2), "-2");
}

TEST(ExportLists, HitsCsv) {
    Cue cue = quarterCue(120); // 12 frames a beat at 24 fps
    cue.hits = {hitAtSeconds(cue, 2, "door, slam", "a"), hitAtSeconds(cue, 2.125, "say \"no\"", "b"),
                hitAtSeconds(cue, 0.9583333333, "", "c")};
    cue.hits[0].important = true;
    // Rows keep the order of cue.hits, not time order. Offsets are hit minus beat: frame 23 is 23
    // after 1:1 and 25 before 2:1, so 1:1 is the nearer downbeat, while beat 1:3 at frame 24 gives
    // -1.
    EXPECT_EQ(exportHitsCSV(cue),
              "Timecode,Label,Important,Nearest downbeat,Frames off,Nearest beat,Frames off (beat)\n"
              "01:00:02:00,\"door, slam\",yes,2:1,0,2:1,0\n"
              "01:00:02:03,\"say \"\"no\"\"\",,2:1,+3,2:1,+3\n"
              "01:00:00:23,,,1:1,+23,1:3,-1\n");
}

TEST(ExportLists, MeasuresCsvAssignsTheClosestHitPerBar) {
    Cue cue = quarterCue(120);
    cue.hits = {hitAtSeconds(cue, 2.125, "late", "a"), hitAtSeconds(cue, 1.9583333333, "closer", "b")};
    const std::string csv = exportMeasuresCSV(cue);
    // The nested finds cut after the third newline: the header and bars 1 and 2. Both hits are
    // nearest to bar 2 (frame 48), at +3 and -1, so bar 1 stays empty and the smaller distance
    // wins.
    EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n', csv.find('\n') + 1) + 1) + 1),
              "Bar,Downbeat TC,Seconds,Nearest hit,Frames off\n"
              "1,01:00:00:00,0.000,,\n"
              "2,01:00:02:00,2.000,closer,-1\n");
    EXPECT_EQ(csv.back(), '\n');
    // One row per downbeat of the cue's own grid.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + static_cast<long>(reportCue(cue).grid.downbeats.size()));
}

} // namespace
} // namespace velvane
