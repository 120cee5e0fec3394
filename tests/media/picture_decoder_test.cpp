/*
 * Holds the picture decoder to frame accuracy by asking for frames and comparing each request with
 * the index drawn into the returned pixels. A table of pictures in several codecs and rates drives
 * the checks on file facts, playback and seeking, while a longer picture with regular keyframes
 * bounds how many frames a seek may decode. Most tests open a decoder on a cached fixture, and a
 * decoder's position carries over from one request to the next, so the order of probes is part of
 * what is tested. The last test covers files that must not open.
 */
#include "frame_coded_fixtures.h"
#include "media/picture_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

namespace velvane {
namespace {

using test::FrameCodedSpec;

// With B-frames, frames are stored in a different order from the one they are shown in, so this
// picture catches a decoder that hands them out as stored.
const std::string kH264Gop24 = "-c:v libx264 -preset veryfast -crf 20 -g 24 -bf 3 -pix_fmt yuv420p -c:a aac";
const std::string kProRes = "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le";
const std::string kDnxhd = "-c:v dnxhd -b:v 36M -pix_fmt yuv422p -c:a pcm_s16le";

struct PictureCase {
    FrameCodedSpec spec;
    std::int64_t rateNum;
    std::int64_t rateDen;
    std::int64_t frames;
    std::string codec;
    std::vector<std::int64_t> keyframes; // where the encoder was told to start a GOP
    // Empty when the file carries no start timecode, and the decoder must then report none.
    std::optional<std::string> timecode;
};

// Built on the first call and kept for the whole run, so references into it stay valid. The first
// entry must remain the 23.976 picture, because the time mapping test takes it by position.
const std::vector<PictureCase>& pictureCases() {
    static const std::vector<PictureCase> cases = {
        {{"h264-23976-longgop-2s.mp4", "24000/1001", "2", ""}, 24000, 1001, 48, "h264", {0}, std::nullopt},
        {{"h264-24-longgop-1s.mp4", "24", "1", ""}, 24, 1, 24, "h264", {0}, std::nullopt},
        {{"h264-2997-gop24-2s.mp4", "30000/1001", "2", kH264Gop24}, 30000, 1001, 60, "h264", {0, 24, 48}, {}},
        {{"prores-25-1s.mov", "25", "1", kProRes + " -timecode 01:00:00:00"}, 25, 1, 25, "prores", {0}, "01:00:00:00"},
        {{"prores-2997.mov", "30000/1001", "1", kProRes + " -timecode '00:59:58;02'"},
         30000,
         1001,
         30,
         "prores",
         {0},
         "00:59:58;02"},
        {{"dnxhd-25.mov", "25", "1", kDnxhd}, 25, 1, 25, "dnxhd", {0}, std::nullopt},
    };
    return cases;
}

std::unique_ptr<PictureDecoder> openOk(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) {
        ADD_FAILURE() << path << ": " << failure->message;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<PictureDecoder>>(opened));
}

// Answers -2 when no frame came back and -1 when the frame's code is unreadable. Neither equals a
// valid index, so a comparison with the requested one fails and shows which of the two happened.
std::int64_t shownIndex(PictureDecoder& decoder, std::int64_t index) {
    RgbFramePtr frame = decoder.frameAt(index);
    return frame ? test::readFrameIndex(*frame) : -2;
}

TEST(PictureDecoder, ReportsExactRateFrameCountSizeCodecAndTimecode) {
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.spec.name);
        auto decoder = openOk(test::frameCodedVideo(c.spec));
        ASSERT_TRUE(decoder);
        const PictureInfo& info = decoder->info();
        EXPECT_EQ(info.frameRate.num, c.rateNum);
        EXPECT_EQ(info.frameRate.den, c.rateDen);
        EXPECT_EQ(info.frameCount, c.frames);
        // For the first picture this is 48 * 1001 / 24000 = 2.002 s. The tolerance is a little
        // over one frame at that rate.
        EXPECT_NEAR(info.durationSeconds, static_cast<double>(c.frames) * c.rateDen / c.rateNum, 0.05);
        EXPECT_EQ(info.displayWidth, 1920);
        EXPECT_EQ(info.displayHeight, 1080);
        EXPECT_EQ(info.codecName, c.codec);
        EXPECT_EQ(info.startTimecode, c.timecode);
        ASSERT_EQ(info.audioStreams.size(), 1u);
        EXPECT_EQ(info.audioStreams[0].sampleRate, 48000);
    }
}

TEST(PictureDecoder, PlayingThroughHandsOutEveryFrameInOrder) {
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.spec.name);
        auto decoder = openOk(test::frameCodedVideo(c.spec));
        ASSERT_TRUE(decoder);
        for (std::int64_t i = 0; i < c.frames; ++i) {
            RgbFramePtr frame = decoder->nextFrame();
            ASSERT_TRUE(frame) << "frame " << i;
            // The pixels show which frame was really decoded, and the index field below shows
            // which one the decoder believes it handed out; the two could disagree.
            ASSERT_EQ(test::readFrameIndex(*frame), i);
            ASSERT_EQ(frame->index, i);
        }
        EXPECT_FALSE(decoder->nextFrame()) << "nothing after the last frame";
    }
}

TEST(PictureDecoder, EveryProbedPositionShowsExactlyThatFrame) {
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.spec.name);
        auto decoder = openOk(test::frameCodedVideo(c.spec));
        ASSERT_TRUE(decoder);
        const std::int64_t last = c.frames - 1;
        // One decoder serves all probes, so each starts where the previous one ended. For 48
        // frames this list is 47, 46, 0, 45, 1, 24, 23, mixing long jumps with single steps back.
        std::vector<std::int64_t> probes = {last, last - 1, 0, last - 2, 1, c.frames / 2, c.frames / 2 - 1};
        // Frames around a keyframe are where a seek is most easily off by one: keyframe 24 adds
        // 23, 24, 25 and 26. Positions outside the picture are dropped, such as -1 for keyframe 0.
        for (std::int64_t k : c.keyframes)
            for (std::int64_t d : {-1, 0, 1, 2})
                if (k + d >= 0 && k + d <= last) probes.push_back(k + d);
        // Single steps backward across the middle, then forward again.
        for (std::int64_t i = c.frames / 2 + 2; i >= c.frames / 2 - 2; --i) probes.push_back(i);
        for (std::int64_t i = c.frames / 2 - 2; i <= c.frames / 2 + 2; ++i) probes.push_back(i);
        // The seed fixes the engine's output, but the standard library decides how the
        // distribution maps it, so the probes can differ between platforms. The trace below names
        // the failing index.
        std::mt19937 rng(7);
        std::uniform_int_distribution<std::int64_t> any(0, last);
        for (int i = 0; i < 4; ++i) probes.push_back(any(rng));
        for (std::int64_t index : probes) {
            SCOPED_TRACE(index);
            EXPECT_EQ(shownIndex(*decoder, index), index);
        }
    }
}

TEST(PictureDecoder, TimeMapsToTheFrameWhoseIntervalContainsIt) {
    const auto& c = pictureCases()[0]; // 23.976: the rate where a rounded 1/fps would drift
    auto decoder = openOk(test::frameCodedVideo(c.spec));
    ASSERT_TRUE(decoder);
    const FrameRate rate = decoder->info().frameRate;
    // Checks both ends of the picture and the frames around one second, where frame 24 starts at
    // 24 * 1001 / 24000 = 1.001 s and not at 1 s.
    for (std::int64_t i : {0, 1, 23, 24, 46, 47}) {
        SCOPED_TRACE(i);
        const double start = frameStartSeconds(i, rate);
        const double next = frameStartSeconds(i + 1, rate);
        EXPECT_EQ(frameIndexAt(start, rate), i);
        EXPECT_EQ(frameIndexAt((start + next) / 2, rate), i);
        EXPECT_EQ(frameIndexAt(next - 1e-4, rate), i);
        // 0.02 s is about half of a 0.0417 s frame, so the time lies well inside frame i.
        EXPECT_EQ(shownIndex(*decoder, frameIndexAt(start + 0.02, rate)), i);
    }
    EXPECT_EQ(shownIndex(*decoder, 5000), 47) << "past the end shows the last frame";
}

// Ten seconds with a keyframe every second: deep frames of a fresh decoder must cost one interval, not the file.
const FrameCodedSpec kTenSecondsGop24 = {"h264-24-gop24-10s.mp4", "24", "10",
                                         "-c:v libx264 -preset ultrafast -g 24 -keyint_min 24 -sc_threshold 0 -bf 2 "
                                         "-pix_fmt yuv420p -c:a aac"};

TEST(PictureDecoder, FreshDecoderSeeksLikeAWarmOne) {
    const std::string path = test::frameCodedVideo(kTenSecondsGop24);
    struct Case {
        std::int64_t index;
        std::int64_t maxDecoded; // one keyframe interval plus the B-frame delay
    };
    // Keyframes fall on multiples of 24. Frame 119 needs 96 to 119, which is 24 frames, and its
    // bound of 30 leaves six for the delay. Frame 30 needs only 24 to 30, seven frames, hence 12.
    for (const Case& c : std::vector<Case>{{0, 4}, {5, 10}, {30, 12}, {119, 30}, {230, 30}, {239, 30}}) {
        SCOPED_TRACE(c.index);
        auto fresh = openOk(path);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(shownIndex(*fresh, c.index), c.index);
        EXPECT_LE(fresh->framesDecoded(), c.maxDecoded);
        // The same frame asked of a warm decoder parked at the start costs no less.
        auto warm = openOk(path);
        ASSERT_TRUE(warm);
        ASSERT_EQ(shownIndex(*warm, 0), 0);
        // Taken after frame 0 is shown, so the work of getting there is not charged to the seek.
        const std::int64_t before = warm->framesDecoded();
        EXPECT_EQ(shownIndex(*warm, c.index), c.index);
        EXPECT_LE(fresh->framesDecoded(), warm->framesDecoded() - before + 4);
    }
}

TEST(PictureDecoder, KeyframeInAStretchIsFoundAndShownExactly) {
    const std::string path = test::frameCodedVideo(kTenSecondsGop24);
    struct Case {
        std::int64_t first;
        std::int64_t last;
        std::optional<std::int64_t> keyframe;
    };
    // Both ends are inclusive, as 48 to 48 shows. 49 to 71 lies between keyframes 48 and 72. The
    // last stretch runs past final frame 239 and begins after the last keyframe, 216, so it must
    // find nothing.
    const std::vector<Case> cases = {{40, 60, 48},           {48, 48, 48},    {100, 125, 120},
                                     {49, 71, std::nullopt}, {200, 239, 216}, {230, 900, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.last);
        auto decoder = openOk(path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->keyframeIn(c.first, c.last), c.keyframe);
        // Without a keyframe, the first frame of the stretch is shown instead, which proves that a
        // fruitless search leaves the decoder usable.
        const std::int64_t index = c.keyframe.value_or(c.first);
        EXPECT_EQ(shownIndex(*decoder, index), index);
        // The count covers the search as well as the frame shown, so finding a keyframe must not
        // decode its way through the file.
        EXPECT_LE(decoder->framesDecoded(), 30);
    }
}

TEST(PictureDecoder, AnamorphicPictureIsHandedOutAtItsDisplaySize) {
    // 1920x1080 coded, shown 64:27 wide: a sample aspect ratio of 4:3.
    auto decoder =
        openOk(test::frameCodedVideo({"h264-anamorphic.mp4", "25", "0.4",
                                      "-c:v libx264 -preset ultrafast -aspect 64:27 -pix_fmt yuv420p -c:a aac"}));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->info().codedWidth, 1920);
    // 1920 * 4 / 3 = 2560; the height stays as coded.
    EXPECT_EQ(decoder->info().displayWidth, 2560);
    EXPECT_EQ(decoder->info().displayHeight, 1080);
    RgbFramePtr frame = decoder->frameAt(3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 2560);
    EXPECT_EQ(test::readFrameIndex(*frame), 3);
}

TEST(PictureDecoder, OpenFailuresAreDistinct) {
    std::string randomBytes(64 * 1024, '\0');
    std::mt19937 rng(3);
    for (char& b : randomBytes) b = static_cast<char>(rng());
    // A real H.264 movie whose sample description names a codec no decoder knows.
    const std::string good =
        test::frameCodedVideo({"h264-short.mp4", "25", "0.4", "-c:v libx264 -preset ultrafast -c:a aac"});
    std::string movie;
    {
        std::ifstream in(good, std::ios::binary);
        movie.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t patched = 0;
    // The replacement has the same length, so sizes and offsets stored in the file stay valid. It
    // does not contain the searched text, so resuming at the same position cannot loop forever.
    for (auto at = movie.find("avc1"); at != std::string::npos; at = movie.find("avc1", at)) {
        movie.replace(at, 4, "vzzz");
        ++patched;
    }
    // If nothing was replaced, the file would still be a playable movie and the last case would
    // test nothing.
    ASSERT_GT(patched, 0u);

    struct Case {
        std::string name;
        std::string path;
        PictureOpenError kind;
    };
    // The two damaged files are written as the table is built, replacing those of an earlier run.
    // A folder exists on disk but must be reported as a missing file.
    const std::vector<Case> cases = {
        {"missing", test::fixtureDir() + "/no-such-picture.mov", PictureOpenError::missingFile},
        {"folder", test::fixtureDir(), PictureOpenError::missingFile},
        {"random bytes", test::fixtureFile("random.mov", randomBytes), PictureOpenError::unrecognisedContainer},
        {"no decoder", test::fixtureFile("unknown-codec.mp4", movie), PictureOpenError::noDecoder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = PictureDecoder::open(c.path);
        // Must stop the test here, because std::get throws when the variant holds a decoder
        // instead.
        ASSERT_TRUE(std::holds_alternative<PictureOpenFailure>(opened));
        EXPECT_EQ(std::get<PictureOpenFailure>(opened).kind, c.kind);
    }
}

} // namespace
} // namespace velvane
