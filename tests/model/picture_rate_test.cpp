// What a cue takes from its picture: a fresh cue takes the reel's rate and start; a cue with sync points is
// asked, and changing its rate keeps every sync point on the picture frame it was marked on.
#include "model/picture_rate.h"

#include "timing-core/rates.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(PictureRate, AFreshCueTakesTheReelsRateAndStart) {
    struct Case {
        const char* name;
        PictureFacts facts;
        bool changes;
        RateKey rate;
        Timecode start;
        std::optional<Timecode> reel;
    };
    const Timecode reelStart{0, 59, 58, 0};
    const std::vector<Case> cases{
        {"23.976 with a start", {RateKey::R23_976, reelStart}, true, RateKey::R23_976, reelStart, reelStart},
        {"25 without a start", {RateKey::R25, std::nullopt}, true, RateKey::R25, Timecode{1, 0, 0, 0}, std::nullopt},
        {"a rate no cue counts at",
         {std::nullopt, std::nullopt},
         false,
         RateKey::R24,
         Timecode{1, 0, 0, 0},
         std::nullopt},
        {"the same rate and no start",
         {RateKey::R24, std::nullopt},
         false,
         RateKey::R24,
         Timecode{1, 0, 0, 0},
         std::nullopt},
        // A start label that does not exist at the picture's rate is offered by the strip, never taken.
        {"drop-frame with a dropped label",
         {RateKey::R29_97df, Timecode{1, 1, 0, 0}},
         true,
         RateKey::R29_97df,
         Timecode{1, 0, 0, 0},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Cue> taken = cueTakingPicture(defaultCue(), c.facts);
        ASSERT_EQ(taken.has_value(), c.changes) << c.name;
        const Cue cue = taken ? *taken : defaultCue();
        EXPECT_EQ(cue.rate, c.rate) << c.name;
        EXPECT_EQ(cue.startTC, c.start) << c.name;
        EXPECT_EQ(cue.videoTC, c.reel) << c.name;
    }
    // A start the composer set is kept; the reel's start still becomes the reel timecode.
    Cue set = defaultCue();
    set.startTC = Timecode{1, 0, 10, 0};
    const auto taken = cueTakingPicture(set, {RateKey::R25, reelStart});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->startTC, (Timecode{1, 0, 10, 0}));
    EXPECT_EQ(taken->videoTC, reelStart);
    // A cue with sync points is never changed without asking.
    Cue marked = defaultCue();
    marked.hits.push_back(makeHit("h", Timecode{1, 0, 5, 0}));
    EXPECT_FALSE(cueTakingPicture(marked, {RateKey::R25, reelStart}));
}

TEST(PictureRate, RelabellingKeepsEverySyncPointOnItsPictureFrame) {
    // Marked at 24 against a 23.976 reel starting 01:00:00:00: the labels were counted on the wrong clock,
    // but the seconds from the reel's start are the picture's.
    Cue cue = defaultCue();
    cue.videoTC = Timecode{1, 0, 0, 0};
    cue.hits.push_back(makeHit("a", Timecode{1, 2, 37, 0}, "2:37"));
    cue.hits.push_back(makeHit("b", Timecode{1, 0, 0, 12}, "half a second"));
    cue.endTC = Timecode{1, 3, 0, 0};
    for (RateKey to : {RateKey::R23_976, RateKey::R25, RateKey::R29_97df, RateKey::R30}) {
        const Cue moved = relabelAtRate(cue, to);
        EXPECT_EQ(moved.rate, to);
        EXPECT_EQ(moved.startTC, cue.startTC) << "the reel's first frame keeps its label";
        for (std::size_t i = 0; i < cue.hits.size(); ++i) {
            const double before =
                tcToSeconds(cue.hits[i].tc, RateKey::R24) - tcToSeconds(Timecode{1, 0, 0, 0}, RateKey::R24);
            const double after = tcToSeconds(moved.hits[i].tc, to) - tcToSeconds(Timecode{1, 0, 0, 0}, to);
            EXPECT_NEAR(after, before, 0.5 / rateInfo(to).fps) << rateKeyText(to) << " " << cue.hits[i].label;
            EXPECT_TRUE(validateTimecode(moved.hits[i].tc, to).ok);
        }
        ASSERT_TRUE(moved.endTC);
    }
    // 2:37 of a 23.976 reel is frame 3764; at 24 the label 01:02:37:00 named frame 3768, four frames late.
    EXPECT_EQ(relabelAtRate(cue, RateKey::R23_976).hits[0].tc, (Timecode{1, 2, 36, 20}));

    const auto q = pictureRateQuestion(cue, {RateKey::R23_976, std::nullopt});
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text, "This picture runs at 23.976 fps, and this cue counts 24 fps: its timecodes drift from the "
                       "picture's. Change the cue to 23.976 fps? Every sync point stays on the picture frame it was "
                       "marked on.");
    EXPECT_EQ(q->options, (std::vector<std::string>{"Change to 23.976 fps", "Keep 24 fps"}));
    EXPECT_FALSE(pictureRateQuestion(cue, {RateKey::R24, std::nullopt}));
    EXPECT_FALSE(pictureRateQuestion(defaultCue(), {RateKey::R25, std::nullopt})) << "no sync points: nothing to ask";
}

} // namespace
} // namespace velvane
