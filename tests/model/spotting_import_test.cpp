// A list on its way into a cue: every line not added is named with its line and reason, duplicates of
// what the cue holds (or of an earlier line) are found, and the notice counts lines, not guesses.
#include "model/spotting_import.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

Cue cueAt(RateKey rate) {
    Cue c;
    c.rate = rate;
    c.hits.push_back(makeHit("a", Timecode{1, 0, 2, 0}, "door"));
    c.hits.push_back(makeHit("b", Timecode{1, 0, 3, 0}, ""));
    return c;
}

TEST(SpottingImport, NamesEveryUnreadLineAndEveryDuplicate) {
    const std::string list = "01:00:01:00 start\n"
                             "01:00:02:00 door\n"     // in the cue already
                             "01:00:03:00 anything\n" // the cue's hit there has no label: the same hit
                             "01:00:04:30 glass\n"    // no frame 30 at 23.976
                             "01:00:05:00 car\n"
                             "just a note\n"
                             "01:00:05:00 car\n" // twice in the list
                             "01:00:06:00 bang\n";
    const SpottingImport in = readSpottingImport(list, cueAt(RateKey::R23_976));
    ASSERT_EQ(in.entries.size(), 6u);
    EXPECT_EQ(in.duplicates(), 3u);
    EXPECT_EQ(entriesToAdd(in, true).size(), 3u);
    EXPECT_EQ(entriesToAdd(in, false).size(), 6u);
    EXPECT_EQ(importNotice(in, 3, true, "list.txt"),
              "Added 3 of 8 lines · 2 not read · 3 already there, skipped (show)");
    EXPECT_EQ(importNotice(in, 6, false, "list.txt"), "Added 6 of 8 lines · 2 not read (show)");
    const std::vector<std::string> report = importReportLines(in, true, RateKey::R23_976);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0], "line 4: frame 30 is past 23 at 23.976 · 01:00:04:30 glass");
    EXPECT_EQ(report[1], "line 6: no timecode · just a note");
    EXPECT_EQ(report[2], "01:00:02:00 door: already in the cue, skipped");
    EXPECT_EQ(duplicateQuestion(in, RateKey::R23_976)
                  .rfind("3 sync points of this list are already in the cue "
                         "(01:00:02:00 door, 01:00:03:00 anything, 01:00:05:00 car)",
                         0),
              0u);
}

TEST(SpottingImport, SaysWhyADropFrameLabelIsNotRead) {
    const SpottingImport in = readSpottingImport("01:01:00;00 hit\n01:01:00;02 next\n", cueAt(RateKey::R29_97df));
    ASSERT_EQ(in.unread.size(), 1u);
    EXPECT_EQ(unreadLineText(in.unread[0]),
              "line 1: 01:01:00;00 does not exist in drop-frame (that minute starts at ;02) · 01:01:00;00 hit");
    EXPECT_EQ(importNotice(in, 1, true, "paste"), "Added 1 of 2 lines · 1 not read (show)");
}

TEST(SpottingImport, AListThatIsAllReadSaysSoWithoutAReport) {
    const SpottingImport in = readSpottingImport("01:00:09:00 a\n01:00:10:00 b\n", cueAt(RateKey::R25));
    EXPECT_FALSE(importHasReport(in, true));
    EXPECT_EQ(importNotice(in, 2, true, "cues.txt"), "Added 2 sync points from cues.txt");
}

} // namespace
} // namespace velvane
