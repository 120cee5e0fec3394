/*
 * Checks the ranked lists that fit meters, tempos and bar counts to timed hits. suggestSegment
 * fits one span from an anchor to a single target time, while suggestRegion fits several hits from
 * one anchor, some of them optionally pinned to a bar. Both start from a cue, whose meter, beat
 * unit and tempo steer the ranking, so tests that vary the meter change a copy of the default cue.
 * Expected labels pin order and wording together, and the last test holds the pruned region search
 * to the exhaustive one.
 */
#include "timing-core/suggest.h"

#include "timing-core/region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velvane {
namespace {

TEST(SuggestSegment, WorkedExample) {
    const Cue cue = defaultCue(); // 4/4, 24 fps, tolerance 2, 120
    const auto list = suggestSegment(cue, {1, 0, 7.3});
    ASSERT_EQ(list.size(), 24u);
    // Six bars of 4/4 are 24 beats, and 24 x 60 / 7.3 = 197.26, offered as 197. At 197 they last
    // 7.310 s, about a quarter of a frame off at 24 fps, hence 0f. Starting at bar 1, six bars end
    // on the downbeat of bar 7.
    EXPECT_EQ(list[0].label, "4/4 · ♩=197 · 6 bars → 7:1 (0f)");
    EXPECT_NEAR(list[0].score, 1.69, 0.005);
    EXPECT_EQ(list[1].label, "9/8 · ♪=222 · 3 bars → 4:1 (0f)");
    EXPECT_EQ(list[2].label, "2/4 · ♩=115 · 7 bars → 8:1 (0f)");
    // The leading option of every one of the 14 meters comes before any second option of a meter.
    std::set<std::pair<int, int>> meters;
    for (std::size_t i = 0; i < 14; ++i) meters.insert({list[i].numerator, list[i].denominator});
    EXPECT_EQ(meters.size(), 14u);
    EXPECT_EQ(list[14].label, "4/4 · ♩=164 · 5 bars → 6:1 (0f)");
    EXPECT_EQ(list[15].label, "4/4 · ♩=132 · 4 bars → 5:1 (+1f)");
    // Sixteen beats at 132 last 7.2727 s, so the hit falls 0.0273 s after the downbeat: 0.0273 x
    // 24 = 0.655 frames, positive for late and shown rounded as +1f.
    EXPECT_NEAR(list[15].exactFramesOff, 0.655, 1e-3);
    for (const Suggestion& s : list) EXPECT_EQ(s.kind, SuggestionKind::Constant); // ramps score ~50
    // Ramps exist further down: they land exactly and continue from 120.
    const auto deep = suggestSegment(cue, {1, 0, 7.3}, SuggestOptions{40, 208, 24, true, 500, 128});
    const auto ramp =
        std::find_if(deep.begin(), deep.end(), [](const Suggestion& s) { return s.kind == SuggestionKind::Ramp; });
    ASSERT_NE(ramp, deep.end());
    EXPECT_EQ(ramp->exactFramesOff, 0);
    EXPECT_EQ(ramp->tempo, 120);
    ASSERT_TRUE(ramp->endTempo);
    EXPECT_EQ(ramp->numerator, 4);
    EXPECT_NEAR(ramp->score, 50, 3);
    EXPECT_NE(ramp->label.find(" · accel. ♩=120→"), std::string::npos);
}

TEST(SuggestSegment, EdgesAndOptions) {
    const Cue cue = defaultCue();
    EXPECT_TRUE(suggestSegment(cue, {1, 5, 5}).empty());
    EXPECT_TRUE(suggestSegment(cue, {1, 5, 4}).empty());
    // Every meter and bar count would need a tempo outside 40..208: nothing.
    EXPECT_TRUE(suggestSegment(cue, {1, 0, 0.05}).empty());
    // Exactly whole: one constant candidate per meter and bar count (2 s, 4/4 at 120 over one bar).
    const auto whole = suggestSegment(cue, {1, 0, 2.0}, SuggestOptions{40, 208, 24, true, 500, 128});
    // A tempo that is already whole must not be listed twice, once for each rounding direction; a
    // repeat would make this count 2.
    int oneBar44 = 0;
    for (const Suggestion& s : whole)
        if (s.numerator == 4 && s.denominator == 4 && s.bars == 1 && s.kind == SuggestionKind::Constant) ++oneBar44;
    EXPECT_EQ(oneBar44, 1);
    // No odd meters unless in force.
    for (const Suggestion& s : suggestSegment(cue, {1, 0, 7.3}, SuggestOptions{40, 208, 24, false, 500, 128}))
        EXPECT_FALSE((s.numerator == 5 || s.numerator == 7)) << s.label;
    Cue seven = cue;
    // Putting 7/8 in force admits that meter although odd meters are switched off in the options,
    // while 5 stays excluded. Ramps are held to the cue's own meter and land on the frame.
    seven.timeSignatures = {{1, 7, 8}};
    seven.beatUnit = 8;
    bool sawSeven = false;
    for (const Suggestion& s : suggestSegment(seven, {1, 0, 7.3}, SuggestOptions{40, 208, 24, false, 500, 128})) {
        sawSeven = sawSeven || (s.numerator == 7 && s.denominator == 8);
        EXPECT_FALSE(s.numerator == 5) << s.label;
        if (s.kind == SuggestionKind::Ramp) {
            EXPECT_EQ(s.numerator, 7);
            EXPECT_EQ(s.denominator, 8);
            EXPECT_EQ(s.framesOff, 0);
        }
    }
    // An empty list would pass the loop above without checking anything; this makes sure 7/8 was
    // really offered.
    EXPECT_TRUE(sawSeven);
}

TEST(SuggestSegment, TempoText) {
    EXPECT_EQ(fmtT(197), "197");
    // A tempo that is not whole keeps one decimal even when it rounds to .0, so 87.96 reads
    // differently from a true 88. A difference as small as 1e-10 counts as whole.
    EXPECT_EQ(fmtT(87.96), "88.0");
    EXPECT_EQ(fmtT(96.5), "96.5");
    EXPECT_EQ(fmtT(120 + 1e-10), "120");
}

// Without pins the list stays empty; otherwise each entry belongs to the hit at the same index,
// and nullopt leaves that hit free.
RegionTarget region(int fromBar, double fromSec, std::vector<double> hits, std::vector<std::optional<int>> pins = {}) {
    return RegionTarget{fromBar, fromSec, std::move(hits), std::move(pins)};
}

TEST(SuggestRegion, WorkedExample) {
    const Cue cue = defaultCue();
    // The hits are given out of order and come back sorted by time. From bar 5 at 8 s, a 4/4 bar
    // at 120 lasts 2 s, so 10, 12 and 16 s fall on bars 6, 7 and 9. The other expected labels also
    // make 2 s bars, for example 3 x 60 / 90.
    const auto fits = suggestRegion(cue, region(5, 8.0, {16.0, 10.0, 12.0}));
    ASSERT_GE(fits.size(), 6u);
    EXPECT_EQ(fits[0].label, "4/4 · ♩=120");
    ASSERT_EQ(fits[0].perHit.size(), 3u);
    EXPECT_EQ(fits[0].perHit[0].bar, 6);
    EXPECT_EQ(fits[0].perHit[1].bar, 7);
    EXPECT_EQ(fits[0].perHit[2].bar, 9);
    EXPECT_EQ(fits[0].worstFramesOff, 0);
    EXPECT_TRUE(fits[0].allWithinTolerance);
    EXPECT_EQ(fits[1].label, "3/4 · ♩=90");
    EXPECT_EQ(fits[2].label, "2/4 · ♩=60");
    EXPECT_EQ(fits[3].label, "2/2 · 𝅗𝅥=60");
    // The other common meters, each exact, then 5/4 and 5/8 at 150.
    std::size_t i = 4;
    while (i < fits.size() && fits[i].numerator != 5) {
        EXPECT_EQ(fits[i].worstFramesOff, 0) << fits[i].label;
        ++i;
    }
    ASSERT_LT(i + 1, fits.size());
    EXPECT_EQ(fits[i].label, "5/4 · ♩=150");
    EXPECT_EQ(fits[i + 1].label, "5/8 · ♪=150");
}

TEST(SuggestRegion, TheTempoAComposerWouldWriteComesBeforeItsHalf) {
    // Two hits six bars of 4/4 at ♩=88 apart: ♩=44 and 𝅗𝅥=22 land them as exactly, but nobody writes them.
    const Cue cue = defaultCue();
    const double apart = 6 * 4 * 60.0 / 88;
    const auto fits = suggestRegion(cue, region(1, 0.0, {apart / 2, apart}));
    ASSERT_FALSE(fits.empty());
    EXPECT_EQ(fits[0].label, "4/4 · ♩=88");
    EXPECT_TRUE(fits[0].allWithinTolerance);
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (fits[i].label == "4/4 · ♩=44") {
            EXPECT_GT(i, 0u);
        }
    }
}

TEST(SuggestRegion, RejectionsPinsAndRamps) {
    const Cue cue = defaultCue();
    EXPECT_TRUE(suggestRegion(cue, region(1, 0, {})).empty());
    EXPECT_TRUE(suggestRegion(cue, region(1, 5, {5.0})).empty());
    // Never two hits on one downbeat.
    for (const auto& f :
         suggestRegion(cue, region(1, 0, {4.0, 4.3, 9.0}), SuggestOptions{40, 208, 24, true, 500, 128})) {
        // insert reports false for a bar already in the set, which is how two hits on one downbeat
        // would show.
        std::set<int> bars;
        for (const auto& h : f.perHit) EXPECT_TRUE(bars.insert(h.bar).second) << f.label;
    }
    // A pin holds in every offered fit.
    for (const auto& f : suggestRegion(cue, region(5, 8.0, {10.0, 12.0, 16.0}, {std::nullopt, std::nullopt, 9}),
                                       SuggestOptions{40, 208, 24, true, 500, 128}))
        EXPECT_EQ(f.perHit[2].bar, 9) << f.label;
    // One hit, or a first hit within 0.3 s of the anchor: no ramps.
    for (const auto& t : {region(1, 0, {7.3}), region(1, 0, {0.2, 9.1})})
        for (const auto& f : suggestRegion(cue, t, SuggestOptions{40, 208, 24, true, 500, 128}))
            EXPECT_FALSE(f.endTempo) << f.label;
    // Ramps: half-BPM tempos at least 2 apart and within a 2.2 ratio; one entry per meter and half-BPM start.
    const auto fits = suggestRegion(cue, region(1, 0, {3.1, 9.7, 13.3}), SuggestOptions{40, 208, 24, true, 500, 128});
    int ramps = 0;
    std::set<std::tuple<int, int, double>> keys;
    for (const auto& f : fits) {
        // Constant fits and ramps share this key set, so a ramp may not start on the half-BPM
        // tempo of a constant fit in the same meter either.
        EXPECT_TRUE(keys.insert({f.numerator, f.denominator, roundToHalf(f.tempo)}).second) << f.label;
        if (!f.endTempo) continue;
        ++ramps;
        EXPECT_EQ(f.tempo * 2, std::round(f.tempo * 2));
        EXPECT_EQ(*f.endTempo * 2, std::round(*f.endTempo * 2));
        EXPECT_GE(std::abs(*f.endTempo - f.tempo), 2);
        // A ramp from 60 may therefore climb to 132 at most, and one from 132 may fall no lower
        // than 60.
        EXPECT_LE(std::max(f.tempo, *f.endTempo), 2.2 * std::min(f.tempo, *f.endTempo));
    }
    EXPECT_GT(ramps, 0);
}

TEST(SuggestRegion, PrunedSearchEqualsTheExhaustiveOne) {
    struct Case {
        const char* name;
        RegionTarget target;
        int meterNum, meterDen, beatUnit;
    };
    const std::vector<Case> cases{
        {"accelerando through three hits", region(1, 0, {3.1, 9.7, 13.3}), 4, 4, 4},
        {"first hit mid-span", region(2, 2.0, {62.0, 122.0}), 4, 4, 4},
        {"first hit early in a long span", region(1, 0, {1.7, 300.0}), 4, 4, 4},
        {"twelve hits over a minute",
         region(3, 4.0, {5.1, 9.3, 13.0, 17.9, 22.4, 27.2, 31.0, 36.6, 41.9, 47.3, 52.5, 64.0}), 4, 4, 4},
        {"ritardando with a pin", region(1, 0, {6.0, 9.0, 14.0}, {std::nullopt, 5, std::nullopt}), 3, 4, 4},
        {"compound meter in eighths", region(1, 0, {2.2, 7.9, 11.0}), 6, 8, 8},
        {"odd meter, half-note unit", region(4, 5.5, {8.0, 15.25, 21.0, 26.0}), 5, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cue cue = defaultCue();
        cue.timeSignatures = {{1, static_cast<double>(c.meterNum), static_cast<double>(c.meterDen)}};
        cue.beatUnit = c.beatUnit;
        SuggestOptions all = regionDefaults();
        // The limit is raised far above the default so that cutting the list cannot hide a
        // candidate that only one of the searches found.
        all.limit = 100000;
        const auto pruned = suggestRegion(cue, c.target, all, RegionSearch::Pruned);
        const auto full = suggestRegion(cue, c.target, all, RegionSearch::Exhaustive);
        ASSERT_EQ(pruned.size(), full.size());
        for (std::size_t i = 0; i < full.size(); ++i) {
            ASSERT_EQ(pruned[i].label, full[i].label) << i;
            // Scores and tempos are compared for exact equality, not nearness, so pruning may skip
            // work but may not change how a kept candidate is computed or ordered.
            ASSERT_EQ(pruned[i].score, full[i].score) << i;
            ASSERT_EQ(pruned[i].tempo, full[i].tempo) << i;
            ASSERT_EQ(pruned[i].endTempo, full[i].endTempo) << i;
            ASSERT_EQ(pruned[i].totalFramesOff, full[i].totalFramesOff) << i;
        }
    }
}

} // namespace
} // namespace velvane
