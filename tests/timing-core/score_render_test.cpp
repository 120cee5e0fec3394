/*
 * Checks the steps that turn played notes into notation: naming a duration, grouping beams,
 * filling gaps with rests, and choosing letters and accidentals. Times and lengths are counted in
 * quarter notes, whatever the meter, so a 6/8 bar is 3 long. Beams, rests and durations are tested
 * as plain results of their input. Spelling differs, since spell records what it has shown in a
 * BarAccidentals that the caller carries from note to note through one bar, which makes the order
 * of calls matter.
 */
#include "timing-core/score_render.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(ScoreRender, ClassifiesStraightDottedTripletAndInBetween) {
    struct Case {
        const char* name;
        double quarterBeats;
        NotatedDuration expected;
    };
    // The two flags are dotted and triplet. A triplet value is two thirds of the straight one, so
    // a half triplet is 2 * 2 / 3 = 4/3. Small deviations are forgiven, as 0.985 is for a quarter.
    // Where nothing fits, the largest straight value below is taken, 2 for 2.4, and lengths
    // outside the range take the longest or shortest value undotted.
    const Case cases[] = {
        {"whole", 4, {NoteValue::Whole, false, false}},
        {"dotted half", 3, {NoteValue::Half, true, false}},
        {"half triplet", 4.0 / 3, {NoteValue::Half, false, true}},
        {"quarter, a little short", 0.985, {NoteValue::Quarter, false, false}},
        {"dotted quarter", 1.5, {NoteValue::Quarter, true, false}},
        {"eighth triplet", 1.0 / 3, {NoteValue::Eighth, false, true}},
        {"dotted eighth", 0.75, {NoteValue::Eighth, true, false}},
        {"sixteenth", 0.25, {NoteValue::Sixteenth, false, false}},
        {"thirty-second", 0.125, {NoteValue::ThirtySecond, false, false}},
        {"no value: largest straight below", 2.4, {NoteValue::Half, false, false}},
        {"longer than a dotted whole", 9, {NoteValue::Whole, false, false}},
        {"shorter than anything", 0.01, {NoteValue::ThirtySecond, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classifyDuration(c.quarterBeats), c.expected);
    }
}

TEST(ScoreRender, BeamsWithinQuarterCellsOnly) {
    // Five eighths from beat 1: two pairs, and the fifth alone in its cell keeps its flag.
    const std::vector<BeamNote> five{{0, .5}, {.5, .5}, {1, .5}, {1.5, .5}, {2, .5}};
    const auto groups = beamGroups(five);
    // The fifth eighth, index 4, appears in no group: a group needs at least two notes.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].members, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(groups[1].members, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(groups[0].beams, 1);

    struct Case {
        const char* name;
        std::vector<BeamNote> notes;
        // Indexes into the notes as given, listed in order of time. The three expectation lists
        // run in parallel, one entry per group.
        std::vector<std::vector<std::size_t>> members;
        std::vector<int> beams;
        std::vector<bool> triplet;
    };
    const double third = 1.0 / 3;
    // A cell is one quarter long. The beam count is what the whole group can share, so one eighth
    // among sixteenths brings it down to 1. In the quarter case the remaining eighths start at 0,
    // 1.5 and 2, three different cells, so no two can join.
    const std::vector<Case> cases = {
        {"four sixteenths, given out of order",
         {{.75, .25}, {0, .25}, {.5, .25}, {.25, .25}},
         {{1, 3, 2, 0}},
         {2},
         {false}},
        {"a sixteenth and an eighth: one beam", {{0, .25}, {.25, .25}, {.5, .5}}, {{0, 1, 2}}, {1}, {false}},
        {"a quarter breaks the run", {{0, .5}, {.5, 1}, {1.5, .5}, {2, .5}}, {}, {}, {}},
        {"a gap breaks the run", {{0, .25}, {.5, .5}}, {}, {}, {}},
        {"eighth triplet", {{0, third}, {third, third}, {2 * third, third}}, {{0, 1, 2}}, {1}, {true}},
        {"a triplet never joins straight eighths",
         {{0, third}, {third, third}, {2 * third, .25}},
         {{0, 1}},
         {1},
         {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = beamGroups(c.notes);
        // Must stop on a mismatch, because the loop below indexes the expected lists by the number
        // of groups received.
        ASSERT_EQ(got.size(), c.members.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].members, c.members[i]);
            EXPECT_EQ(got[i].beams, c.beams[i]);
            EXPECT_EQ(got[i].triplet, c.triplet[i]);
        }
    }
}

TEST(ScoreRender, RestsKeepToTheBeat) {
    using V = NoteValue;
    struct Case {
        const char* name;
        // Stretches already filled by notes, as start and end rather than start and length.
        std::vector<Span> occupied;
        double bar;
        std::vector<RestMark> expected;
    };
    // A rest is given by its start and value. The gap from 1 to 4 becomes a quarter at 1 and a
    // half at 2, so that the half starts on a strong beat. In the case off the grid, an eighth at
    // .3 ends at .8, and the .2 left before beat 1 is less than a sixteenth, so it gets no rest.
    const std::vector<Case> cases = {
        {"empty bar: one whole-bar rest, even in 3/4", {}, 3, {{0, V::Whole}}},
        // A half rest never starts on the second beat.
        {"first beat filled in 4/4", {{0, 1}}, 4, {{1, V::Quarter}, {2, V::Half}}},
        {"last beat filled", {{3, 4}}, 4, {{0, V::Half}, {2, V::Quarter}}},
        {"touching spans merge", {{0, 1}, {1.01, 2}}, 4, {{2, V::Half}}},
        {"an eighth off the beat", {{0, .5}}, 2, {{.5, V::Eighth}, {1, V::Quarter}}},
        {"a sixteenth gap before the beat", {{0, .75}}, 1, {{.75, V::Sixteenth}}},
        {"a dotted value is two rests", {{1.5, 4}}, 4, {{0, V::Quarter}, {1, V::Eighth}}},
        {"less than a sixteenth stays empty", {{0, .9}}, 1, {}},
        {"off the grid: the sliver before the beat stays empty", {{0, .3}}, 2, {{.3, V::Eighth}, {1, V::Quarter}}},
        {"6/8 bar, second half filled", {{1.5, 3}}, 3, {{0, V::Quarter}, {1, V::Eighth}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restsFor(c.occupied, c.bar), c.expected);
    }
    // A bar thousands of beats long still answers a bounded list.
    EXPECT_EQ(restsFor({{0, .25}}, 10000).size(), MAX_RESTS_PER_BAR);
}

TEST(ScoreRender, KeySignatures) {
    struct Case {
        char letter;
        int fifths;
        int alter;
    };
    // Positive fifths are sharps, added in the order F C G D A E B; negative ones are flats, added
    // in reverse. Hence C is still natural with one sharp and raised with two, while B sharp needs
    // all seven and F flat all seven flats.
    const Case cases[] = {{'F', 1, 1},  {'C', 1, 0},   {'B', 7, 1},  {'B', 6, 0}, {'B', -1, -1},
                          {'E', -1, 0}, {'F', -7, -1}, {'F', -6, 0}, {'G', 0, 0}, {'C', 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " in " + std::to_string(c.fifths));
        EXPECT_EQ(keyAlterFor(c.letter, c.fifths), c.alter);
    }
}

TEST(ScoreRender, SpellsAgainstTheBarsAccidentals) {
    struct Step {
        const char* name;
        // The fields are the MIDI number, the staff, then the optional letter, alteration and key
        // in fifths. With no letter given, the speller picks one from the number, such as C sharp
        // for 61.
        SpellInput note;
        char letter;
        int alter;
        int octave;
        // Empty means that no sign is drawn, while 0 means that a natural is. The two must not be
        // merged.
        std::optional<int> accidental;
    };
    // One bar, in order: a mock-up's C#, the same again, then C natural; the score's own spellings.
    const std::vector<Step> bar = {
        {"MIDI 61 is C sharp", {61, 0, {}, {}, {}}, 'C', 1, 4, 1},
        {"a second C sharp in the bar is bare", {61, 0, {}, {}, {}}, 'C', 1, 4, {}},
        {"C natural after it gets a natural", {60, 0, {}, {}, {}}, 'C', 0, 4, 0},
        {"another octave keeps its own state", {73, 0, {}, {}, {}}, 'C', 1, 5, 1},
        {"another staff keeps its own state", {61, 1, {}, {}, {}}, 'C', 1, 4, 1},
        {"the score's D flat", {61, 0, 'D', -1, 0}, 'D', -1, 4, -1},
        {"F sharp in G major is bare", {66, 0, 'F', 1, 1}, 'F', 1, 4, {}},
        {"F natural in G major", {65, 0, 'F', 0, 1}, 'F', 0, 4, 0},
        {"B sharp belongs to the octave below", {60, 0, 'B', 1, 0}, 'B', 1, 3, 1},
        {"C flat belongs to the octave above", {59, 0, 'C', -1, 0}, 'C', -1, 4, -1},
        {"double sharp", {67, 0, 'F', 2, 0}, 'F', 2, 4, 2},
    };
    // Shared by the steps below, so their order is part of the test. The second C sharp is bare
    // only because the first has been recorded, and the natural after it is needed for the same
    // reason. Staff and octave are kept apart.
    BarAccidentals shown;
    for (const Step& s : bar) {
        SCOPED_TRACE(s.name);
        const Spelling got = spell(s.note, shown);
        EXPECT_EQ(got.letter, s.letter);
        EXPECT_EQ(got.alter, s.alter);
        EXPECT_EQ(got.octave, s.octave);
        EXPECT_EQ(got.accidental, s.accidental);
    }
    // The treble staff's top line is F5, the bass staff's A3.
    BarAccidentals fresh;
    // Steps count letters, not semitones: seven per octave plus the letter's place counted from C.
    // F5 is 5 * 7 + 3 = 38, and A3 is 3 * 7 + 5 = 26.
    EXPECT_EQ(spell({77, 0, 'F', 0, 0}, fresh).stepsAboveC0, 38);
    EXPECT_EQ(spell({57, 0, {}, {}, {}}, fresh).stepsAboveC0, 26);
    EXPECT_EQ(accidentalGlyph(1), "♯");
    EXPECT_EQ(accidentalGlyph(0), "♮");
    EXPECT_EQ(accidentalGlyph(-2), "𝄫");
}

} // namespace
} // namespace velvane
