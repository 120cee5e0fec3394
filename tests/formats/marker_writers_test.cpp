// Sync points written as editors' marker files and read back by Velvane's own readers: every hit at its
// frame with its label, at 23.976, 25 and 29.97 drop-frame, in all five formats.
#include "formats/marker_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velvane {
namespace {

// Hits given as labels at the cue's rate: across a minute boundary (where 29.97 DF skips labels), before
// the cue's start, with punctuation and letters that need escaping in every format.
Cue cueAt(RateKey rate) {
    // Starts from the default cue and replaces what the writers depend on. The name holds a slash,
    // quotes and an ampersand, so it needs escaping in XML, and its quotes do in JSON.
    Cue c = defaultCue();
    c.name = "Reel 1 / \"Chase\" & more";
    c.rate = rate;
    c.startTC = {1, 0, 58, 0};
    struct Hit {
        Timecode tc;
        const char* label;
        bool important;
    };
    // The frame numbers stay at 23 or below, and ;02 is the first label of minute 1 in drop-frame,
    // so the same list is valid at all three rates. Minute 10 skips nothing. The order is
    // deliberately not that of the timeline.
    const std::vector<Hit> hits{{{1, 0, 59, 23}, "Café, “door”", false},
                                {{1, 1, 0, 2}, "glass <breaks>", true},
                                {{1, 2, 10, 12}, "", false},
                                {{1, 0, 57, 3}, "before the start", false},
                                {{1, 10, 0, 2}, "ten minutes | later", true},
                                {{1, 1, 0, 4}, "a \"quote\"", false}};
    // Ids count up from the current size, read before the new hit is added.
    for (const Hit& h : hits) c.hits.push_back(makeHit(std::to_string(c.hits.size() + 1), h.tc, h.label, h.important));
    // Index 2 is the hit without a label, provided the default cue brings no hits of its own. It
    // is not important, so its colour can come from this setting alone.
    c.hits[2].streamerColor = StreamerColor::Green;
    return c;
}

TEST(MarkerWriters, EveryFormatReadsBackEveryHitAtItsFrameAndLabel) {
    const std::vector<std::pair<const char*, MarkerFileFormat>> formats{{"fcpxml", MarkerFileFormat::fcpxml},
                                                                        {"xmeml", MarkerFileFormat::xmeml},
                                                                        {"edl", MarkerFileFormat::resolveEdl},
                                                                        {"csv", MarkerFileFormat::resolveCsv},
                                                                        {"otio", MarkerFileFormat::otio}};
    for (RateKey rate : {RateKey::R23_976, RateKey::R25, RateKey::R29_97df}) {
        const Cue cue = cueAt(rate);
        std::vector<SpottedHit> want;
        for (const HitPoint& h : cue.hits) want.push_back({h.tc, h.label});
        // Readers return hits in timeline order while the cue holds them as listed, so the
        // expectation is sorted by frame.
        std::stable_sort(want.begin(), want.end(), [&](const SpottedHit& a, const SpottedHit& b) {
            return tcToFrames(a.tc, rate) < tcToFrames(b.tc, rate);
        });
        for (const auto& [name, format] : formats) {
            SCOPED_TRACE(std::string(rateKeyText(rate)) + " " + name);
            ASSERT_EQ(parseMarkerWriteFormat(name), format);
            const std::string text = writeMarkerFile(cue, format);
            // Reading at the rate just written means no conversion takes place, which is why no
            // rate warning may appear below.
            const std::optional<MarkerFileRead> read = readMarkerFile(text, rate);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->format, format);
            EXPECT_TRUE(read->error.empty()) << read->error;
            EXPECT_TRUE(read->unread.empty());
            EXPECT_TRUE(read->warnings.empty());
            // Fatal, because the loop indexes both lists by the size of want.
            ASSERT_EQ(read->hits.size(), want.size()) << text;
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(formatTC(read->hits[i].tc, rate), formatTC(want[i].tc, rate));
                // An EDL line holds no line break; the labels here have none, so every format keeps them whole.
                EXPECT_EQ(read->hits[i].label, want[i].label);
            }
        }
    }
}

TEST(MarkerWriters, XmlFilesAreWellFormed) {
    // The shell's status is 0 if the tool is found; without it the test is skipped, not failed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    for (MarkerFileFormat format : {MarkerFileFormat::fcpxml, MarkerFileFormat::xmeml}) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / (std::string("velvane-markers.") + markerFileExtension(format));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before xmllint opens it.
        std::ofstream(path) << writeMarkerFile(cueAt(RateKey::R29_97df), format);
        EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
    }
}

TEST(MarkerWriters, ImportantHitsAreColoured) {
    const Cue cue = cueAt(RateKey::R25);
    const std::string edl = writeMarkerFile(cue, MarkerFileFormat::resolveEdl);
    // Important gives red, a streamer colour of its own gives that colour, and the rest are blue.
    // The label goes into the EDL unescaped.
    EXPECT_NE(edl.find("|C:ResolveColorRed |M:glass <breaks> |D:1"), std::string::npos) << edl;
    // With an empty label, just the space before the next field is left after M:.
    EXPECT_NE(edl.find("|C:ResolveColorGreen |M: |D:1"), std::string::npos);
    EXPECT_NE(edl.find("|C:ResolveColorBlue |M:Café, “door” |D:1"), std::string::npos);
    const std::string fcpxml = writeMarkerFile(cue, MarkerFileFormat::fcpxml);
    // In an attribute the opening bracket must be escaped, while the closing one may stay. The
    // completed attribute makes this a to-do marker, still open at 0.
    EXPECT_NE(fcpxml.find("value=\"glass &lt;breaks>\" completed=\"0\""), std::string::npos) << fcpxml;
    const std::string otio = writeMarkerFile(cue, MarkerFileFormat::otio);
    EXPECT_NE(otio.find("\"color\": \"RED\""), std::string::npos);
}

} // namespace
} // namespace velvane
