// The DAWproject export read back as a DAW would read it: the schemas accept every project.xml and
// metadata.xml; the written tempo points, integrated here on their own (linear in beats between "linear"
// points, constant after "hold" points), put every downbeat of the cue's report and every sync point at its
// time; the archive holds what it should and opens with a plain unzip.
#include "formats/dawproject_writer.h"

#include "fixture_files.h"
#include "timing-core/example.h"
#include "timing-core/project_file.h"
#include "timing-core/report.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace velvane {
namespace {

// In seconds. It bounds the gap between a time integrated from the written tempo and the time the
// engine reports.
constexpr double HALF_MS = 0.5e-3;

// Seconds count from the cue's start and may be negative, which puts the hit before bar 1. The
// cue's rate and start timecode must be set before this is called, since both go into the stored
// timecode.
HitPoint hitAt(const Cue& cue, double seconds, std::string label, std::string id, bool important = false) {
    const double frames = static_cast<double>(cueStartFrames(cue)) + seconds * rateInfo(cue.rate).fps;
    return makeHit(std::move(id), framesToTC(frames, cue.rate), std::move(label), important);
}

// Ramps, a bent ramp, 7/8 between 4/4 bars, 4/4 stated again at bar 6, a fermata and a caesura, at 23.976.
Cue mixedCue() {
    Cue c = defaultCue();
    c.name = "Reel 1 / Chase";
    c.rate = RateKey::R23_976;
    c.timeSignatures = {{1, 4, 4}, {3, 7, 8}, {4, 4, 4}, {6, 4, 4}};
    // Bar 1 ramps from 90 to 120 at bar 3, which then stays level until bar 5; from there a bent
    // ramp falls to 80 at bar 7. The last change falls on beat 3 of bar 9, so a tempo point is
    // also needed away from a downbeat.
    c.tempo = TempoMap{{{1, std::nullopt, 90, true, std::nullopt},
                        {3, std::nullopt, 120, false, std::nullopt},
                        {5, std::nullopt, 120, true, 0.8},
                        {7, std::nullopt, 80, false, std::nullopt},
                        {9, 3.0, 100, false, std::nullopt}}};
    c.holds = {{8, 1, 2.0, std::nullopt}, {10, 3, 1.0, HoldKind::Caesura}};
    c.hits = {hitAt(c, 3.3, "Café, “door”", "a", true), hitAt(c, 9.5, "", "b"), hitAt(c, 17.1, "impact", "c", true),
              hitAt(c, 27.0, "tail", "d"), hitAt(c, -1.0, "before", "e")};
    c.hits[1].streamerColor = StreamerColor::Green;
    return c;
}

// 6/8 counted in eighths, ramping, at 29.97 drop-frame.
Cue sixEightCue() {
    Cue c = defaultCue();
    c.name = "Waltz";
    c.rate = RateKey::R29_97df;
    c.startTC = {0, 59, 58, 2};
    // Beats are eighths here, so a beat index is twice the quarter count that the written file
    // uses.
    c.beatUnit = 8;
    c.timeSignatures = {{1, 6, 8}};
    c.tempo = TempoMap{{{1, std::nullopt, 180, true, std::nullopt}, {9, std::nullopt, 132, false, std::nullopt}}};
    c.hits = {hitAt(c, 5.0, "turn", "a"), hitAt(c, 12.25, "look", "b", true)};
    return c;
}

// Loads a saved project and takes its active cue. A failed read is recorded as a test failure and
// answered with the default cue, because a function that returns a value cannot use the ASSERT
// macros.
Cue featureCue() {
    const ProjectRead read = deserializeProjectFile(testing::fixtureText("../../bench/fixtures/feature-cue.velvane"));
    EXPECT_TRUE(read.project);
    if (!read.project) return defaultCue();
    return read.project->cues.at(static_cast<std::size_t>(read.project->activeCue));
}

// The cue comes from a function, so each test builds its own and cannot disturb another's.
struct Case {
    const char* name;
    std::function<Cue()> make;
    bool holds; // markers inside a held beat sit where the DAW's held tempo puts their time
};

// Built once, on first use. The example's id counter lives in a lambda created inside make, so its
// ids start again at 1 for each cue.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"example", [] { return buildExampleCue([n = 0]() mutable { return std::to_string(++n); }); }, false},
        {"mixed meters, bent ramp and holds", mixedCue, true},
        {"6/8 in eighths at 29.97 DF", sixEightCue, false},
        {"feature cue", featureCue, true},
    };
    return all;
}

// The tempo lane as a DAW reads it, on its own: seconds at any quarter.
class WrittenTempo {
  public:
    // Points are kept in document order, and secondsAt needs them in ascending time. An
    // interpolation other than "linear" counts as a hold.
    explicit WrittenTempo(pugi::xml_node lane) {
        for (pugi::xml_node p : lane.children("RealPoint"))
            points_.push_back({p.attribute("time").as_double(), p.attribute("value").as_double(),
                               std::string(p.attribute("interpolation").value()) == "linear"});
    }
    [[nodiscard]] std::size_t size() const { return points_.size(); }
    // Adds up the time of each stretch between neighbouring points until the wanted quarter is
    // reached. Time counts from the first point, so a quarter at or before it gives 0.
    [[nodiscard]] double secondsAt(double quarters) const {
        double seconds = 0;
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const Point& p = points_[i];
            const bool last = i + 1 == points_.size();
            // The last point has no successor, so its tempo runs on to the wanted quarter; earlier
            // stretches are cut there if it falls inside them.
            const double end = last ? quarters : std::min(quarters, points_[i + 1].quarters);
            if (quarters <= p.quarters) break;
            const double span = end - p.quarters;
            if (span <= 0) continue; // a jump: two points at one time
            // The tempo where this stretch is left, which may be partway up a ramp: 4 quarters
            // into a ramp from 90 to 120 over 8 quarters it is 105.
            const double endBpm = (!last && p.linear) ? p.bpm + (points_[i + 1].bpm - p.bpm) * span /
                                                                    (points_[i + 1].quarters - p.quarters)
                                                      : p.bpm;
            // The integral of 60 / tempo over quarters, the tempo linear in quarters.
            seconds += std::fabs(endBpm - p.bpm) < 1e-12 ? 60 * span / p.bpm
                                                         : 60 * span * std::log(endBpm / p.bpm) / (endBpm - p.bpm);
        }
        return seconds;
    }

  private:
    struct Point {
        double quarters;
        double bpm;
        bool linear;
    };
    std::vector<Point> points_;
};

// Quarter of each bar's downbeat from the meter lane: bars of numerator x 4 / denominator quarters.
double downbeatQuarters(pugi::xml_node lane, int bar) {
    // Walks the meter points, stepping whole bars in the meter in force up to each change. With
    // 4/4 at 0, 7/8 at 8 and 4/4 at 11.5, bar 3 starts at 8, bar 4 at 11.5 and bar 6 at 19.5.
    double quarters = 0;
    int atBar = 1;
    double barQuarters = 4;
    for (pugi::xml_node p : lane.children("TimeSignaturePoint")) {
        const double time = p.attribute("time").as_double();
        // The small allowance keeps a rounding difference in the written time from losing the bar
        // that ends exactly at the change.
        while (atBar < bar && quarters + barQuarters <= time + 1e-9) {
            quarters += barQuarters;
            ++atBar;
        }
        // The wanted bar starts at or before this point, so the new meter must not be applied to
        // it.
        if (atBar == bar) return quarters;
        barQuarters = p.attribute("numerator").as_double() * 4 / p.attribute("denominator").as_double();
    }
    return quarters + (bar - atBar) * barQuarters;
}

// The temporary stream closes at the end of its statement, so the text is on disk before another
// program opens the path. A later call with the same name overwrites the file.
std::filesystem::path writeTemp(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// xmllint exits with 0 only if the file fits the schema. A missing xmllint also gives a nonzero
// status, so the caller checks for it first.
bool validates(const std::filesystem::path& file, const char* schema) {
    const std::string command = std::string("xmllint --noout --schema '") + VELVANE_FIXTURES + "/dawproject/" + schema +
                                "' '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

DawProjectInput withMedia(const Cue& cue) {
    DawProjectInput in{cue, "A. Composer", "0.0.0", DawPicture{"/media/reel1.mov", 300, 2, 48000}, std::nullopt};
    // The click's content is just four bytes and holds no length, so the clip times must come from
    // the numbers given here: a 95 s file with a 4 s count-off.
    in.click = DawClick{"cue-click.wav", {'R', 'I', 'F', 'F'}, 95, 4, 1, 48000};
    return in;
}

TEST(DawProjectWriter, ProjectAndMetadataValidateAgainstTheSchemas) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Picture and click are optional and add their own elements, so the output must fit the
        // schemas with and without them.
        for (bool media : {false, true}) {
            const Cue cue = c.make();
            const DawProjectXml xml =
                dawProjectXml(media ? withMedia(cue) : DawProjectInput{cue, "", "0.0.0", std::nullopt, std::nullopt});
            EXPECT_TRUE(validates(writeTemp("velvane-dawproject-project.xml", xml.project), "Project.xsd"));
            EXPECT_TRUE(validates(writeTemp("velvane-dawproject-metadata.xml", xml.metadata), "MetaData.xsd"));
        }
    }
}

TEST(DawProjectWriter, WrittenTempoLandsEveryDownbeatAndSyncPointOfTheReport) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Cue cue = c.make();
        const CueReport report = reportCue(cue);
        pugi::xml_document doc;
        // The cue is written without media, since only the tempo, meter and marker lanes are read
        // here.
        ASSERT_TRUE(doc.load_string(dawProjectXml({cue, "", "0.0.0", std::nullopt, std::nullopt}).project.c_str()));
        const pugi::xml_node arrangement = doc.child("Project").child("Arrangement");
        const WrittenTempo tempo(arrangement.child("TempoAutomation"));
        const pugi::xml_node meters = arrangement.child("TimeSignatureAutomation");
        // pugixml answers a missing element with an empty node, so a lost lane would show up only
        // as zero points; this stops the test there.
        ASSERT_GT(tempo.size(), 0u);
        ASSERT_FALSE(report.grid.downbeats.empty());

        double worst = 0;
        for (const GridBeat& d : report.grid.downbeats) {
            // The bar is placed by the written meters and timed by the written tempo, so an error
            // in either lane shows as a time difference.
            const double off = std::fabs(tempo.secondsAt(downbeatQuarters(meters, d.bar)) - d.timeSec);
            worst = std::max(worst, off);
            EXPECT_LT(off, HALF_MS) << "bar " << d.bar;
        }
        RecordProperty("worstDownbeatMicroseconds", std::to_string(worst * 1e6));

        // The first marker names the start timecode at bar 1; then one per hit after bar 1, in hit order.
        std::vector<pugi::xml_node> markers;
        for (pugi::xml_node m : arrangement.child("Markers").children("Marker")) markers.push_back(m);
        ASSERT_FALSE(markers.empty());
        EXPECT_EQ(markers[0].attribute("time").as_double(), 0);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix;
        // the frame rate may follow it.
        EXPECT_EQ(
            std::string(markers[0].attribute("name").value()).rfind("SMPTE " + formatTC(cue.startTC, cue.rate), 0), 0u);
        std::vector<const HitReport*> after;
        for (const HitReport& h : report.reports)
            if (h.relSeconds >= 0) after.push_back(&h);
        // One extra for the start marker. The check is fatal because the loop below reads
        // markers[i + 1].
        ASSERT_EQ(markers.size(), after.size() + 1);
        const TempoSegments engine = compileCueTempo(cue);
        for (std::size_t i = 0; i < after.size(); ++i) {
            const pugi::xml_node m = markers[i + 1];
            SCOPED_TRACE(after[i]->label);
            EXPECT_EQ(m.attribute("name").value(), after[i]->label.empty() ? "sync point" : after[i]->label);
            EXPECT_LT(std::fabs(tempo.secondsAt(m.attribute("time").as_double()) - after[i]->relSeconds), HALF_MS);
            // Inside a held beat the same moment can lie at different beat positions for the
            // engine and the DAW, so such cues are compared by time alone. Elsewhere the positions
            // must agree once converted to quarters: with eighths as beats, beat 12 is quarter 6.
            if (!c.holds) {
                EXPECT_NEAR(m.attribute("time").as_double(),
                            beatAtTime(engine, after[i]->relSeconds) * 4 / cue.beatUnit, 1e-6);
            }
        }
    }
}

TEST(DawProjectWriter, MetersAreStatedOnlyWhereTheyChangeAndTheTransportHoldsBarOne) {
    const Cue cue = mixedCue();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(dawProjectXml({cue, "", "0.0.0", std::nullopt, std::nullopt}).project.c_str()));
    const pugi::xml_node project = doc.child("Project");
    std::vector<std::string> meters;
    // The lane may hold other elements, so only meter points are taken. Their raw text is
    // compared, which also pins the number format, such as "0" and "11.5".
    for (pugi::xml_node p : project.child("Arrangement").child("TimeSignatureAutomation").children())
        if (std::string(p.name()) == "TimeSignaturePoint")
            meters.push_back(std::string(p.attribute("time").value()) + "@" + p.attribute("numerator").value() + "/" +
                             p.attribute("denominator").value());
    // 4/4 at bar 1, 7/8 at bar 3 (8 quarters), 4/4 at bar 4 (11.5); bar 6's 4/4 is no change.
    EXPECT_EQ(meters, (std::vector<std::string>{"0@4/4", "8@7/8", "11.5@4/4"}));
    EXPECT_STREQ(project.child("Transport").child("Tempo").attribute("value").value(), "90");
    EXPECT_STREQ(project.child("Transport").child("TimeSignature").attribute("numerator").value(), "4");
    const pugi::xml_node first = project.child("Arrangement").child("TempoAutomation").child("RealPoint");
    EXPECT_STREQ(first.attribute("interpolation").value(), "linear"); // the ramp from 90 to 120
    // mixedCue sets no start timecode, so this is the default cue's 01:00:00:00.
    EXPECT_STREQ(project.child("Arrangement").child("Markers").child("Marker").attribute("name").value(),
                 "SMPTE 01:00:00:00 (23.976 fps)");
}

TEST(DawProjectWriter, PictureAndClickAreClipsInSecondsFromTheirFirstFrame) {
    Cue cue = sixEightCue();
    cue.videoTC = Timecode{0, 59, 50, 2}; // the reel starts 8 s before bar 1
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(dawProjectXml(withMedia(cue)).project.c_str()));
    const pugi::xml_node project = doc.child("Project");
    std::map<std::string, pugi::xml_node> clips;
    for (pugi::xml_node lane : project.child("Arrangement").child("Lanes").children("Lanes")) {
        const pugi::xml_node clip = lane.child("Clips").child("Clip");
        // A lane without a clip would be stored under an empty name and raise the count checked
        // below; two clips of one name would lower it.
        clips[clip.attribute("name").value()] = clip;
    }
    ASSERT_EQ(clips.size(), 2u);
    const pugi::xml_node picture = clips["Picture"];
    EXPECT_EQ(picture.attribute("time").as_double(), 0);
    // playStart is the offset into the media file. The 240 frames last 8 s at 30 fps, but 8.008 s
    // at 30000/1001.
    EXPECT_NEAR(picture.attribute("playStart").as_double(), 8.0 * 1001 / 1000, 1e-9); // 240 frames at 29.97
    EXPECT_STREQ(picture.child("Video").child("File").attribute("path").value(), "/media/reel1.mov");
    EXPECT_STREQ(picture.child("Video").child("File").attribute("external").value(), "true");
    const pugi::xml_node click = clips["Click"];
    EXPECT_EQ(click.attribute("time").as_double(), 0);
    EXPECT_EQ(click.attribute("playStart").as_double(), 4); // the count-off is trimmed: bar 1 is the zero
    // A path inside the archive, the same entry the archive test expects; the picture is external
    // and keeps its path on disk.
    EXPECT_STREQ(click.child("Audio").child("File").attribute("path").value(), "audio/cue-click.wav");
    EXPECT_STREQ(click.child("Audio").child("File").attribute("external").value(), "false");
    // Each clip runs as long as its file's remaining seconds, in the written tempo's beats.
    const WrittenTempo tempo(project.child("Arrangement").child("TempoAutomation"));
    // The clip starts at 0, so its length in quarters is also its end position, and secondsAt
    // turns it directly into seconds: 91.
    EXPECT_NEAR(tempo.secondsAt(click.attribute("duration").as_double()), 95 - 4, HALF_MS);
}

TEST(DawProjectWriter, ArchiveHoldsProjectMetadataAndClickAndOpensWithUnzip) {
    const DawProjectInput input = withMedia(mixedCue());
    const DawProjectArchive archive = writeDawProject(input);
    ASSERT_TRUE(archive.error.empty()) << archive.error;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "velvane-test.dawproject";
    // As in writeTemp, the stream closes with its statement, so the archive is complete on disk
    // before zip_open reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.bytes.data()), static_cast<std::streamsize>(archive.bytes.size()));

    int err = 0;
    zip_t* z = zip_open(path.string().c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    std::vector<std::string> names;
    // libzip owns the returned names, so they are copied into strings before the archive is
    // closed.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.emplace_back(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    // The order of the entries is checked as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"project.xml", "metadata.xml", "audio/cue-click.wav"}));
    // A second reader, independent of libzip; this part is left out where unzip is not installed.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tq '" + path.string() + "' >/dev/null").c_str()), 0);
        const std::string dir = (std::filesystem::temp_directory_path() / "velvane-test-dawproject").string();
        // Leftovers from an earlier run would make unzip ask whether to overwrite them, and the
        // test would wait for an answer.
        std::filesystem::remove_all(dir);
        ASSERT_EQ(std::system(("unzip -q '" + path.string() + "' -d '" + dir + "'").c_str()), 0);
        std::ifstream in(dir + "/project.xml", std::ios::binary);
        const std::string project{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Writing the same input again must give the same text, and compression must return it
        // byte for byte.
        EXPECT_EQ(project, dawProjectXml(input).project);
        std::filesystem::remove_all(dir);
    }
}

} // namespace
} // namespace velvane
