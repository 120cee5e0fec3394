/*
 * Checks the list of edits still to be written into a score, found by comparing a cue with the
 * structure it was last synced with. syncedCue() fills the synced side, then a test changes the
 * cue's own meters, tempos or holds and reads the text, copy text and apply payload of the
 * resulting items. The last test covers a separate search, which finds runs of stepped tempo
 * events.
 */
#include "formats/write_in.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TempoEvent at(double bar, double tempo, bool ramp = false) {
    TempoEvent e;
    e.startBar = bar;
    e.tempo = tempo;
    e.ramp = ramp;
    return e;
}

// Fills the synced side only; the cue's own meters and tempos stay at defaultCue()'s values. Tests
// that change just meters or holds rely on the default tempo matching at(1, 120), or an extra
// tempo item would break their counts. writtenUnit is the note value the written tempos count, 4
// for quarters and 8 for eighths.
Cue syncedCue(std::vector<TempoEvent> written, int writtenUnit = 4) {
    Cue cue = defaultCue();
    SyncedStructure s;
    s.timeSignatures = {{1, 4, 4}};
    s.tempoEvents = std::move(written);
    s.beatUnit = writtenUnit;
    cue.lastSynced = s;
    return cue;
}

std::vector<std::string> texts(const std::vector<WriteInItem>& items) {
    std::vector<std::string> out;
    for (const WriteInItem& i : items) out.push_back(i.text);
    return out;
}

TEST(WriteIn, NeverSyncedIsEmpty) {
    Cue cue = defaultCue();
    cue.tempo.events = {at(1, 100), at(5, 90), at(9, 140, true), at(12, 80)};
    EXPECT_TRUE(computeWriteIn(cue).empty());
}

TEST(WriteIn, MeterChangeAndComposerBars) {
    Cue cue = syncedCue({at(1, 120)});
    cue.timeSignatures = {{1, 4, 4}, {17, 3, 4}};
    auto items = computeWriteIn(cue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "bar 17: set meter 3/4");
    EXPECT_EQ(items[0].copyText, "3/4");
    EXPECT_EQ(items[0].bar, 17);
    EXPECT_EQ(items[0].apply, std::optional<WriteInPayload>(MeterEdit{17, 3, 4}));

    // Texts count bars from videoStartBar: cue bar 5 with the start at 3 reads as 5 - 3 + 1 = bar
    // 3.
    cue.timeSignatures = {{1, 4, 4}, {5, 3, 4}};
    cue.videoStartBar = 3;
    items = computeWriteIn(cue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "bar 3: set meter 3/4");

    // A meter the score has and the cue dropped.
    Cue dropped = syncedCue({at(1, 120)});
    dropped.lastSynced->timeSignatures = {{1, 4, 4}, {9, 5, 4}};
    items = computeWriteIn(dropped);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "bar 9: remove the 5/4 change");
    EXPECT_EQ(items[0].copyText, "");
    EXPECT_FALSE(items[0].apply);

    // A meter restated where it does not change (an applied stretch keeps one) asks nothing, either side.
    Cue restated = syncedCue({at(1, 120)});
    restated.timeSignatures = {{1, 4, 4}, {5, 4, 4}, {9, 3, 4}, {13, 3, 4}};
    restated.lastSynced->timeSignatures = {{1, 4, 4}, {9, 3, 4}, {11, 3, 4}};
    // gtest evaluates the streamed part only on failure, when the list is not empty, so front()
    // has an element.
    EXPECT_TRUE(computeWriteIn(restated).empty()) << texts(computeWriteIn(restated)).front();
}

TEST(WriteIn, TempoMatchingSetAndATempo) {
    struct Case {
        const char* name;
        Cue cue;
        std::vector<std::string> expected;
    };
    // 240 eighths a minute are 240 × 4 / 8 = 120 quarters, so the two sides agree although number
    // and unit differ.
    Cue eighths = syncedCue({at(1, 240)}, 8);
    eighths.tempo.events = {at(1, 120)};
    Cue close = syncedCue({at(1, 100.04)});
    close.tempo.events = {at(1, 100)};
    Cue far = syncedCue({at(1, 100.06)});
    far.tempo.events = {at(1, 100)};
    Cue back = syncedCue({at(1, 120)});
    back.tempo.events = {at(1, 120), at(9, 90), at(13, 120)};
    Cue removed = syncedCue({at(1, 120), at(5, 96)});
    removed.tempo.events = {at(1, 120)};
    // 312 eighths a minute in 6/8 are felt as 312 / 3 = 104 dotted quarters. The meter item comes
    // before the tempo item of the same bar.
    Cue compound = syncedCue({at(1, 120)});
    compound.timeSignatures = {{1, 6, 8}};
    compound.beatUnit = 8;
    compound.tempo.events = {at(1, 312)};
    const Case cases[] = {
        {"synced eighths match quarters", eighths, {}},
        {"within 0.05", close, {}},
        {"beyond 0.05", far, {"bar 1: set ♩=100"}},
        {"a tempo", back, {"bar 9: set ♩=90", "bar 13: a tempo (♩=120)"}},
        {"removed marking", removed, {"bar 5: remove the ♩=96 marking"}},
        {"felt compound", compound, {"bar 1: set meter 6/8", "bar 1: set ♩.=104"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(computeWriteIn(c.cue)), c.expected);
    }
    const auto items = computeWriteIn(back);
    EXPECT_EQ(items[1].copyText, "a tempo");
    EXPECT_EQ(items[0].copyText, "♩ = 90");
    EXPECT_EQ(items[0].key, "tempo:9");
}

TEST(WriteIn, RampsNeverClear) {
    // The synced tempos already equal both ends of the ramp, yet the item stays. Its text rounds
    // 158.95 to 159, while the payload keeps the exact value.
    Cue cue = syncedCue({at(1, 88), at(17, 158.95)});
    cue.tempo.events = {at(1, 88, true), at(17, 158.95)};
    const auto items = computeWriteIn(cue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "bars 1–17: accel. ♩=88→159 (start ♩=88 at bar 1, mark accel.)");
    EXPECT_EQ(items[0].copyText, "accel. ♩=88→159");
    EXPECT_EQ(items[0].apply, std::optional<WriteInPayload>(RampEdit{1, 17, 88, 158.95, 4}));
}

TEST(WriteIn, HoldsUntilTheScoreShowsThem) {
    Cue cue = syncedCue({at(1, 120)});
    cue.holds = {Hold{12, 3, 1.5, HoldKind::Fermata}, Hold{12, 4, 0.5, HoldKind::Caesura}};
    auto items = computeWriteIn(cue);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "bar 12, beat 3: fermata 𝄐 (hold ≈1.5s)");
    EXPECT_EQ(items[0].copyText, "𝄐");
    EXPECT_EQ(items[1].text, "just before bar 12, beat 4: caesura \u200B//\u200B (≈0.5s of silence, then in fresh)");
    // The braces make a list holding bar 12, not twelve entries. It clears the fermata but not the
    // caesura in the same bar.
    cue.lastSynced->fermataBars = std::vector<int>{12};
    items = computeWriteIn(cue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].copyText, "//");
}

TEST(Stairsteps, RunsTable) {
    struct Case {
        const char* name;
        std::vector<TempoEvent> events;
        std::vector<RampCandidate> expected;
    };
    // A candidate holds its first and last bar, first and last tempo, and number of events. Three
    // events make a run, two do not. After a change of direction the falling run starts at bar 3,
    // so bar 2's 104 stays with the rising pair. A ramp event joins no run, which leaves only
    // pairs around it.
    const Case cases[] = {
        {"steady accel.", {at(1, 100), at(3, 104), at(5, 108), at(7, 112)}, {{1, 7, 100, 112, 4}}},
        {"gap ends the run", {at(1, 100), at(3, 104), at(5, 108), at(12, 112)}, {{1, 5, 100, 108, 3}}},
        {"step of 20", {at(1, 100), at(2, 104), at(3, 124), at(4, 128)}, {}},
        {"change of direction", {at(1, 100), at(2, 104), at(3, 100), at(4, 96), at(5, 92)}, {{3, 5, 100, 92, 3}}},
        {"equal tempos", {at(1, 100), at(2, 100), at(3, 104)}, {}},
        {"ramp ends a run", {at(1, 100), at(2, 104), at(3, 108, true), at(4, 112), at(5, 116)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cue cue = defaultCue();
        cue.tempo.events = c.events;
        EXPECT_EQ(detectStairsteps(cue), c.expected);
    }
}

} // namespace
} // namespace velvane
