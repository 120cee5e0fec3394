/*
 * Checks how spotting notes in several text layouts (plain lines, CSV and TSV marker exports, edit
 * lists) turn into timecoded labels. Most tests pass text and a frame rate to spot(), which parses
 * it and formats the hits back to timecode at that same rate, so expectations read much like the
 * input. Tables cover small inline texts, and the later tests run fixture files through the same
 * helper. One table instead checks the lines handed back as unread, with the reason.
 */
#include "formats/spotting.h"

#include "fixture_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvane {
namespace {

// A hit in comparable form. The defaulted == lets whole vectors be compared, so a missing, extra
// or reordered hit fails, and << gives gtest something readable to print.
struct Entry {
    std::string tc; // as formatted at the rate
    std::string label;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << e.tc << " [" << e.label << "]"; }
};

// The separator follows the rate and not the input: 00:01:00;00 read at R29_97nd comes back as
// 00:01:00:00. A short 4:12 comes back padded to 00:00:04:12.
std::vector<Entry> spot(std::string_view text, RateKey rate) {
    std::vector<Entry> out;
    for (const SpottedHit& h : parseSpottingText(text, rate)) out.push_back({formatTC(h.tc, rate), h.label});
    return out;
}

TEST(Spotting, DialectsTable) {
    struct Case {
        const char* name;
        std::string text;
        RateKey rate;
        std::vector<Entry> expected;
    };
    // Drop-frame counting skips labels ;00 and ;01 at the start of each minute not divisible by
    // ten, so 00:01:00;00 names no frame at R29_97df and gives no hit. Frame numbers start at 0,
    // so 27 is out of range at 25 but valid at 30. A bare timecode still gives a hit, with an
    // empty label.
    const Case cases[] = {
        {"plain line", "01:00:04:12  door slam\r\n\n  \n", RateKey::R24, {{"01:00:04:12", "door slam"}}},
        {"bare timecodes", "01:00:04:12\n4:12\nnot a line\n", RateKey::R24, {{"01:00:04:12", ""}, {"00:00:04:12", ""}}},
        {"dropped label at df", "00:01:00;00 drop\n00:01:00;02 kept", RateKey::R29_97df, {{"00:01:00;02", "kept"}}},
        {"dropped label read at nd", "00:01:00;00 drop", RateKey::R29_97nd, {{"00:01:00:00", "drop"}}},
        {"frames past the rate", "00:00:01:27 late", RateKey::R25, {}},
        {"frames within the rate", "00:00:01:27 late", RateKey::R30, {{"00:00:01:27", "late"}}},
        {"csv header picks marker name",
         "Record In,Marker Name,Color\n01:00:04:12,door slam,Yellow\n01:00:05:00,,Red",
         RateKey::R24,
         {{"01:00:04:12", "door slam"}, {"01:00:05:00", ""}}},
        {"tsv without header",
         "01:00:01:00\tYellow\t24\tswell\n01:00:02:00\tV2\t12.5",
         RateKey::R24,
         {{"01:00:01:00", "swell"}, {"01:00:02:00", ""}}},
        {"half the lines with a comma read as plain lines",
         "01:00:01:00 a, b\n01:00:02:00 c",
         RateKey::R24,
         {{"01:00:01:00", "a, b"}, {"01:00:02:00", "c"}}},
        {"locators win over events",
         "001  AX V C 00:00:01:00 00:00:02:00 01:00:00:00 01:00:01:00\n* LOC: 01:00:04:12 YELLOW  door slam\n"
         "*LOC: 01:00:05:00 door slam",
         RateKey::R24,
         {{"01:00:04:12", "door slam"}, {"01:00:05:00", "door slam"}}},
        {"locator with only a colour", "* loc: 01:00:04:12 green", RateKey::R24, {{"01:00:04:12", ""}}},
        {"events labelled from clip names",
         "TITLE: X\n001  AX V C 00:00:01:00 00:00:02:00 01:00:00:00 01:00:01:00\n* FROM CLIP NAME:  A.MOV \n"
         "* FROM CLIP NAME: second is ignored\n002  AX V C 00:00:01:00 00:00:02:00 01:00:01:00 01:00:02:00\n"
         "003  AX V C 00:00:01:00 00:00:02:00\n* FROM CLIP NAME: belongs to 003, which gave nothing",
         RateKey::R24,
         {{"01:00:00:00", "A.MOV"}, {"01:00:01:00", ""}}},
        {"nothing", "", RateKey::R24, {}},
        // A comma or semicolon right after the timecode separates the label.
        {"comma after the timecode",
         "01:00:04:12, door slam\n01:00:05:00 car\n01:00:06:00 bang",
         RateKey::R24,
         {{"01:00:04:12", "door slam"}, {"01:00:05:00", "car"}, {"01:00:06:00", "bang"}}},
        {"semicolon after a drop-frame timecode", "01:00:04;12; door", RateKey::R29_97df, {{"01:00:04;12", "door"}}},
        // A marker's place is its start; a duration column before it never gives one.
        {"duration column before the start",
         "Duration,Start,Name\n00:00:02:00,01:00:04:12,door\n00:00:01:00,01:00:09:00,car",
         RateKey::R24,
         {{"01:00:04:12", "door"}, {"01:00:09:00", "car"}}},
        {"out and length columns are passed over",
         "Name\tLength\tTC Out\tPosition\nswell\t00:00:03:00\t01:00:04:00\t01:00:01:00",
         RateKey::R24,
         {{"01:00:01:00", "swell"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spot(c.text, c.rate), c.expected);
    }
}

TEST(Spotting, LinesThatGiveNothingAreReported) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<UnreadLine> unread;
    };
    const Case cases[] = {
        {"plain lines",
         "Reel 2 spotting\n\n01:00:04:12 door\n01:00:04:99 typo\n",
         {{1, "Reel 2 spotting", "no timecode"}, {4, "01:00:04:99 typo", "frame 99 is past 23 at 24"}}},
        {"csv rows", "Start,Name\n01:00:04:12,door\n,orphan label\n", {{3, ",orphan label", "no timecode"}}},
        {"edit list events",
         "TITLE: X\n001  AX V C 00:00:01:00 00:00:02:00 01:00:00:00 01:00:01:00\n002  AX V C broken\n",
         {{3, "002  AX V C broken", "no timecode"}}},
        {"everything read", "01:00:04:12 door", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rate is fixed because one expected reason names it: at 24 the last valid frame
        // number is 23.
        EXPECT_EQ(readSpottingText(c.text, RateKey::R24).unread, c.unread);
    }
}

TEST(Spotting, EditListWithLocators) {
    const std::string text = testing::fixtureText("spotting/locators.edl");
    // The list is compared in full, so the hit at frame 27 must be absent while the others
    // survive.
    const std::vector<Entry> at25{{"01:00:02:05", "car door"}, {"01:00:05:00", "gun shot"}};
    EXPECT_EQ(spot(text, RateKey::R25), at25);
    // Frame 27 is past 25 fps's frames but within 30 fps's.
    EXPECT_EQ(spot(text, RateKey::R30).back(), (Entry{"01:00:05:27", "bad frame count at 25"}));
}

TEST(Spotting, EditListWithoutLocators) {
    // The second entry shows that an event with no name to take still gives its timecode.
    const std::vector<Entry> expected{{"01:00:00:00", "WIDE_EXT_TK2.MOV"},
                                      {"01:00:04:12", ""},
                                      {"01:00:06:12", "BLACK"},
                                      {"01:00:07:12", "CU_HANDS.MOV"}};
    EXPECT_EQ(spot(testing::fixtureText("spotting/events.edl"), RateKey::R24), expected);
}

TEST(Spotting, MarkerExports) {
    // The first label holds a comma itself, so splitting the row at each comma would cut it short.
    const std::vector<Entry> csv{{"01:00:04:12", "Door, slam"}, {"01:00:09:00", "car passes"}, {"01:00:12:20", "Gun"}};
    EXPECT_EQ(spot(testing::fixtureText("spotting/markers.csv"), RateKey::R24), csv);
    const std::vector<Entry> tsv{{"01:00:01:00", "look up"}, {"01:00:02:00", ""}};
    EXPECT_EQ(spot(testing::fixtureText("spotting/markers.tsv"), RateKey::R24), tsv);
}

} // namespace
} // namespace velvane
