/*
 * Checks that decoding, caching, playback, filmstrips and still images deliver exactly the frame
 * asked for. The test videos carry their frame number in the picture, and shown() reads it back,
 * so a result one frame off fails. The cache and the player work ahead on their own thread, so
 * those tests wait with eventually() before they look at what should be ready. The player takes
 * its time from a variable that the test moves by hand, which keeps the results independent of
 * real time.
 */
#include "frame_coded_fixtures.h"
#include "media/frame_cache.h"
#include "media/picture_encode.h"
#include "media/picture_filmstrip.h"
#include "media/picture_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velvane {
namespace {

// Two seconds at 30000/1001 frames a second make 60 frames, 0 to 59, with keyframes at 0, 24 and
// 48. The frame numbers in the tests below depend on this.
const test::FrameCodedSpec kGop24 = {"h264-2997-gop24-2s.mp4", "30000/1001", "2",
                                     "-c:v libx264 -preset veryfast -crf 20 -g 24 -bf 3 -pix_fmt yuv420p -c:a aac"};

// Gives null when the file cannot be opened, so callers assert the result before using it.
std::unique_ptr<PictureDecoder> openOk(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    if (!std::holds_alternative<std::unique_ptr<PictureDecoder>>(opened)) return nullptr;
    return std::move(std::get<std::unique_ptr<PictureDecoder>>(opened));
}

// Waits for the decode thread; the bound only keeps a broken build from hanging, it asserts nothing about
// speed.
template <class Pred> bool eventually(Pred pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

// A missing frame gives -2, which matches no frame number, so the comparison fails cleanly instead
// of reading through null.
std::int64_t shown(const RgbFramePtr& frame) { return frame ? test::readFrameIndex(*frame) : -2; }

TEST(FrameCache, StepsBothWaysReturnExactFramesAndReuseWhatTheCacheHolds) {
    auto decoder = openOk(test::frameCodedVideo(kGop24));
    ASSERT_TRUE(decoder);
    FrameCache cache(std::move(decoder), {.aheadFrames = 6, .behindFrames = 6});
    EXPECT_EQ(shown(cache.frameAt(50)), 50);
    // The seek decoded from the keyframe at 48: what it passed is kept behind the playhead.
    EXPECT_TRUE(cache.cachedFrame(49) || cache.cachedFrame(48));
    // Stepping below 48 leaves the stretch that the first seek decoded: frame 47 depends on the
    // keyframe at 24.
    for (std::int64_t i = 49; i >= 40; --i) EXPECT_EQ(shown(cache.frameAt(i)), i);
    ASSERT_TRUE(eventually([&] { return cache.hasFramesAhead(40, 6); }));
    for (std::int64_t i = 41; i <= 46; ++i) {
        SCOPED_TRACE(i);
        RgbFramePtr ready = cache.cachedFrame(i);
        ASSERT_TRUE(ready) << "decoded ahead of the playhead";
        EXPECT_EQ(shown(ready), i);
    }
    // Six behind, the playhead itself and six ahead make 13 at most.
    EXPECT_LE(cache.cachedCount(), 13u);
    // The last and then the first frame of the video, both far from where the playhead was.
    EXPECT_EQ(shown(cache.frameAt(59)), 59);
    EXPECT_EQ(shown(cache.frameAt(0)), 0);
}

TEST(PicturePlayer, FollowsTheCallersClockAndSeeksExactly) {
    double clock = 100.0;
    PicturePlayer player([&] { return clock; });
    int metadataCalls = 0;
    player.onMetadataLoaded([&](const PictureInfo& info) {
        ++metadataCalls;
        EXPECT_EQ(info.frameCount, 60);
    });
    // load() returns the failure, if any, so false means success. The metadata callback must have
    // run by the time it returns.
    ASSERT_FALSE(player.load(test::frameCodedVideo(kGop24)));
    EXPECT_EQ(metadataCalls, 1);
    EXPECT_TRUE(player.paused());

    player.setCurrentTime(1.0); // 29.97 fps: frame 29 covers 1.0 s
    // The requested time is reported at once, while the picture for it may still be decoding.
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
    ASSERT_TRUE(eventually([&] { return !player.seeking(); }));
    EXPECT_EQ(shown(player.currentFrame()), 29);

    ASSERT_TRUE(player.play());
    clock += 0.5; // the engine's clock moved half a second
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.5);
    // 1.5 s times 29.97 is 44.96, and the frame on show is the one that has begun: 44.
    EXPECT_EQ(shown(player.frameAtTime(player.currentTime())), 44);
    player.pause();
    clock += 10.0;
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.5) << "paused time does not move with the clock";
    EXPECT_TRUE(eventually([&] { return player.hasEnoughData(); }));

    player.play();
    EXPECT_FALSE(player.ended());
    // This takes the clock to 6.5 s, past the end. The time must stop at the duration, 60 * 1001 /
    // 30000 = 2.002 s, and the player must count as paused without a call to pause().
    clock += 5.0;
    EXPECT_TRUE(player.ended());
    EXPECT_TRUE(player.paused());
    EXPECT_NEAR(player.currentTime(), 60 * 1001.0 / 30000.0, 1e-9);
}

TEST(PicturePlayer, LoadFailureKeepsItsKind) {
    PicturePlayer player([] { return 0.0; });
    auto failure = player.load(test::fixtureDir() + "/not-there.mp4");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, PictureOpenError::missingFile);
    EXPECT_FALSE(player.loaded());
    EXPECT_FALSE(player.play());
}

TEST(Filmstrip, CountAndTileSize) {
    struct Case {
        double duration;
        int count;
    };
    // One tile for every 1.5 s, rounded and kept between 12 and 48: 38.25 s gives 25.5, so 26,
    // while 2 s is raised to 12 and 600 s cut to 48.
    for (const Case& c : std::vector<Case>{{2.0, 12}, {30.0, 20}, {38.25, 26}, {72.0, 48}, {600.0, 48}}) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(filmstripCount(c.duration), c.count);
    }
    // Tiles are 160 wide and keep the picture's shape: 160 * 1080 / 1920 = 90. The very flat
    // picture would come to 17 and is raised to 24; a width of 0 is treated as 1, which gives 160
    // * 100.
    EXPECT_EQ(filmstripTileHeight(1920, 1080), 90);
    EXPECT_EQ(filmstripTileHeight(1920, 200), 24);
    EXPECT_EQ(filmstripTileHeight(0, 100), 16000);
}

TEST(Filmstrip, TilesShowTheFrameAtTheirTime) {
    auto built = buildFilmstrip(test::frameCodedVideo(kGop24));
    ASSERT_TRUE((std::holds_alternative<std::vector<FilmstripFrame>>(built)));
    const auto& tiles = std::get<std::vector<FilmstripFrame>>(built);
    ASSERT_EQ(tiles.size(), 12u);
    const FrameRate rate{30000, 1001};
    for (const auto& tile : tiles) {
        SCOPED_TRACE(tile.t);
        EXPECT_EQ(tile.frame->width, 160);
        EXPECT_EQ(tile.frame->height, 90);
        EXPECT_EQ(shown(tile.frame), frameIndexAt(tile.t, rate));
    }
}

TEST(Filmstrip, TilesTakeAKeyframeInsideTheirStretchAndStayExact) {
    // Ten seconds, a keyframe every second: 12 tiles 0.83 s apart, most of whose stretches hold a keyframe.
    auto built = buildFilmstrip(test::frameCodedVideo(
        {"h264-24-gop24-10s.mp4", "24", "10",
         "-c:v libx264 -preset ultrafast -g 24 -keyint_min 24 -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac"}));
    ASSERT_TRUE((std::holds_alternative<std::vector<FilmstripFrame>>(built)));
    const auto& tiles = std::get<std::vector<FilmstripFrame>>(built);
    const std::vector<double> ideal = filmstripTimes(10.0);
    ASSERT_EQ(tiles.size(), ideal.size());
    const FrameRate rate{24, 1};
    const double spacing = ideal[1] - ideal[0];
    int onKeyframes = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        const std::int64_t index = frameIndexAt(tiles[i].t, rate);
        EXPECT_EQ(shown(tiles[i].frame), index) << "the picture is exactly the frame at the tile's time";
        // A tile may move to a nearby keyframe by at most half the spacing, about 0.42 s here.
        EXPECT_LE(std::abs(tiles[i].t - ideal[i]), spacing / 2 + 1e-9) << "the tile stays inside its own stretch";
        if (i > 0) {
            // Strictly later than the one before, so two neighbours cannot settle on the same
            // keyframe.
            EXPECT_GT(tiles[i].t, tiles[i - 1].t);
        }
        // At 24 frames a second with a keyframe each second, the keyframes are the multiples of
        // 24.
        if (index % 24 == 0) ++onKeyframes;
    }
    EXPECT_GE(onKeyframes, 8);
}

TEST(PictureEncode, PngAndJpegStillsReadBackAsTheSameFrame) {
    auto decoder = openOk(test::frameCodedVideo(kGop24));
    ASSERT_TRUE(decoder);
    RgbFramePtr frame = decoder->frameAt(37);
    ASSERT_TRUE(frame);
    struct Case {
        std::string name;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    const std::vector<Case> cases = {{"still.png", encodeFramePng(*frame)},
                                     {"still.jpg", encodeFrameJpeg(*frame, 0.55)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.bytes);
        const std::string path = test::fixtureFile(c.name, std::string(c.bytes->begin(), c.bytes->end()));
        // The encoded still is opened by the same decoder as a video and read as its frame 0. The
        // frame number 37 has to survive the lossy JPEG as well as the PNG.
        auto still = openOk(path);
        ASSERT_TRUE(still);
        EXPECT_EQ(still->info().displayWidth, 1920);
        EXPECT_EQ(shown(still->frameAt(0)), 37);
    }
}

} // namespace
} // namespace velvane
