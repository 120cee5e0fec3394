// Cut picking over made-up statistics: what a cut, a flash, a dissolve, a fade and a camera move look like to
// the scorer, without decoding anything.
#include "media/cut_scoring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velvane {
namespace {

// The width holds eight stripes of 8 pixels, and the height keeps the ramp within a byte: its last
// row is 20 + 6 * 35 = 230.
constexpr int W = 64;
constexpr int H = 36;

// A picture of horizontal bands whose tones come from `tone(x, y)` (0 ... 255), as packed RGB grey.
template <typename F> std::vector<std::uint8_t> picture(F tone) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * W + x) * 3 + c] = tone(x, y);
    return rgb;
}

// The last argument is the bytes per row; the pictures are packed, so it is three per pixel with
// no padding.
LumaStats stats(const std::vector<std::uint8_t>& rgb) { return lumaStatsFromRgb(rgb, W, H, W * 3); }

// Tones of 40 and 220 in columns 8 pixels wide. The gain dims both alike: 0.5 gives 20 and 110,
// 0.08 gives 3 and 17. A gain much above 1 would no longer fit a byte.
std::uint8_t stripes(int x, int, double gain) { return static_cast<std::uint8_t>(gain * ((x / 8) % 2 ? 220 : 40)); }
std::uint8_t ramp(int, int y, double gain) { return static_cast<std::uint8_t>(gain * (20 + 6 * y)); }

TEST(FrameChange, AFadeChangesNothingButACutChangesMuch) {
    const LumaStats full = stats(picture([](int x, int y) { return stripes(x, y, 1.0); }));
    const LumaStats dimmed = stats(picture([](int x, int y) { return stripes(x, y, 0.5); }));
    const LumaStats other = stats(picture([](int x, int y) { return ramp(x, y, 1.0); }));
    const LumaStats black = stats(picture([](int, int) { return std::uint8_t{0}; }));
    const LumaStats nearlyBlack = stats(picture([](int x, int y) { return stripes(x, y, 0.08); }));
    // Halving the brightness alters every pixel but not the pattern, and must count as almost no
    // change.
    EXPECT_LT(frameChange(full, dimmed), 0.05);
    EXPECT_GT(frameChange(full, other), 0.5);
    EXPECT_GT(frameChange(black, full), 0.5);        // a cut from black
    EXPECT_LT(frameChange(black, nearlyBlack), 0.2); // the first frame of a fade from black
    EXPECT_DOUBLE_EQ(frameChange(other, other), 0.0);
}

TEST(FrameChange, ACameraMoveKeepsTheHistogram) {
    const LumaStats here = stats(picture([](int x, int y) { return stripes(x, y, 1.0); }));
    // Half a stripe of movement changes half the pixels, yet 32 of the 64 columns are still
    // bright, so the histogram is the same.
    const LumaStats moved = stats(picture([](int x, int y) { return stripes(x + 4, y, 1.0); }));
    EXPECT_LT(frameChange(here, moved), 0.1);
}

// A still stretch to set other shapes into. The four numbers are the changes from one, two and
// three frames back, then from GRADUAL_LOOKBACK_FRAMES back.
std::vector<FrameChange> quiet(int frames) {
    return std::vector<FrameChange>(frames, FrameChange{0.02, 0.03, 0.04, 0.1});
}

// The changes of a picture whose frame i shows shot ids[i]: within a shot a slow drift, between shots 0.7.
std::vector<FrameChange> shots(const std::vector<int>& ids) {
    // Compares the shots at both ends and ignores what lies between, so a return to the same shot
    // after a flash reads as small. `a` must not exceed `b`, as the subtraction is unsigned.
    auto change = [&](std::size_t a, std::size_t b) {
        return ids[a] == ids[b] ? 0.02 * static_cast<double>(b - a) : 0.7;
    };
    std::vector<FrameChange> out(ids.size());
    // Where there is no frame so far back, the change is given as 1.0, so the missing history does
    // not speak against a cut. The cut at the second frame depends on it: frame 1 gets 0.7, 1.0,
    // 1.0, 1.0.
    for (std::size_t i = 1; i < ids.size(); ++i)
        out[i] = {change(i - 1, i), i >= 2 ? change(i - 2, i) : 1.0, i >= 3 ? change(i - 3, i) : 1.0,
                  i >= GRADUAL_LOOKBACK_FRAMES ? change(i - GRADUAL_LOOKBACK_FRAMES, i) : 1.0};
    return out;
}

// Writes out each id for its length: {0, 20}, {1, 20} puts the first 1 at index 20, which is the
// frame the cut is expected at.
std::vector<int> runs(std::initializer_list<std::pair<int, int>> idAndLength) {
    std::vector<int> ids;
    for (const auto& [id, length] : idAndLength) ids.insert(ids.end(), static_cast<std::size_t>(length), id);
    return ids;
}

TEST(PickCuts, TheShapesOfChange) {
    struct Case {
        const char* name;
        std::vector<FrameChange> changes;
        std::vector<std::int64_t> cuts;
    };
    // A flash differs from a cut in what follows. After one odd frame at 20, frame 21 is only 0.04
    // from frame 19, whereas after a real cut that change would stay at 0.7.
    std::vector<Case> cases{
        {"one cut", shots(runs({{0, 20}, {1, 20}})), {20}},
        {"a one-frame flash", shots(runs({{0, 20}, {9, 1}, {0, 19}})), {}},
        {"a two-frame flash", shots(runs({{0, 20}, {9, 2}, {0, 18}})), {}},
        {"two cuts four frames apart", shots(runs({{0, 10}, {1, 4}, {2, 26}})), {10, 14}},
        {"a cut at the second frame", shots(runs({{0, 1}, {1, 3}})), {1}},
    };
    {
        auto c = quiet(40);
        // Twelve equal steps: the change grows with the distance looked back, 0.12, 0.24, 0.36,
        // where a cut would show about the same value at each.
        for (int i = 15; i < 27; ++i) c[static_cast<std::size_t>(i)] = {0.12, 0.24, 0.36, 0.8};
        cases.push_back({"a dissolve", c, {}});
    }
    {
        auto c = quiet(40);
        for (int i = 15; i < 27; ++i) c[static_cast<std::size_t>(i)] = {0.1, 0.2, 0.3, 0.7};
        c[26] = {0.0, 0.1, 0.2, 0.6};   // a repeated frame, as a rate conversion leaves
        c[27] = {0.35, 0.35, 0.4, 0.6}; // its last step, larger, into a low-contrast picture
        cases.push_back({"the end of a dissolve", c, {}});
    }
    {
        std::vector<FrameChange> c(40, FrameChange{0.3, 0.45, 0.55, 0.8}); // a fast pan: large changes every frame
        // Slightly above its neighbours, 0.36 against 0.3, which is not enough to stand out from
        // steady motion.
        c[25] = {0.36, 0.5, 0.6, 0.8};
        cases.push_back({"a pan", c, {}});
    }
    {
        std::vector<FrameChange> c(40, FrameChange{0.15, 0.2, 0.25, 0.5});
        // The change shows from two back at frame 26 and from three back at frame 27, because
        // those comparisons still reach across the cut. It must be reported once, at 25.
        c[25] = {0.8, 0.8, 0.8, 0.85};
        c[26] = {0.15, 0.8, 0.8, 0.85};
        c[27] = {0.15, 0.2, 0.8, 0.85};
        cases.push_back({"a cut within a pan", c, {25}});
    }
    {
        auto c = quiet(40);
        // It has the lasting shape of a cut and stands far above the quiet frames, so only its
        // small size can rule it out.
        c[20] = {0.25, 0.25, 0.25, 0.25};
        c[21] = {0.02, 0.25, 0.25, 0.25};
        c[22] = {0.02, 0.03, 0.25, 0.25};
        cases.push_back({"a change below the minimum", c, {}});
    }
    cases.push_back({"nothing", {}, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> frames;
        for (const CutCandidate& cut : pickCuts(c.changes)) {
            frames.push_back(cut.frame);
            EXPECT_GT(cut.confidence, 0.0);
            EXPECT_LE(cut.confidence, 1.0);
        }
        EXPECT_EQ(frames, c.cuts);
    }
}

TEST(FrameChangeTracker, LooksOneTwoAndThreeFramesBack) {
    const LumaStats a = stats(picture([](int x, int y) { return stripes(x, y, 1.0); }));
    const LumaStats b = stats(picture([](int x, int y) { return ramp(x, y, 1.0); }));
    FrameChangeTracker tracker;
    (void)tracker.push(a);
    (void)tracker.push(a);
    (void)tracker.push(b); // a flash
    // The fourth picture is compared with b one back and with a two and three back. The statistics
    // are identical there, so the change is exactly zero.
    const FrameChange back = tracker.push(a);
    EXPECT_GT(back.fromPrevious, 0.5);
    EXPECT_DOUBLE_EQ(back.fromTwoBack, 0.0);
    EXPECT_DOUBLE_EQ(back.fromThreeBack, 0.0);
}

} // namespace
} // namespace velvane
