/*
 * Writes cues to project text and reads them back, covering the exact layout, older schemas,
 * refused files and repaired values. Reading can go wrong in two ways: a broken envelope gives an
 * error and no project, while a bad value inside a cue is replaced or dropped, in some cases with
 * a warning. Warnings come with the result and also stay in loadWarnings until the next read, so
 * that call must directly follow the read it asks about. Golden and damaged files come from a
 * fixtures folder.
 */
#include "timing-core/project_file.h"

#include "timing-core/example.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velvane {
namespace {

// Reads in binary mode, so line endings are not translated and comparisons are byte for byte. A
// missing fixture gives an empty string, which then fails the test that compares or parses it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VELVANE_FIXTURES) + "/project/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Numbers the hits from hit-1 on each call, so two calls build equal cues. The round trip relies
// on this when it compares the cue it read with a newly built one.
Cue exampleCue() {
    int n = 0;
    return buildExampleCue([&] { return "hit-" + std::to_string(++n); });
}

// A cue that uses every field, already in normalized form so that it reads back equal.
Cue everyField() {
    // A field added to Cue should be set here to something other than its default, or a writer
    // that drops it would still pass the round trip.
    Cue c = defaultCue();
    c.cueNumber = "1m01";
    // Quotes, a slash and characters outside ASCII must survive the JSON escaping, as must the
    // line break and tab in the notes and the backslashes in the music path.
    c.name = "Main Title \"Dawn\" / é ♩";
    c.notes = "line one\nline two\ttab";
    // Under drop-frame some labels do not exist, so the timecodes below have to be ones that do,
    // or they would not read back equal.
    c.rate = RateKey::R29_97df;
    c.startTC = Timecode{1, 0, 0, 0};
    c.endTC = Timecode{1, 1, 30, 15};
    c.clickSwitches = std::vector<ClickSwitch>{{5, false}, {9, true}};
    c.timeSignatures = {{1, 4, 4}, {3, 7, 8}, {5, 6, 8}};
    c.beatUnit = 4;
    c.tempo = TempoMap{{{1, std::nullopt, 96.5, true, 0.7},
                        {5, 3.0, 132, false, std::nullopt},
                        {9, std::nullopt, 60.25, false, std::nullopt}}};
    c.toleranceFrames = 1.5;
    HitPoint a = makeHit("a-1", Timecode{1, 0, 10, 2}, "door slam", true, HitLock{5, 3});
    a.note = "big";
    a.streamerFeet = 4;
    a.streamerColor = StreamerColor::Red;
    // This hit lies two seconds before the cue's start and must be kept as it is.
    HitPoint b = makeHit("b-2", Timecode{0, 59, 58, 0}, "", false);
    c.hits = {a, b};
    c.videoPath = "/films/reel 1.mov";
    c.videoTC = Timecode{0, 59, 50, 0};
    c.musicPath = "C:\\mockups\\1m01.wav";
    c.musicStartBar = 3;
    c.musicOffsetSec = -0.125;
    c.musicLocked = false;
    c.videoStartBar = 2;
    // The synced structure differs from the cue's current one, so a reader that mixed up the two
    // would fail the comparison.
    c.lastSynced =
        SyncedStructure{{{1, 4, 4}, {3, 3, 4}}, {{1, std::nullopt, 96.5, true, 0.7}}, std::vector<int>{4, 7}, 4};
    c.holds = {{4, 2, 1.5, HoldKind::Caesura}, {6, 1, 2, std::nullopt}};
    return c;
}

TEST(ProjectFile, GoldenLayout) {
    const std::string project =
        serializeProjectFile({exampleCue(), everyField()}, 1, ProjectMeta{"The Long Night", "A. Composer"},
                             std::vector<VersionSnapshot>{{"v1 picture lock", "{}"}});
    // The whole text is compared, so a change in key order, indentation or number format fails
    // here even if the file would still read back equal.
    EXPECT_EQ(project, fixture("golden-project.velvane"));
    EXPECT_EQ(serializeProject(exampleCue()), fixture("golden-single-cue.velvane"));
    EXPECT_NE(project.back(), '\n');
    // Meta and versions appear only when there is something in them.
    const std::string bare =
        serializeProjectFile({defaultCue()}, 0, emptyProjectMeta(), std::vector<VersionSnapshot>{});
    EXPECT_EQ(bare.find("\"meta\""), std::string::npos);
    EXPECT_EQ(bare.find("\"versions\""), std::string::npos);
    EXPECT_EQ(bare.find("\"clickSwitches\""), std::string::npos);
    // An empty hit list is still written, unlike the optional parts above.
    EXPECT_NE(bare.find("\"hits\": [],"), std::string::npos);
}

TEST(ProjectFile, RoundTripKeepsEveryField) {
    const Cue cue = everyField();
    // The active index is 1, so losing it and falling back to 0 would be noticed.
    const ProjectRead read = deserializeProjectFile(
        serializeProjectFile({cue, exampleCue()}, 1, ProjectMeta{"T", "C"}, std::vector<VersionSnapshot>{{"n", "j"}}));
    ASSERT_TRUE(read.project);
    // A warning would mean that a value was changed or dropped, which must not happen to cues
    // already in normalized form.
    EXPECT_TRUE(read.warnings.empty());
    ASSERT_EQ(read.project->cues.size(), 2u);
    EXPECT_EQ(read.project->cues[0], cue);
    EXPECT_EQ(read.project->cues[1], exampleCue());
    EXPECT_EQ(read.project->activeCue, 1);
    EXPECT_EQ(read.project->meta, (ProjectMeta{"T", "C"}));
    EXPECT_EQ(read.project->versions, (std::vector<VersionSnapshot>{{"n", "j"}}));
    const CueRead single = deserializeProject(serializeProject(cue));
    ASSERT_TRUE(single.cue);
    EXPECT_EQ(*single.cue, cue);
    // Timecodes are stored as labels at the cue's rate.
    EXPECT_NE(serializeProject(cue).find("\"startTC\": \"01:00:00;00\""), std::string::npos);
}

TEST(ProjectFile, OlderSchemas) {
    const ProjectRead one = deserializeProjectFile(fixture("schema1.velvane"));
    ASSERT_TRUE(one.project);
    const Cue& c1 = one.project->cues[0];
    EXPECT_EQ(c1.name, "Old cue");
    ASSERT_EQ(c1.tempo.events.size(), 2u);
    // Schema 1 stored a base tempo and an optional ramp into it. The ramp becomes an event at bar
    // 1 with the start tempo, and a second event sets the base tempo at the bar where the ramp
    // ends.
    EXPECT_EQ(c1.tempo.events[0], (TempoEvent{1, std::nullopt, 80, true, std::nullopt}));
    EXPECT_EQ(c1.tempo.events[1], (TempoEvent{3, std::nullopt, 100, false, std::nullopt}));
    EXPECT_EQ(c1.hits.size(), 1u);

    const ProjectRead two = deserializeProjectFile(fixture("schema2.velvane"));
    ASSERT_TRUE(two.project);
    EXPECT_EQ(two.project->activeCue, 0);
    EXPECT_EQ(two.project->cues.size(), 1u);
    EXPECT_EQ(two.project->cues[0].tempo.events.size(), 2u);
    EXPECT_EQ(two.project->cues[0].rate, RateKey::R25);

    struct Ramp {
        const char* tempo;
        std::size_t events;
        double endBar;
    };
    // The ramp's beats become whole bars of four: 6 beats are one and a half bars and end at bar
    // 2, and a single beat is still given a full bar, so the end does not fall on the first event.
    // A start tempo equal to the base, or no ramp, leaves one event.
    for (const Ramp& r : {Ramp{R"({"baseTempo":100,"ramp":{"beats":6,"startTempo":80}})", 2, 2},
                          Ramp{R"({"baseTempo":100,"ramp":{"beats":1,"startTempo":80}})", 2, 2},
                          Ramp{R"({"baseTempo":100,"ramp":{"beats":8,"startTempo":100}})", 1, 1},
                          Ramp{R"({"baseTempo":100,"ramp":null})", 1, 1}, Ramp{R"(null)", 1, 1}}) {
        SCOPED_TRACE(r.tempo);
        const CueRead read =
            deserializeProject(std::string(R"({"app":"Velvane","schema":1,"cue":{"tempo":)") + r.tempo + "}}");
        ASSERT_TRUE(read.cue);
        ASSERT_EQ(read.cue->tempo.events.size(), r.events);
        EXPECT_EQ(read.cue->tempo.events.back().startBar, r.endBar);
    }
}

TEST(ProjectFile, EnvelopeFailures) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The text must be valid JSON, then an object or array, then carry the exact app name, and
    // after that a numeric schema no higher than 3 and a usable cue. An empty array gets past the
    // second step and fails on the app name. One list entry that is not an object refuses the
    // whole list, even beside a good cue.
    const Case cases[] = {
        {"", "File is not valid JSON"},
        {"{\"app\": \"Velvane\",", "File is not valid JSON"},
        {"\xff\xfe{", "File is not valid JSON"},
        {"null", "File is not a Velvane project"},
        {"42", "File is not a Velvane project"},
        {"\"Velvane\"", "File is not a Velvane project"},
        {"true", "File is not a Velvane project"},
        {"[]", "Not a Velvane project file"},
        {"{}", "Not a Velvane project file"},
        {R"({"app":"velvane","schema":3})", "Not a Velvane project file"},
        {R"({"app":"Velvane","schema":4,"cue":{}})", "Project was made with a newer version (schema 4)"},
        {R"({"app":"Velvane","schema":3.5,"cue":{}})", "Project was made with a newer version (schema 3.5)"},
        {R"({"app":"Velvane","schema":"3","cue":{}})", "Project was made with a newer version (schema \"3\")"},
        {R"({"app":"Velvane","cue":{}})", "Project was made with a newer version (schema missing)"},
        {R"({"app":"Velvane","schema":3})", "Project has no cue"},
        {R"({"app":"Velvane","schema":3,"project":{"cues":[]}})", "Project has no cue"},
        {R"({"app":"Velvane","schema":3,"project":{"cues":[{},5]}})", "Project has no cue"},
        {R"({"app":"Velvane","schema":3,"cue":[]})", "Project has no cue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProjectRead r = deserializeProjectFile(c.text);
        EXPECT_FALSE(r.project);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->message, c.message);
        // The second entry point must report the same message through its own fields.
        const TryProjectRead t = tryDeserializeProjectFile(c.text);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.error, c.message);
    }
    // Schema 0 and negative schemas are read; an empty cue list falls back to the single cue.
    EXPECT_TRUE(deserializeProjectFile(R"({"app":"Velvane","schema":0,"cue":{}})").project);
    EXPECT_TRUE(deserializeProjectFile(R"({"app":"Velvane","schema":-2,"project":{"cues":[]},"cue":{}})").project);
}

TEST(ProjectFile, ActiveCueIsRoundedAndClamped) {
    struct Case {
        const char* active;
        int expected;
    };
    // Valid indexes are 0 to 2. A half rounds up, so 1.5 becomes 2; 7 and -1 are pulled to the
    // nearest end, and a number in quotes is not converted but gives 0.
    for (const Case& c : {Case{"7", 2}, Case{"-1", 0}, Case{"1.5", 2}, Case{"\"1\"", 0}, Case{"1", 1}}) {
        const std::string text = std::string(R"({"app":"Velvane","schema":3,"project":{"activeCue":)") + c.active +
                                 R"(,"cues":[{},{},{}]}})";
        const ProjectRead r = deserializeProjectFile(text);
        ASSERT_TRUE(r.project) << c.active;
        EXPECT_EQ(r.project->activeCue, c.expected) << c.active;
    }
}

TEST(ProjectFile, RepairsAndDroppedHits) {
    const ProjectRead r = deserializeProjectFile(fixture("damaged.velvane"));
    ASSERT_TRUE(r.project);
    const Cue& c = r.project->cues[0];
    EXPECT_EQ(c.rate, RateKey::R24);              // "29.97" is not a key
    EXPECT_EQ(c.startTC, (Timecode{1, 0, 0, 0})); // unreadable start, silently repaired
    EXPECT_EQ(c.name, "Untitled cue");
    EXPECT_EQ(c.beatUnit, 8); // a beat unit of 0 becomes the first signature's denominator
    EXPECT_EQ(c.timeSignatures, (std::vector<TimeSignature>{{1, 6, 8}}));
    EXPECT_EQ(c.toleranceFrames, 0);
    EXPECT_EQ(c.videoStartBar, 1);
    EXPECT_FALSE(c.clickSwitches);
    EXPECT_TRUE(c.musicLocked);
    ASSERT_EQ(c.holds.size(), 1u);
    EXPECT_FALSE(c.holds[0].kind); // "fermata" reads back as no kind
    ASSERT_EQ(c.hits.size(), 2u);
    EXPECT_EQ(c.hits[0].id, "hit-1");
    EXPECT_TRUE(c.hits[0].important);
    EXPECT_FALSE(c.hits[0].streamerFeet);
    EXPECT_FALSE(c.hits[0].streamerColor);
    EXPECT_EQ(c.hits[1].lock, (HitLock{1, 1}));
    // Hits are numbered by their place in the file, counting from 1 and including dropped ones; a
    // hit with a label is named by it instead. The first fails because the rate was repaired to 24
    // fps, where frames run from 0 to 23 and 24 names none.
    const std::vector<std::string> warnings{
        "dropped sync point #1: unreadable timecode \"00:00:00:24\"",
        "dropped sync point “boom”: unreadable timecode 12.5",
        "dropped sync point #5: unreadable timecode null",
    };
    EXPECT_EQ(r.warnings, warnings);
    // The latest read's warnings are held apart from its result, and the two lists must agree.
    EXPECT_EQ(loadWarnings(), warnings);
    // The next read clears them.
    (void)deserializeProject(serializeProject(defaultCue()));
    EXPECT_TRUE(loadWarnings().empty());

    // A dropped drop-frame label.
    const CueRead df = deserializeProject(
        R"({"app":"Velvane","schema":3,"cue":{"rate":"29.97df","hits":[{"tc":"00:01:00;00"},{"tc":"00:01:00;02"}]}})");
    ASSERT_TRUE(df.cue);
    EXPECT_EQ(df.cue->hits.size(), 1u);
    // Minute 1 starts at ;02 in drop-frame, so ;00 names no frame. A hit on such a label is
    // dropped, not moved to the next label as a cue start is.
    EXPECT_EQ(df.warnings, std::vector<std::string>{"dropped sync point #1: unreadable timecode \"00:01:00;00\""});

    // A start on a label drop-frame counting skips is read as the nearest label that exists, and said: read
    // silently as 01:00:00;00 it would put every deliverable nine minutes early.
    struct Start {
        const char* text;
        Timecode expected;
        std::vector<std::string> warnings;
    };
    // Labels 00 and 01 are skipped at the start of each minute except those divisible by ten, so
    // 01:10:00;00 exists and is read without a warning, while 01:09:00;00 moves to 01:09:00;02.
    const Start starts[] = {
        {"01:09:00;00", {1, 9, 0, 2}, {"start timecode 01:09:00;00 is a label drop-frame skips; read as 01:09:00;02"}},
        {"00:01:00;01", {0, 1, 0, 2}, {"start timecode 00:01:00;01 is a label drop-frame skips; read as 00:01:00;02"}},
        {"01:10:00;00", {1, 10, 0, 0}, {}},
        {"01:09:00;02", {1, 9, 0, 2}, {}},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.text);
        const CueRead read = deserializeProject(std::string(R"({"app":"Velvane","schema":3,"cue":{"rate":"29.97df",)") +
                                                R"("startTC":")" + start.text + R"("}})");
        ASSERT_TRUE(read.cue);
        EXPECT_EQ(read.cue->startTC, start.expected);
        EXPECT_EQ(read.warnings, start.warnings);
    }
}

TEST(ProjectFile, BeatUnitRepair) {
    struct Case {
        const char* value;
        int expected;
    };
    // The first signature's denominator is 2, so a fallback can be told from a 4 that was really
    // read. Numbers up to 64 are accepted after rounding, as 3.6 gives 4; zero, negatives, 65 and
    // above, strings and null fall back.
    for (const Case& c : {Case{"4", 4}, Case{"8", 8}, Case{"0", 2}, Case{"-4", 2}, Case{"1e9", 2}, Case{"65", 2},
                          Case{"3.6", 4}, Case{"\"4\"", 2}, Case{"null", 2}}) {
        const std::string text =
            std::string(
                R"({"app":"Velvane","schema":3,"cue":{"timeSignatures":[{"startBar":1,"numerator":3,"denominator":2}],"beatUnit":)") +
            c.value + "}}";
        const CueRead r = deserializeProject(text);
        ASSERT_TRUE(r.cue) << c.value;
        EXPECT_EQ(r.cue->beatUnit, c.expected) << c.value;
    }
}

TEST(ProjectFile, HostileInputNeverCrashes) {
    // Deep nesting would exhaust the stack of a parser that recurses without a limit. The other
    // inputs carry numbers too large for an int, or past the range of a double as 1e999 is, values
    // of the wrong type, and a byte pair that is not valid UTF-8.
    std::vector<std::string> inputs{
        std::string(200000, '['),
        std::string(100000, '[') + std::string(100000, ']'),
        R"({"app":"Velvane","schema":3,"cue":{"hits":[{"tc":"01:00:00:00","lock":{"bar":1e308,"beat":-1e308}}],"timeSignatures":[{"startBar":1e308,"numerator":1e308,"denominator":1e-308}],"tempo":{"events":[{"startBar":1e300,"beat":1e300,"tempo":1e-300,"ramp":1,"bend":1e300}]},"holds":[{"bar":1e300,"beat":1e300,"seconds":1e300}],"videoStartBar":-1e300,"musicStartBar":1e300,"clickSwitches":[1,"x",null,{"bar":-5}],"lastSynced":{"timeSignatures":[null],"tempoEvents":[7],"fermataBars":["a",1e300,-3,2.5]}}})",
        R"({"app":"Velvane","schema":3,"cue":{"rate":7,"name":5,"hits":"no","timeSignatures":{},"tempo":[1,2],"beatUnit":1e999}})",
        R"({"app":"Velvane","schema":-1e999,"project":{"cues":[{"hits":[[],{},null,1]}],"activeCue":1e300,"meta":[],"versions":{}}})",
        std::string("{\"app\":\"Velvane\",\"schema\":3,\"cue\":{\"name\":\"\xc3\x28\"}}"),
    };
    // Cuts the golden file at lengths 1, 8, 15 and so on below 400, so the text breaks off at many
    // different points.
    for (std::size_t cut = 1; cut < 400; cut += 7) inputs.push_back(fixture("golden-project.velvane").substr(0, cut));
    for (const std::string& text : inputs) {
        const ProjectRead r = deserializeProjectFile(text);
        // Either outcome is accepted, but a read must not come back with neither a project nor an
        // error.
        EXPECT_TRUE(r.project || r.error);
        if (r.project) {
            for (const Cue& c : r.project->cues) {
                // Whatever the input held, a cue that is returned must have a beat unit within 1
                // to 64.
                EXPECT_GE(c.beatUnit, 1);
                EXPECT_LE(c.beatUnit, 64);
                (void)serializeProject(c); // writing a repaired cue never fails either
            }
        }
    }
}

TEST(ProjectFile, SafeFileBase) {
    struct Case {
        const char* name;
        const char* base;
    };
    // Each run of characters other than ASCII letters, digits, dots, underscores and hyphens
    // becomes one underscore, and underscores at the ends are cut. The four characters between Caf
    // and v2.1-b thus collapse to one. If nothing is left, the name is cue. Slashes are replaced
    // but dots stay.
    for (const Case& c :
         {Case{"Main Title", "Main_Title"}, Case{"1m01 Opening!", "1m01_Opening"}, Case{"?!*", "cue"}, Case{"", "cue"},
          Case{"__a__", "a"}, Case{"Café ♩ v2.1-b", "Caf_v2.1-b"}, Case{"../../etc/passwd", ".._.._etc_passwd"}})
        EXPECT_EQ(safeFileBase(c.name), c.base) << c.name;
}

} // namespace
} // namespace velvane
