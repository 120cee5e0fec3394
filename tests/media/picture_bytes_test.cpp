// The picture decoder reading a file's bytes from memory: what the fuzzer drives, held to the file path's
// answers.
#include "frame_coded_fixtures.h"
#include "media/picture_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace velvane {
namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the result by value so the decoder can be moved out of it. A failure is recorded without
// stopping the test, so callers must check for null before using the decoder.
std::unique_ptr<PictureDecoder> opened(std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure> result) {
    if (auto* failure = std::get_if<PictureOpenFailure>(&result)) {
        ADD_FAILURE() << failure->message;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<PictureDecoder>>(result));
}

// An empty answer means the open succeeded, which lets one comparison cover both expected failures
// and expected successes.
std::optional<PictureOpenError> failureOf(const std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure>& r) {
    if (const auto* failure = std::get_if<PictureOpenFailure>(&r)) return failure->kind;
    return std::nullopt;
}

// The same pictures as the decoder's own tests, so they are made once for both.
const test::FrameCodedSpec kH264{"h264-24-longgop-1s.mp4", "24", "1", ""};
// These arguments must stay equal to those the decoder's tests give for this file name: whichever
// test runs first makes the file, and the other gets it as it stands.
const test::FrameCodedSpec kProRes{"prores-25-1s.mov", "25", "1",
                                   "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a pcm_s16le -timecode "
                                   "01:00:00:00"};

TEST(PictureBytes, ReadLikeTheFileTheyCameFrom) {
    for (const test::FrameCodedSpec& picture : {kH264, kProRes}) {
        SCOPED_TRACE(picture.name);
        const std::string path = test::frameCodedVideo(picture);
        const std::vector<std::uint8_t> bytes = bytesOf(path);
        auto file = opened(PictureDecoder::open(path));
        auto memory = opened(PictureDecoder::openBytes(bytes, {}));
        // Checked only after both opens, so one run reports the failure of either path.
        ASSERT_TRUE(file && memory);
        const PictureInfo& a = file->info();
        const PictureInfo& b = memory->info();
        EXPECT_EQ(b.containerName, a.containerName);
        EXPECT_EQ(b.codecName, a.codecName);
        EXPECT_EQ(b.frameRate.num, a.frameRate.num);
        EXPECT_EQ(b.frameRate.den, a.frameRate.den);
        EXPECT_EQ(b.frameCount, a.frameCount);
        EXPECT_EQ(b.displayWidth, a.displayWidth);
        EXPECT_EQ(b.startTimecode, a.startTimecode);
        EXPECT_EQ(b.audioStreams.size(), a.audioStreams.size());
        // Forward, then back past the start of the stretch decoded: the seek goes through the memory too.
        for (const std::int64_t index : {std::int64_t(0), b.frameCount / 2, b.frameCount - 1, std::int64_t(3)}) {
            // With 24 frames the order is 0, 12, 23, 3, and the last request goes backward by 20
            // frames.
            const RgbFramePtr frame = memory->frameAt(index);
            ASSERT_TRUE(frame) << index;
            EXPECT_EQ(test::readFrameIndex(*frame), index);
        }
    }
}

TEST(PictureBytes, RefuseWhatIsNoPictureOrOutOfTime) {
    std::vector<std::uint8_t> random(64 * 1024);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (std::uint8_t& b : random) b = static_cast<std::uint8_t>(rng());
    const std::vector<std::uint8_t> movie = bytesOf(test::frameCodedVideo(kH264));
    PictureDecoder::BytesLimits noTime;
    noTime.time = std::chrono::milliseconds(0);
    PictureDecoder::BytesLimits tiny;
    // 4096 pixels, far below the 2073600 of a 1920x1080 picture.
    tiny.maxPixels = 64 * 64;

    struct Case {
        const char* name;
        // Held by reference so the movie is not copied for each row; the vectors must outlive the
        // table.
        const std::vector<std::uint8_t>& bytes;
        PictureDecoder::BytesLimits limits;
        std::optional<PictureOpenError> failure;
    };
    const std::vector<std::uint8_t> none;
    // The last row is the control: the same movie opens under default limits, so the two refusals
    // above it come from the limits and not from the bytes.
    const Case cases[] = {
        {"nothing", none, {}, PictureOpenError::unrecognisedContainer},
        {"random bytes", random, {}, PictureOpenError::unrecognisedContainer},
        {"a movie read after its time ran out", movie, noTime, PictureOpenError::unrecognisedContainer},
        {"a movie larger than the limit", movie, tiny, PictureOpenError::unrecognisedContainer},
        {"a movie", movie, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(PictureDecoder::openBytes(c.bytes, c.limits)), c.failure);
    }
}

// A DASH manifest naming a picture on disk opens that picture from its file, and nothing from memory:
// bytes handed to the decoder never make it read another file.
TEST(PictureBytes, ManifestInMemoryOpensNothingElse) {
    // Ten frames are enough here. The fragmented layout, with an empty moov at the front, suits a
    // file that a DASH manifest points to.
    const std::string segment = test::frameCodedVideo(
        {"h264-fragmented.mp4", "25", "0.4", "-c:v libx264 -preset ultrafast -an -movflags frag_keyframe+empty_moov"});
    const std::string manifest =
        R"(<?xml version="1.0"?><MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" )"
        R"(profiles="urn:mpeg:dash:profile:isoff-on-demand:2011" mediaPresentationDuration="PT0.4S" )"
        R"(minBufferTime="PT1S"><Period><AdaptationSet mimeType="video/mp4"><Representation id="1" )"
        R"(bandwidth="100000" width="1920" height="1080" codecs="avc1.64002a"><BaseURL>file:)" +
        segment + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
    // Opening the manifest from disk first proves that it is well formed and that its segment can
    // be reached. Without this step, the refusal below could come from a mistake in the XML.
    ASSERT_TRUE(opened(PictureDecoder::open(test::fixtureFile("fragmented.mpd", manifest))));
    const std::vector<std::uint8_t> bytes(manifest.begin(), manifest.end());
    EXPECT_EQ(failureOf(PictureDecoder::openBytes(bytes, {})), PictureOpenError::unrecognisedContainer);
}

} // namespace
} // namespace velvane
