// Editors' marker files: FCPXML, xmeml, Resolve EDL and CSV, and OTIO markers placed on the sequence's clock.
#include "formats/marker_files.h"

#include "fixture_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velvane {
namespace {

// Feeds marker files, from fixtures or built as strings, to readMarkerFile with the cue's rate and
// checks what comes back. Four outcomes are kept apart: no value for text that is no known marker
// file, an error for a recognised file that cannot be read, an unread entry for a single marker
// that cannot be placed, and hits for the rest. Hits are flattened to timecode text and label, so
// one comparison covers both and a failure prints them. Small string builders wrap a fragment in a
// complete document, so a case shows little more than the part under test.
struct Entry {
    std::string tc;
    std::string label;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << e.tc << " [" << e.label << "]"; }
};

// Keeps the order of read.hits, so comparing the result also checks the sorting. The rate must be
// the one the file was read into: the stored timecode is a label at that rate, and drop-frame
// labels are written with a semicolon, as in 00:00:02;00.
std::vector<Entry> entries(const MarkerFileRead& read, RateKey rate) {
    std::vector<Entry> out;
    for (const SpottedHit& h : read.hits) out.push_back({formatTC(h.tc, rate), h.label});
    return out;
}

// Puts the body into the spine of a project's sequence. With tcStart at 0s the expected timecodes
// are plain distances from the start of the timeline. The sequence names format r1 but no resource
// defines it, so the frame rate has to come from the caller.
std::string fcpxml(const std::string& sequenceBody, const std::string& sequenceAttributes = "tcStart=\"0s\"") {
    return "<?xml version=\"1.0\"?>\n<fcpxml version=\"1.9\"><library><event><project><sequence format=\"r1\" " +
           sequenceAttributes + "><spine>" + sequenceBody + "</spine></sequence></project></event></library></fcpxml>";
}

TEST(FcpxmlMarkers, TheExportedProjectOnTheSequenceClock) {
    const auto read = readMarkerFile(testing::fixtureText("spotting/markers.fcpxml"), RateKey::R23_976);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->format, MarkerFileFormat::fcpxml);
    EXPECT_EQ(read->error, "");
    const std::vector<Entry> expected{{"01:00:01:00", "Door slam"},
                                      {"01:00:02:00", "Act 2"},
                                      {"01:00:10:08", "Glass"},
                                      {"01:00:10:12", "Impact"},
                                      {"01:00:11:00", "Check sync"}};
    EXPECT_EQ(entries(*read, RateKey::R23_976), expected);
    // A marker that cannot be placed costs neither the file nor its neighbours: error stays empty,
    // the five good ones are hits, and the bad one is listed by label and line.
    ASSERT_EQ(read->unread.size(), 1u);
    EXPECT_EQ(read->unread[0].text, "Broken");
    EXPECT_EQ(read->unread[0].number, 23); // its line in the file
}

TEST(FcpxmlMarkers, TimesAndNesting) {
    // The rate serves twice, as the rate to read into and as the one the expected labels are
    // written in.
    struct Case {
        const char* name;
        std::string text;
        RateKey rate;
        std::vector<Entry> expected;
    };
    // A child's time is on its parent's clock, which reads the parent's start at its left edge. A
    // marker at 101s in a clip with offset 10s and start 100s lands at 10 + (101 - 100) = 11s. The
    // storyline applies this twice: its offset of 102s lands at 12s, and the clip inside adds 6 -
    // 5 = 1s, giving 13s. A missing start counts as 0. At drop-frame, 60060/30000s is 2.002s,
    // which times 30000/1001 is frame 60, labelled 00:00:02;00.
    const std::vector<Case> cases{
        {"whole seconds",
         fcpxml("<gap offset=\"0s\" duration=\"10s\"><marker start=\"2s\" value=\"a\"/></gap>"),
         RateKey::R25,
         {{"00:00:02:00", "a"}}},
        {"a clip's source start moves its markers",
         fcpxml("<asset-clip offset=\"10s\" start=\"100s\"><marker start=\"101s\" value=\"b\"/></asset-clip>"),
         RateKey::R24,
         {{"00:00:11:00", "b"}}},
        {"a secondary storyline inside a clip",
         fcpxml("<asset-clip offset=\"10s\" start=\"100s\"><spine lane=\"1\" offset=\"102s\"><clip offset=\"0s\" "
                "start=\"5s\"><marker start=\"6s\" value=\"c\"/></clip></spine></asset-clip>"),
         RateKey::R24,
         {{"00:00:13:00", "c"}}},
        {"nearest frame at 29.97 drop-frame",
         fcpxml("<gap offset=\"0s\"><marker start=\"60060/30000s\" value=\"d\"/></gap>"),
         RateKey::R29_97df,
         {{"00:00:02;00", "d"}}},
        {"timeline order, not document order",
         fcpxml("<gap offset=\"5s\"><marker start=\"0s\" value=\"late\"/></gap><gap offset=\"1s\"><marker "
                "start=\"0s\" value=\"early\"/></gap>"),
         RateKey::R24,
         {{"00:00:01:00", "early"}, {"00:00:05:00", "late"}}},
        {"a chapter marker without a value",
         fcpxml("<gap offset=\"0s\"><chapter-marker start=\"1s\"/></gap>"),
         RateKey::R24,
         {{"00:00:01:00", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readMarkerFile(c.text, c.rate);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->error, "");
        EXPECT_EQ(entries(*read, c.rate), c.expected);
    }
}

TEST(FcpxmlMarkers, NoMarkersAndBadFiles) {
    const auto none = readMarkerFile(testing::fixtureText("spotting/no-markers.fcpxml"), RateKey::R25);
    // A file without markers is a success with an empty list, not an error; the wording for that
    // case comes from noMarkersText, which takes the file's name.
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->error, "");
    EXPECT_TRUE(none->hits.empty());
    EXPECT_EQ(noMarkersText("no-markers.fcpxml"), "No markers found in no-markers.fcpxml");

    const auto truncated = readMarkerFile("<fcpxml version=\"1.10\"><library><event>", RateKey::R24);
    ASSERT_TRUE(truncated.has_value());
    // rfind at position 0 can match nowhere but at the start, so this is a starts-with test. The
    // detail after the prefix is left open and is printed on failure.
    EXPECT_EQ(truncated->error.rfind("not readable as FCPXML: ", 0), 0u) << truncated->error;

    struct Case {
        const char* name;
        std::string text;
    };
    // Every document here is well-formed, so the fault stays with the one marker. A time needs its
    // trailing s and a non-zero denominator, and the 20-digit offset does not fit in 64 bits. The
    // gap at -10s puts its marker at -10 + 1 = -9s, before the timeline begins. In the last case
    // the marker's own time is fine, but without its parent's offset it has no place.
    const Case unreadable[] = {
        {"no seconds unit", fcpxml("<gap offset=\"0s\"><marker start=\"24\" value=\"x\"/></gap>")},
        {"zero denominator", fcpxml("<gap offset=\"0s\"><marker start=\"1/0s\" value=\"x\"/></gap>")},
        {"huge numbers", fcpxml("<gap offset=\"99999999999999999999s\"><marker start=\"1s\" value=\"x\"/></gap>")},
        {"before zero", fcpxml("<gap offset=\"-10s\"><marker start=\"1s\" value=\"x\"/></gap>")},
        {"unreadable offset", fcpxml("<gap offset=\"soon\"><marker start=\"1s\" value=\"x\"/></gap>")},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.name);
        const auto read = readMarkerFile(c.text, RateKey::R24);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->hits.empty());
        ASSERT_EQ(read->unread.size(), 1u);
        // The label survives although the time does not, so the entry can still be recognised.
        EXPECT_EQ(read->unread[0].text, "x");
    }
    // Neither text is a marker format: a plain spotting list and a MusicXML root element. The
    // empty optional differs from a set error, which means the format was recognised first.
    EXPECT_FALSE(readMarkerFile("01:00:00:00 door\n", RateKey::R24).has_value());
    EXPECT_FALSE(readMarkerFile("<score-partwise/>", RateKey::R24).has_value());
}

// A project using a compound clip keeps the clip's own timeline as a sequence in the resources, before the
// project's: the edit is the project's sequence, and the compound clip's markers land on it through the clip's
// offset and start; a marker on a part the edit trims away is not on the timeline.
TEST(FcpxmlMarkers, CompoundClipsOnTheProjectTimeline) {
    const auto read = readMarkerFile(testing::fixtureText("spotting/compound-clip.fcpxml"), RateKey::R24);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->error, "");
    const std::vector<Entry> expected{
        {"01:00:02:00", "Door"}, {"01:00:11:00", "On the compound"}, {"01:00:12:00", "Tyres"}};
    EXPECT_EQ(entries(*read, RateKey::R24), expected);
    // A marker in a trimmed part is dropped silently. It was read correctly and is just not in the
    // edit, so it counts as neither unread nor worth a warning.
    EXPECT_TRUE(read->unread.empty());
    EXPECT_TRUE(read->warnings.empty());

    // Compound clips that contain themselves are followed no further than a real project nests them.
    const std::string ring =
        "<fcpxml version=\"1.8\"><resources><media id=\"r1\"><sequence><spine><ref-clip ref=\"r1\" offset=\"0s\" "
        "start=\"0s\"><marker start=\"1s\" value=\"again\"/></ref-clip></spine></sequence></media></resources>"
        "<library><event><project><sequence><spine><ref-clip ref=\"r1\" offset=\"0s\" start=\"0s\"/></spine>"
        "</sequence></project></event></library></fcpxml>";
    // Media r1 holds a clip of itself, and opening it yields one marker. Sixteen hits therefore
    // mean that it was opened sixteen times before the nesting limit stopped the descent. Offset
    // and start are 0s throughout, so the copies all fall on 1s with the same label, and they are
    // still kept as separate hits.
    const auto looped = readMarkerFile(ring, RateKey::R24);
    ASSERT_TRUE(looped.has_value());
    EXPECT_EQ(looped->hits.size(), 16u);
    // The limit is reported once for the file, and the hits found before it was reached are kept.
    ASSERT_EQ(looped->warnings.size(), 1u);
    EXPECT_NE(looped->warnings[0].find("Compound clips"), std::string::npos);
}

TEST(ResolveMarkerEdl, TheExportedMarkers) {
    const auto read = readMarkerFile(testing::fixtureText("spotting/resolve-markers.edl"), RateKey::R25);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->format, MarkerFileFormat::resolveEdl);
    EXPECT_EQ(read->error, "");
    // An empty label is allowed, and a label may hold the bar that also separates the fields of
    // the comment line, so the name cannot simply be cut at the next bar.
    const std::vector<Entry> expected{{"01:00:02:00", ""},
                                      {"01:00:05:00", "Door slam"},
                                      {"01:00:10:12", "Impact"},
                                      {"01:00:30:00", "Car passes |x| fast"}};
    EXPECT_EQ(entries(*read, RateKey::R25), expected);
    // Frames run from 0 to 24 at this rate. The label is refused rather than carried over into the
    // next second, which would give 01:00:21:02.
    ASSERT_EQ(read->unread.size(), 1u); // 01:00:20:27 has no frame 27 at 25 fps
    EXPECT_EQ(read->unread[0].number, 13);
    // At 30 fps that frame exists.
    EXPECT_EQ(readMarkerFile(testing::fixtureText("spotting/resolve-markers.edl"), RateKey::R30)->hits.size(), 5u);
}

TEST(ResolveMarkerEdl, CommentsWithoutAnEvent) {
    // A marker comment takes its time from the event line above it. The first comment has no event
    // before it, and the second follows a line with three timecodes where an event has four, so
    // neither gets a time.
    const auto read = readMarkerFile(" |C:ResolveColorBlue |M:orphan |D:1\n001 AX V C 00:00:01:00 00:00:01:01 "
                                     "00:00:01:00\n |M:three timecodes |D:1\n",
                                     RateKey::R24);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->hits.empty());
    EXPECT_EQ(read->unread.size(), 2u);
}

// The rate is inserted as raw XML and becomes the sequence's own, which clips without a rate of
// their own are counted in. The default is an exact 24, so at RateKey::R24 frame numbers carry
// over unchanged.
std::string xmeml(const std::string& sequenceBody,
                  const std::string& rate = "<timebase>24</timebase><ntsc>FALSE</ntsc>") {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\"><sequence id=\"s1\"><rate>" + rate +
           "</rate>" + sequenceBody + "</sequence></xmeml>";
}

std::string marker(const std::string& name, const std::string& in) {
    return "<marker><comment></comment><name>" + name + "</name><in>" + in + "</in><out>-1</out></marker>";
}

// Both arguments are raw XML: timing can also carry a rate for the clip, and markers can hold a
// whole nested sequence.
std::string clip(const std::string& timing, const std::string& markers) {
    return "<clipitem id=\"c\"><name>c.mov</name>" + timing + markers + "</clipitem>";
}

TEST(XmemlMarkers, SequenceAndClipMarkersAsPremiereExports) {
    const auto read = readMarkerFile(testing::fixtureText("spotting/markers.xml"), RateKey::R23_976);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->format, MarkerFileFormat::xmeml);
    EXPECT_EQ(read->error, "");
    // The linked audio clip's copy of "Door slam" gives no second sync point; "Slate" lies before the take's
    // in point, off the timeline.
    const std::vector<Entry> expected{{"01:00:01:00", "Door slam"},
                                      {"01:00:02:00", "Act 2"},
                                      {"01:00:14:04", "Impact"},
                                      {"01:00:25:00", "Tone change"}};
    EXPECT_EQ(entries(*read, RateKey::R23_976), expected);
    // The duplicate and the marker before the in point are left out without being reported; the
    // one whose time fails is the single entry here.
    ASSERT_EQ(read->unread.size(), 1u);
    EXPECT_EQ(read->unread[0].number, 147);
    EXPECT_EQ(read->unread[0].text, "Broken");
    // One reason covers both an unreadable time and a time before the start, so the text names the
    // two together.
    EXPECT_EQ(read->unread[0].reason, "its time could not be read, or lies before the sequence's start");
}

TEST(XmemlMarkers, RatesTimecodesAndClipPlacement) {
    struct Case {
        const char* name;
        std::string text;
        RateKey rate;
        std::vector<Entry> expected;
    };
    // The NTSC flag turns the nominal 30 into 30000/1001 frames a second, the rate behind 29.97
    // drop-frame.
    const std::string ntsc30 = "<timebase>30</timebase><ntsc>TRUE</ntsc>";
    // The track is opened and closed by separate strings so that a transition can stand before the
    // clip in the same track, where the placement of a clip without a start looks for it.
    const std::string media = "<media><video><track>";
    const std::string mediaEnd = "</track></video></media>";
    // A clip's marker lands at start + (marker - in): 100 + (1010 - 1000) = 110, which at 24 fps
    // is 4 x 24 + 14, or 00:00:04:14. A start of -1 means a transition hides the edge. The start
    // then comes from the end, 200 - (100 - 0) = 100, or, if that is -1 too, from the transition
    // before, whose end of 110 applies with end-black. In the 48 fps clip, start counts sequence
    // frames but the marker counts clip frames: 24 of them are 12 here, giving 24 + 12 = 36.
    const std::vector<Case> cases{
        {"a sequence marker at 25",
         xmeml(marker("a", "60"), "<timebase>25</timebase>"),
         RateKey::R25,
         {{"00:00:02:10", "a"}}},
        {"drop-frame start given only as text",
         xmeml("<timecode><rate>" + ntsc30 + "</rate><string>01:00:00;00</string><displayformat>DF</displayformat>" +
                   "</timecode>" + marker("a", "30"),
               ntsc30),
         RateKey::R29_97df,
         {{"01:00:01;00", "a"}}},
        {"start frame count wins over its text",
         xmeml("<timecode><rate><timebase>24</timebase></rate><string>junk</string><frame>240</frame></timecode>" +
               marker("a", "24")),
         RateKey::R24,
         {{"00:00:11:00", "a"}}},
        {"a half frame at another rate rounds up", xmeml(marker("a", "12")), RateKey::R25, {{"00:00:00:13", "a"}}},
        {"the name, else the comment",
         xmeml("<marker><comment>only a comment</comment><name></name><in>1</in></marker>"),
         RateKey::R24,
         {{"00:00:00:01", "only a comment"}}},
        {"a clip marker lands at the clip's start plus its distance from the in point",
         xmeml(media + clip("<start>100</start><end>200</end><in>1000</in><out>1100</out>", marker("hit", "1010")) +
               mediaEnd),
         RateKey::R24,
         {{"00:00:04:14", "hit"}}},
        {"a clip after a transition placed by its end",
         xmeml(media + "<transitionitem><start>90</start><end>110</end></transitionitem>" +
               clip("<start>-1</start><end>200</end><in>0</in><out>100</out>", marker("hit", "10")) + mediaEnd),
         RateKey::R24,
         {{"00:00:04:14", "hit"}}},
        {"a clip between two transitions placed by the one before (end aligned)",
         xmeml(media +
               "<transitionitem><start>90</start><end>110</end><alignment>end-black</alignment></transitionitem>" +
               clip("<start>-1</start><end>-1</end><in>0</in><out>100</out>", marker("hit", "0")) + mediaEnd),
         RateKey::R24,
         {{"00:00:04:14", "hit"}}},
        {"a clip at its own rate",
         xmeml(media +
               clip("<rate><timebase>48</timebase></rate><start>24</start><end>48</end><in>0</in><out>48</out>",
                    marker("hit", "24")) +
               mediaEnd),
         RateKey::R24,
         {{"00:00:01:12", "hit"}}},
        {"markers of a sequence nested in a clip are on its own clock, not this one",
         xmeml(media +
               clip("<start>0</start><end>48</end><in>0</in><out>48</out>",
                    "<sequence><rate><timebase>24</timebase></rate>" + marker("inner", "5") + "</sequence>") +
               mediaEnd + marker("outer", "2")),
         RateKey::R24,
         {{"00:00:00:02", "outer"}}},
    };
    // The remaining values follow from plain frame counts. A start of 240 plus 24 is frame 264, or
    // 11 seconds, even though the start's text is junk. Frame 12 at 24 fps is half a second, which
    // is 12.5 frames at 25 and rounds up to 13.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readMarkerFile(c.text, c.rate);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->error, "");
        EXPECT_EQ(entries(*read, c.rate), c.expected);
        // Also shows that the marker of the nested sequence is passed over silently instead of
        // being listed as unread.
        EXPECT_TRUE(read->unread.empty());
    }
}

TEST(XmemlMarkers, UnreadableMarkersAndBadFiles) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Frame numbers have to be whole, not negative and within integer range. Without a rate a
    // frame number is no time at all, and the caller's rate does not stand in for it. In the last
    // case marker 1 lies inside the clip's 0 to 9, but both edges are -1 and no transition is
    // there to supply one.
    const Case unreadable[] = {
        {"a time that is no number", xmeml(marker("x", "1.5"))},
        {"before zero", xmeml(marker("x", "-3"))},
        {"huge", xmeml(marker("x", "99999999999999999999"))},
        {"no rate anywhere", "<xmeml><sequence>" + marker("x", "3") + "</sequence></xmeml>"},
        {"a clip with no place", xmeml("<media><video><track>" +
                                       clip("<start>-1</start><end>-1</end><in>0</in><out>9</out>", marker("x", "1")) +
                                       "</track></video></media>")},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.name);
        const auto read = readMarkerFile(c.text, RateKey::R24);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->hits.empty());
        ASSERT_EQ(read->unread.size(), 1u);
        EXPECT_EQ(read->unread[0].text, "x");
    }
    const auto cut = readMarkerFile("<?xml version=\"1.0\"?>\n<xmeml version=\"4\"><sequence><rate>", RateKey::R24);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->error.rfind("not readable as Premiere Pro / Final Cut Pro 7 XML: ", 0), 0u) << cut->error;
    // A file of bins without a sequence is readable and has nothing to place, so it gives no hits
    // and no error.
    const auto bins = readMarkerFile("<xmeml version=\"5\"><bin><name>Selects</name></bin></xmeml>", RateKey::R24);
    ASSERT_TRUE(bins.has_value());
    EXPECT_EQ(bins->error, "");
    EXPECT_TRUE(bins->hits.empty());
}

TEST(ResolveMarkerCsv, TheExportedMarkerList) {
    const auto read = readMarkerFile(testing::fixtureText("spotting/resolve-markers.csv"), RateKey::R25);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->format, MarkerFileFormat::resolveCsv);
    EXPECT_EQ(read->error, "");
    // The record-in column, not the source's; a marker without a name goes by its notes.
    const std::vector<Entry> expected{
        {"01:00:02:00", "Tone, soft"}, {"01:00:05:00", "Door slam"}, {"01:00:10:12", "Say \"hi\""}};
    EXPECT_EQ(entries(*read, RateKey::R25), expected);
    ASSERT_EQ(read->unread.size(), 1u); // 01:00:20:27 has no frame 27 at 25 fps; the row after a two-line note
    EXPECT_EQ(read->unread[0], (UnreadLine{6, "Bad frame", "frame 27 is past 24 at 25"}));
    // Frame 27 exists at 30 fps, so the refused row becomes the fourth hit.
    EXPECT_EQ(readMarkerFile(testing::fixtureText("spotting/resolve-markers.csv"), RateKey::R30)->hits.size(), 4u);
}

TEST(ResolveMarkerCsv, RecognisedByItsColumnsOnly) {
    struct Case {
        const char* name;
        std::string text;
        bool resolve;
    };
    // Record In together with Color is what identifies the format: the marker list from elsewhere
    // has neither, and the clip list has the first without the second. The separator may be a tab,
    // and a header without rows is still recognised.
    const Case cases[] = {
        {"tab separated with a byte-order mark", "\xEF\xBB\xBFName\tRecord In\tColor\nx\t01:00:00:01\tBlue\n", true},
        {"header alone", "Name,Record In,Color\n", true},
        {"another editor's marker list", "\"Marker Name\",\"Description\",\"In\",\"Out\"\n", false},
        {"a clip list without colours", "Event,Reel,Source In,Record In\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readMarkerFile(c.text, RateKey::R24);
        EXPECT_EQ(read.has_value(), c.resolve);
        if (read) {
            EXPECT_EQ(read->error, "");
        }
    }
    // Relies on the tab-separated case staying first. The label x is found only if the byte-order
    // mark is removed, since it would otherwise be part of the first column's name.
    const auto tabbed = readMarkerFile(cases[0].text, RateKey::R24);
    EXPECT_EQ(entries(*tabbed, RateKey::R24), (std::vector<Entry>{{"01:00:00:01", "x"}}));
}

TEST(ResolveMarkerCsv, TakesTheLabelFromTheColumnEditorsNameIt) {
    struct Case {
        const char* text;
        const char* label;
    };
    // Columns are found by name, whatever their order or letter case, and the space after a comma
    // belongs to neither header nor value. In the last case the Name column exists but its cell is
    // empty, so the choice falls through to Notes row by row.
    const Case cases[] = {
        {"Marker Name,Record In,Duration,Color\nDoor slam,01:00:02:00,00:00:00:01,Blue\n", "Door slam"},
        {"Record In, Marker Name, Color\n01:00:02:00, Door slam, Red\n", "Door slam"},
        {"Record In,Color,COMMENT\n01:00:02:00,Red,Door slam\n", "Door slam"},
        {"Record In,Color,Description\n01:00:02:00,Red,Door slam\n", "Door slam"},
        {"Name,Notes,Record In,Color\n,Door slam,01:00:02:00,Red\n", "Door slam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = readMarkerFile(c.text, RateKey::R24);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(entries(*read, RateKey::R24), (std::vector<Entry>{{"01:00:02:00", c.label}}));
    }
}

TEST(OtioMarkers, TimelineTrackAndClipMarkersOnTheTimelineClock) {
    const auto read = readMarkerFile(testing::fixtureText("spotting/markers.otio"), RateKey::R24);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->format, MarkerFileFormat::otio);
    EXPECT_EQ(read->error, "");
    const std::vector<Entry> expected{{"01:00:00:00", "Reel start"},
                                      {"01:00:01:00", "Door slam"},
                                      {"01:00:02:12", "In the gap"},
                                      {"01:00:03:15", "Impact"},
                                      {"01:00:05:00", "Music in"}};
    EXPECT_EQ(entries(*read, RateKey::R24), expected);
    std::vector<std::string> unread;
    for (const UnreadLine& u : read->unread) unread.push_back(u.text);
    // Names alone are compared, but in order, so the unread list has to keep this sequence too.
    EXPECT_EQ(unread, (std::vector<std::string>{"Bad rate", "Unplaced"}));
}

// OTIO's own writer states a time it cannot give as a bare NaN or Infinity; OTIO reads them back, and so do
// we, leaving only the marker whose time it was unplaced.
TEST(OtioMarkers, NaNAndInfinityAsOtioWritesThem) {
    // The start of 86400 frames at 24 fps is 3600s, or 01:00:00:00, and Door's 48 frames add 2s.
    // The endless durations do no harm, because a marker's place comes from its start_time. The
    // note in the metadata contains NaN inside a string, where it must not be taken for a number.
    const std::string text = R"({"OTIO_SCHEMA": "Timeline.1", "metadata": {"gain": -Infinity, "note": "NaN stays text"},
  "global_start_time": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": 86400.0},
  "tracks": {"OTIO_SCHEMA": "Stack.1", "children": [{"OTIO_SCHEMA": "Track.1", "children": [
    {"OTIO_SCHEMA": "Gap.1", "source_range": {"OTIO_SCHEMA": "TimeRange.1",
      "start_time": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": 0.0},
      "duration": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": Infinity}}}],
    "markers": [
      {"OTIO_SCHEMA": "Marker.2", "name": "Door", "marked_range": {"OTIO_SCHEMA": "TimeRange.1",
        "start_time": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": 48.0},
        "duration": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": Inf}}},
      {"OTIO_SCHEMA": "Marker.2", "name": "Lost", "marked_range": {"OTIO_SCHEMA": "TimeRange.1",
        "start_time": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": NaN},
        "duration": {"OTIO_SCHEMA": "RationalTime.1", "rate": 24.0, "value": 0}}}]}]}})";
    const auto read = readMarkerFile(text, RateKey::R24);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->error, "");
    EXPECT_EQ(entries(*read, RateKey::R24), (std::vector<Entry>{{"01:00:02:00", "Door"}}));
    ASSERT_EQ(read->unread.size(), 1u);
    EXPECT_EQ(read->unread[0].text, "Lost");
}

TEST(OtioMarkers, BadDocuments) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // The errors are compared in full. The million brackets are balanced, so nesting is the one
    // thing wrong with that text; a parser that recursed without a limit would exhaust the stack
    // there instead of returning an error.
    const Case cases[] = {
        {"cut off", "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": {",
         "not readable as OpenTimelineIO: not valid JSON"},
        {"not a timeline", "{\"OTIO_SCHEMA\": \"Clip.2\"}",
         "not readable as OpenTimelineIO: the file holds no Timeline"},
        {"nested a million deep",
         "{\"OTIO_SCHEMA\": \"Timeline.1\", \"x\": " + std::string(1000000, '[') + std::string(1000000, ']') + "}",
         "not readable as OpenTimelineIO: nested too deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readMarkerFile(c.text, RateKey::R24);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->error, c.error);
    }
    // A Timeline whose tracks are null is still a Timeline: it is read as empty, not refused.
    const auto empty = readMarkerFile("{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": null}", RateKey::R24);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->error, "");
    EXPECT_TRUE(empty->hits.empty());
}

// One set of markers at the same moments of the picture, written by each format at 25 fps and at 23.976: read
// into a 23.976 cue, every file gives the same timecodes (each marker stays on its picture frame, whatever its
// label said), and the 25 fps files say that their rate differs. Resolve's EDL and CSV carry labels only, so
// their rate is given.
TEST(MarkerRates, EveryFormatKeepsThePictureTime) {
    // The same list serves all ten files. Labels are at the cue's 23.976, so frames run up to 23
    // even for files made at 25.
    const std::vector<Entry> expected{
        {"01:00:06:09", "Door slam"}, {"01:00:16:19", "Glass"}, {"01:00:29:16", "Impact"}};
    const std::string differs = "The markers were made at 25 fps and the cue runs at 23.976 fps: each keeps its "
                                "place in the picture, so its timecode here differs from the file's";
    // The suffix picks the fixture, key is the rate its labels were written at, and warnings is
    // the complete list expected, empty where the two rates agree.
    struct Rate {
        const char* suffix;
        RateKey key;
        std::vector<std::string> warnings;
    };
    const Rate rates[] = {{"25", RateKey::R25, {differs}}, {"23976", RateKey::R23_976, {}}};
    for (const Rate& r : rates)
        for (const char* extension : {"fcpxml", "xml", "otio", "edl", "csv"}) {
            const std::string name = std::string("spotting/rates/markers-") + r.suffix + "." + extension;
            SCOPED_TRACE(name);
            // The cue's rate comes first and the file's second. The order matters: swapped, the 25
            // fps labels would be taken for 23.976 ones.
            const auto read = readMarkerFile(testing::fixtureText(name), MarkerRates{RateKey::R23_976, r.key});
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->error, "");
            EXPECT_EQ(entries(*read, RateKey::R23_976), expected);
            EXPECT_TRUE(read->unread.empty());
            EXPECT_EQ(read->warnings, r.warnings);
        }
}

TEST(MarkerRates, LabelsAndRatesAsPeopleWriteThem) {
    // Three decimals at most, with trailing zeros dropped: 30000/1001 is 29.97003 and becomes
    // 29.97, while a whole rate has no decimal point.
    EXPECT_EQ(fpsText(ExactRate{24000, 1001}), "23.976");
    EXPECT_EQ(fpsText(ExactRate{30000, 1001}), "29.97");
    EXPECT_EQ(fpsText(ExactRate{60000, 1001}), "59.94");
    EXPECT_EQ(fpsText(ExactRate{50, 1}), "50");
    // 48000/2002 reduces to 24000/1001, so rates have to be compared by value and not by numerator
    // and denominator.
    EXPECT_FALSE(rateDiffersText(ExactRate{48000, 2002}, RateKey::R23_976).has_value());
    // Drop-frame labels name the same frames as non-drop ones at 29.97: the picture time is the frame's.
    const Timecode df{1, 9, 0, 2};
    // Up to 01:09:00;02, 63 of the 69 minutes skip two labels each, so it names frame 69 x 1800 +
    // 2 - 126 = 124076. Counted without skipping, that frame is 01:08:55:26.
    EXPECT_EQ(relabelTimecode(df, RateKey::R29_97df, RateKey::R29_97nd),
              framesToTC(tcToFrames(df, RateKey::R29_97df), RateKey::R29_97nd));
    // Both rates are whole, so a label on a full second names the same moment in each: 3610s is
    // frame 90250 at 25 and 86640 at 24.
    EXPECT_EQ(relabelTimecode(Timecode{1, 0, 10, 0}, RateKey::R25, RateKey::R24), (Timecode{1, 0, 10, 0}));
}

// Unreadable markers are named by their line, counted once through the file however many there are.
TEST(MarkerLines, ManyUnreadMarkersKeepTheirLines) {
    // Large enough for the cost to show: counting lines from the top again for every marker would
    // pass billions of them.
    constexpr int COUNT = 100'000;
    std::string fcp = "<fcpxml version=\"1.9\"><library><event><project><sequence><spine><gap offset=\"0s\">\n";
    std::string premiere = "<xmeml version=\"4\"><sequence><rate><timebase>24</timebase></rate>\n";
    for (int i = 0; i < COUNT; ++i) {
        // The time x cannot be read, so each marker ends up unread. One marker to a line makes the
        // expected numbers consecutive.
        fcp += "<marker start=\"x\" value=\"m\"/>\n";
        premiere += marker("m", "x") + "\n";
    }
    fcp += "</gap></spine></sequence></project></event></library></fcpxml>";
    premiere += "</sequence></xmeml>";
    for (const std::string& text : {fcp, premiere}) {
        const auto read = readMarkerFile(text, RateKey::R24);
        ASSERT_TRUE(read.has_value());
        // Fatal, since the loop below indexes up to COUNT.
        ASSERT_EQ(read->unread.size(), std::size_t(COUNT));
        const int firstLine = read->unread.front().number;
        EXPECT_GT(firstLine, 1);
        // Fatal as well, so a wrong line stops at the first mismatch instead of printing up to
        // 100,000 failures.
        for (int i = 0; i < COUNT; ++i) ASSERT_EQ(read->unread[std::size_t(i)].number, firstLine + i);
    }
}

} // namespace
} // namespace velvane
