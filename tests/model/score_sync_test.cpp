#include "model/score_sync.h"

#include "fakes.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using testing::StoreFixture;

// A score of one 4/4 meter and one tempo.
ImportedStructure scoreAt(double tempo) {
    ImportedStructure s;
    s.timeSignatures = {{1, 4, 4}};
    s.tempoEvents = {TempoEvent{1, std::nullopt, tempo, false, {}}};
    s.beatUnit = 4;
    s.measureCount = 8;
    return s;
}

TEST(ScoreSync, OnlyHitsWhoseLandingReadsDifferentlyHaveMoved) {
    // At 120 a bar lasts 2 s. "door" sits one frame after bar 2's downbeat: spot-on (within two frames).
    // "glass" sits five frames after bar 3's downbeat: 5 frames late.
    StoreFixture f;
    f.store.addHit(Timecode{1, 0, 2, 1}, "door");
    f.store.addHit(Timecode{1, 0, 4, 5}, "glass");
    struct Case {
        const char* name;
        double tempo;
        std::vector<std::string> moves;
        const char* notice;
    };
    // 4 beats in 2 s + 1 frame (24 fps) puts bar 2's downbeat on "door": it rounds to 0, still spot-on.
    const double doorOnTheBeat = 240 / (2 + 1.0 / 24);
    const Case cases[] = {
        {"rounding within tolerance",
         doorOnTheBeat,
         {"glass: 5 frames late \u2192 3 frames late"},
         "Read cue.musicxml: 8 bars \u00b7 sync points re-checked \u00b7 moved: glass: 5 frames late \u2192 3 frames "
         "late"},
        {"back to 120",
         120,
         {"glass: 3 frames late \u2192 5 frames late"},
         "Read cue.musicxml: 8 bars \u00b7 sync points re-checked \u00b7 moved: glass: 3 frames late \u2192 5 frames "
         "late"},
        {"the same again", 120, {}, "Read cue.musicxml: 8 bars \u00b7 sync points re-checked \u00b7 nothing moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreSyncResult r = takeScoreIn(f.store, "cue.musicxml", scoreAt(c.tempo), std::nullopt);
        EXPECT_EQ(r.moves, c.moves);
        EXPECT_EQ(r.notice, c.notice);
    }
}

} // namespace
} // namespace velvane
