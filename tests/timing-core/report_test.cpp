/*
 * Checks the report that grades a cue's hits against its bars and beats, the text that describes
 * tempos, and the example cue. A test builds a cue, and reportCue lays out a grid of beats from
 * its tempo, meter and holds, then measures the hits on it. The reports stand in the order of
 * cue.hits, not in time order, which is why the tests can index them directly. A hit is graded
 * against its pin if the grid contains it, otherwise against the nearest beat.
 */
#include "timing-core/report.h"

#include "timing-core/example.h"
#include "timing-core/tempo_text.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

Cue cueAt(RateKey rate, double tempo) {
    Cue c = defaultCue();
    c.rate = rate;
    c.tempo = constantTempoMap(tempo);
    return c;
}

// Places a hit a number of frames from the cue's start; a negative number puts it before bar 1.
// The start and the label both depend on cue.rate, so the rate must be set before this is called.
HitPoint hitAtFrames(const Cue& cue, std::int64_t relFrames, std::string id = "h") {
    return makeHit(std::move(id), framesToTC(static_cast<double>(cueStartFrames(cue) + relFrames), cue.rate));
}

TEST(Report, NearestIndexByValue) {
    const std::vector<double> v{0, 1, 2, 4};
    struct Case {
        double x;
        int index;
    };
    // A tie goes to the lower index: 0.5 lies midway between 0 and 1, and 3 midway between 2 and
    // 4. Values outside the list take the nearest end.
    for (const Case& c :
         {Case{-5, 0}, Case{0, 0}, Case{0.5, 0}, Case{0.51, 1}, Case{2, 2}, Case{3, 2}, Case{3.01, 3}, Case{9, 3}})
        EXPECT_EQ(nearestIndexByValue(v, c.x), c.index) << c.x;
    // An empty list answers -1, which must be checked before it is used as an index.
    EXPECT_EQ(nearestIndexByValue({}, 1), -1);
}

TEST(Report, FramesOffUsesTheUnroundedValue) {
    EXPECT_TRUE(framesOff(2.0 / 24, 0, RateKey::R24, 2).withinTolerance);
    // 2.01 frames is shown as 2 yet lies outside a tolerance of 2, so a display of the rounded
    // value can disagree with the verdict.
    const FramesOff over = framesOff(2.01 / 24, 0, RateKey::R24, 2);
    EXPECT_FALSE(over.withinTolerance);
    EXPECT_EQ(over.rounded, 2);
    EXPECT_NEAR(framesOff(1.0, 0, RateKey::R23_976, 2).exact, 23.976, 1e-3);
    // Halves go up here as well, towards zero for a negative distance. std::round would give -3.
    EXPECT_EQ(framesOff(-2.5 / 24, 0, RateKey::R24, 2).rounded, -2);
}

TEST(Report, EmptyCueHasAnEightBarGrid) {
    const CueReport r = reportCue(defaultCue());
    EXPECT_EQ(r.maxBar, 8);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_EQ(r.grid.downbeats.size(), 8u);
    // The grid ends on the downbeat of bar 8: seven full bars of four beats plus that one beat, 29
    // in total.
    EXPECT_EQ(r.grid.beats.size(), 7u * 4 + 1);
}

TEST(Report, HitsAgainstBeatsDownbeatsAndPins) {
    Cue cue = cueAt(RateKey::R24, 120); // 12 frames per beat
    cue.hits = {hitAtFrames(cue, 6, "half"), hitAtFrames(cue, 50, "after"), hitAtFrames(cue, -5, "before"),
                hitAtFrames(cue, 96 * 2, "pinned"), hitAtFrames(cue, 24, "offgrid")};
    // Bar 2 starts at frame 48, while this hit lies at frame 192, the downbeat of bar 5.
    cue.hits[3].lock = HitLock{2, 1};
    // Bar 500 lies far outside the grid of this short cue.
    cue.hits[4].lock = HitLock{500, 1};
    const CueReport r = reportCue(cue);
    ASSERT_EQ(r.reports.size(), 5u);
    // Exactly half-way between beats goes to the earlier beat, +half a beat in frames.
    EXPECT_EQ(r.reports[0].nearestBeat.beatIndex, 0);
    EXPECT_DOUBLE_EQ(r.reports[0].nearestBeat.framesOff.exact, 6);
    // 50 frames = beat 4 plus 2 frames; nearest downbeat is bar 2 at 48 frames.
    EXPECT_EQ(r.reports[1].nearestBeat.bar, 2);
    EXPECT_EQ(r.reports[1].nearestDownbeat.bar, 2);
    // Without a pin the target is the nearest beat: 50 - 48 = 2 frames.
    EXPECT_NEAR(r.reports[1].target.framesOff.exact, 2, 1e-12);
    EXPECT_TRUE(r.reports[1].target.framesOff.withinTolerance); // exactly on the tolerance edge
    // Before bar 1: measured against bar 1 with a negative distance.
    EXPECT_EQ(r.reports[2].nearestDownbeat.bar, 1);
    EXPECT_DOUBLE_EQ(r.reports[2].nearestDownbeat.framesOff.exact, -5);
    // Pinned far from where it lands: anchored with a large error while the nearest beat is close.
    EXPECT_TRUE(r.reports[3].anchored);
    EXPECT_EQ(r.reports[3].target.bar, 2);
    // The distance runs from the target to the hit, 192 - 48 = 144 frames, so a late hit is
    // positive.
    EXPECT_DOUBLE_EQ(r.reports[3].target.framesOff.exact, 96 * 2 - 48);
    EXPECT_DOUBLE_EQ(r.reports[3].nearestBeat.framesOff.exact, 0);
    // A pin beyond the grid grades against the nearest beat.
    EXPECT_FALSE(r.reports[4].anchored);
    EXPECT_EQ(r.reports[4].target.beatIndex, r.reports[4].nearestBeat.beatIndex);
    // Coverage: latest hit at 8 s is beat 16, bar 5, plus a margin of four.
    EXPECT_EQ(r.maxBar, 9);
}

TEST(Report, FermataDelaysTheGrid) {
    Cue cue = cueAt(RateKey::R24, 120);
    cue.holds = {{1, 4, 2.0, std::nullopt}};
    cue.hits = {hitAtFrames(cue, 96)};
    const CueReport r = reportCue(cue);
    // Four beats at 120 take 2 s, and the hold on beat 4 of bar 1 adds 2 s more. Bar 2 then starts
    // at 4 s, which is frame 96, where the hit is.
    EXPECT_NEAR(r.grid.downbeatTimes[1], 4.0, 1e-9);
    EXPECT_EQ(r.reports[0].nearestDownbeat.bar, 2);
    EXPECT_NEAR(r.reports[0].nearestDownbeat.framesOff.exact, 0, 1e-6);
}

TEST(Report, AbsurdTempoGivesABoundedGrid) {
    Cue cue = cueAt(RateKey::R24, 1e9);
    cue.timeSignatures = {{1, 99, 1}};
    cue.beatUnit = 64;
    cue.hits = {makeHit("late", Timecode{23, 0, 0, 0})};
    const CueReport r = reportCue(cue);
    // The limit may be passed by up to one bar. A 99/1 bar counted in 64ths has 99 * 64 = 6336
    // beats.
    EXPECT_LE(r.grid.beats.size(), MAX_GRID_BEATS + 99 * 64);
    EXPECT_TRUE(r.grid.atLimit);
    EXPECT_TRUE(r.reports[0].beyondGrid);
    // A hit past the end of the grid must not pass as on target merely because some last beat is
    // the nearest one.
    EXPECT_FALSE(r.reports[0].target.framesOff.withinTolerance);
    // An ordinary cue is never near the bound.
    Cue normal = cueAt(RateKey::R24, 120);
    normal.hits = {makeHit("x", Timecode{1, 5, 0, 0})};
    const CueReport n = reportCue(normal);
    EXPECT_FALSE(n.grid.atLimit);
    EXPECT_FALSE(n.reports[0].beyondGrid);
}

TEST(TempoText, GlyphsFeltPulseAndDescriptions) {
    EXPECT_EQ(noteGlyph(4), "♩");
    EXPECT_EQ(noteGlyph(8), "♪");
    // The half note is a notehead followed by a combining stem, and the sixteenth adds a combining
    // flag. The comparison is by code point, so a single precomposed character would fail although
    // it looks the same.
    EXPECT_EQ(noteGlyph(2), "\U0001D157\U0001D165");
    EXPECT_EQ(noteGlyph(1), "\U0001D15D");
    EXPECT_EQ(noteGlyph(16), "\U0001D158\U0001D165\U0001D16F");
    EXPECT_EQ(noteGlyph(32), "1/32");
    struct Meter {
        int num, den, group;
    };
    // A group of three means the pulse is felt in dotted notes. 3/8 and 6/4 keep a group of one
    // although their numerators divide by three.
    for (const Meter& m : {Meter{6, 8, 3}, Meter{9, 8, 3}, Meter{12, 8, 3}, Meter{12, 16, 3}, Meter{3, 8, 1},
                           Meter{6, 4, 1}, Meter{4, 4, 1}})
        EXPECT_EQ(feltGroup(m.num, m.den), m.group) << m.num << "/" << m.den;
    // 312 eighths a minute in groups of three make 104 dotted quarters. When the beat unit is a
    // quarter, as in the last call, the glyph stays undotted.
    const FeltTempo dotted = feltTempo(312, 6, 8, 8);
    EXPECT_DOUBLE_EQ(dotted.bpm, 104);
    EXPECT_EQ(dotted.glyph, "♩.");
    EXPECT_EQ(feltTempo(312, 6, 8, 4).glyph, "♩");

    Cue cue = defaultCue();
    EXPECT_EQ(describeTempoMap(cue), "♩=120");
    cue.tempo = TempoMap{{{1, std::nullopt, 100, true, std::nullopt}, {5, std::nullopt, 140, false, std::nullopt}}};
    EXPECT_EQ(describeTempoMap(cue), "accel. ♩=100→140 (bars 1–5), ♩=140 (bar 5+)");
    // A ramp runs to the next event, and the last tempo is open-ended. The text rounds 88.54 to
    // 88.5, names bars without the beat inside them, and gives a ramp from 70 to 70 neither accel.
    // nor rit.
    cue.tempo = TempoMap{{{1, std::nullopt, 88.54, true, std::nullopt},
                          {9, 3.0, 70, false, std::nullopt},
                          {12, std::nullopt, 70, true, std::nullopt},
                          {20, std::nullopt, 70, false, std::nullopt}}};
    EXPECT_EQ(describeTempoMap(cue), "rit. ♩=88.5→70 (bars 1–9), ♩=70 (bars 9–12), ♩=70 (bars 12–20), ♩=70 (bar 20+)");
}

TEST(Example, ChaseCue) {
    int n = 0;
    // Counting ids make the result repeatable and show the order in which the hits were created.
    const Cue cue = buildExampleCue([&] { return "id-" + std::to_string(++n); });
    EXPECT_EQ(cue.name, "Reel 1 / Chase");
    ASSERT_EQ(cue.hits.size(), 4u);
    const char* labels[] = {"door", "he turns", "glass", "impact"};
    const char* tcs[] = {"01:00:09:23", "01:00:16:09", "01:00:25:18", "01:00:32:00"};
    const bool important[] = {true, false, true, true};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(cue.hits[i].label, labels[i]);
        EXPECT_EQ(formatTC(cue.hits[i].tc, cue.rate), tcs[i]);
        EXPECT_EQ(cue.hits[i].important, important[i]);
        EXPECT_FALSE(cue.hits[i].lock);
    }
    // The impact is last in the list but takes the first id, so it is created before the other
    // hits.
    EXPECT_EQ(cue.hits[3].id, "id-1");
    EXPECT_NEAR(sortedTempoEvents(cue.tempo)[1].tempo, 158.95, 0.01);
    const CueReport r = reportCue(cue);
    // The second tempo and the impact's timecode belong together: with them the hit rounds to 0
    // frames from the downbeat of bar 17. Changing one alone can move it off.
    EXPECT_EQ(r.reports[3].nearestDownbeat.bar, 17);
    EXPECT_EQ(r.reports[3].nearestDownbeat.framesOff.rounded, 0);
}

} // namespace
} // namespace velvane
