// Peaks and PCM from real files written by ffmpeg: the containers and codecs composers hand us, and
// the edge cases of the bucket rules, the channel handling and the 25-minute cap.

#include "media/audio_pcm.h"
#include "media/audio_peaks.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace velvane {
namespace {

using test::makeWithFfmpeg;
using test::TempDir;

// A PCM blob taken apart. frames counts instants, not values: samples holds the channels
// interleaved, so samples[0] and samples[1] of a stereo blob belong to the same moment.
struct Blob {
    std::string magic;
    std::uint32_t rate = 0, channels = 0, frames = 0;
    std::vector<std::int16_t> samples;
};

// The layout is a four-byte magic, three little-endian 32-bit numbers at offsets 4, 8 and 12, then
// 16-bit samples from PCM_HEADER_BYTES to the end. The number of samples comes from the blob's
// size and not from its frames field.
Blob readBlob(const std::vector<std::uint8_t>& b) {
    Blob out;
    EXPECT_GE(b.size(), PCM_HEADER_BYTES);
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24));
    };
    out.magic.assign(b.begin(), b.begin() + 4);
    out.rate = u32(4);
    out.channels = u32(8);
    out.frames = u32(12);
    out.samples.resize((b.size() - PCM_HEADER_BYTES) / 2);
    std::memcpy(out.samples.data(), b.data() + PCM_HEADER_BYTES, out.samples.size() * 2);
    return out;
}

// Fixture for the tests that decode real files. dir is shared by the whole suite: it is set before
// the first test and reset after the last, so path() relies on being called in between.
class AudioMediaTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=";
        ASSERT_FALSE(test::mediaFixture("ten.wav", sine + "10 -ac 2 -c:a pcm_s16le").empty());
        ASSERT_FALSE(test::mediaFixture("half.wav", sine + "0.5 -c:a pcm_s16le").empty());
        ASSERT_FALSE(test::mediaFixture("minute.wav", sine + "60 -c:a pcm_s16le").empty());
        // Six channels holding six distinct levels, so the kept pair can be told apart.
        const std::string levels =
            "-f lavfi -i 'aevalsrc=0.1|0.2|0.3|0.4|0.5|0.6:channel_layout=5.1:sample_rate=48000:duration=1' ";
        ASSERT_FALSE(test::mediaFixture("surround.wav", levels + "-c:a pcm_s16le").empty());
        const std::string silence = "-f lavfi -i anullsrc=r=44100:cl=stereo -t 3 ";
        ASSERT_FALSE(test::mediaFixture("silence.wav", silence + "-c:a pcm_s16le").empty());
    }
    static void TearDownTestSuite() { dir.reset(); }
    // Shared fixtures first, then this process's own scratch files.
    static std::string path(const std::string& name) {
        // A shared file wins over a scratch file of the same name, so scratch names must differ
        // from shared ones. A name found in neither gives a path inside dir, which is how the
        // missing-file case gets its path.
        const std::filesystem::path shared = std::filesystem::path(VELVANE_MEDIA_FIXTURES) / name;
        return (std::filesystem::exists(shared) ? shared : *dir / name).string();
    }
    static std::unique_ptr<TempDir> dir;
};
std::unique_ptr<TempDir> AudioMediaTest::dir;

// The rows fit one rule: 20 buckets a second, truncated, no more than requested, then raised to at
// least 16. So 10.04 s gives 200.8 and thus 200, 0.79 s gives 15.8 and falls to the floor of 16,
// and 60 s would allow 1200 but the 4 asked for are raised to 16.
TEST(PeakBuckets, CountFollowsDensityAndFloor) {
    struct Case {
        const char* name;
        double seconds;
        std::uint64_t requested;
        std::uint64_t want;
    };
    const Case cases[] = {
        {"ten seconds at 20 per second", 10, 2000, 200},
        {"half a second keeps the floor", 0.5, 2000, 16},
        {"few asked, long file", 60, 4, 16},
        {"asked fewer than density", 600, 2000, 2000},
        {"just under the floor", 0.79, 2000, 16},
        {"density truncates", 10.04, 2000, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peakBucketCount(c.seconds, c.requested), c.want);
    }
}

TEST(PeakBuckets, FoldKeepsLargestAndNormalises) {
    // Each pair keeps its maximum, 0.5 and 0.25, and dividing by the overall largest gives 1 and
    // 0.5. All-zero input has no usable divisor and must stay zero.
    const std::vector<float> fine{0.1f, 0.5f, 0.2f, 0.25f};
    EXPECT_EQ(foldPeaks(fine, 2), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(foldPeaks({0, 0, 0}, 2), (std::vector<float>{0, 0}));
    // 24 fine peaks into 16 buckets: peak i lands in ⌊i × 16 / 24⌋, so every bucket gets at least one.
    std::vector<float> ramp(24);
    // Bucket 0 takes peaks 0 and 1, so its largest value is 2 of 24. Bucket 15 takes just peak 23,
    // as 22 × 16 / 24 truncates to 14.
    for (int i = 0; i < 24; ++i) ramp[i] = static_cast<float>(i + 1);
    const auto folded = foldPeaks(ramp, 16);
    ASSERT_EQ(folded.size(), 16u);
    EXPECT_FLOAT_EQ(folded[15], 1.0f);
    EXPECT_FLOAT_EQ(folded[0], 2.0f / 24.0f);
}

TEST_F(AudioMediaTest, TenSecondStereoWav) {
    const auto peaks = computeMediaPeaks(path("ten.wav"), 2000);
    ASSERT_TRUE(peaks) << peaks.error;
    EXPECT_EQ(peaks.value->peaks.size(), 200u);
    EXPECT_EQ(peaks.value->duration, 10.0);
    // Normalising divides the largest peak by itself, so exactly 1 is expected although the sine
    // is quiet.
    EXPECT_EQ(*std::max_element(peaks.value->peaks.begin(), peaks.value->peaks.end()), 1.0f);

    const auto pcm = computeMediaPcm(path("ten.wav"));
    ASSERT_TRUE(pcm) << pcm.error;
    const Blob blob = readBlob(*pcm.value);
    EXPECT_EQ(blob.magic, "VLPC");
    EXPECT_EQ(blob.rate, 48000u);
    EXPECT_EQ(blob.channels, 2u);
    EXPECT_EQ(blob.frames, 480000u);
    // 10 s at 48000 is 480000 frames, each with two channels of two bytes, hence the factor 4.
    EXPECT_EQ(pcm.value->size(), PCM_HEADER_BYTES + 480000u * 4);
}

TEST_F(AudioMediaTest, HalfSecondGetsSixteenBuckets) {
    const auto peaks = computeMediaPeaks(path("half.wav"), 2000);
    ASSERT_TRUE(peaks) << peaks.error;
    EXPECT_EQ(peaks.value->peaks.size(), 16u);
    EXPECT_EQ(peaks.value->duration, 0.5);
}

TEST_F(AudioMediaTest, FewBucketsAskedOnAMinute) {
    const auto peaks = computeMediaPeaks(path("minute.wav"), 4);
    ASSERT_TRUE(peaks) << peaks.error;
    EXPECT_EQ(peaks.value->peaks.size(), 16u);
}

// half.wav is made without -ac 2, so it stays mono and must not be widened to stereo: half a
// second is 24000 frames of one two-byte sample.
TEST_F(AudioMediaTest, MonoBlobHasOneChannel) {
    const auto pcm = computeMediaPcm(path("half.wav"));
    ASSERT_TRUE(pcm) << pcm.error;
    const Blob blob = readBlob(*pcm.value);
    EXPECT_EQ(blob.channels, 1u);
    EXPECT_EQ(blob.frames, 24000u);
    EXPECT_EQ(pcm.value->size(), PCM_HEADER_BYTES + 24000u * 2);
}

TEST_F(AudioMediaTest, SurroundKeepsItsFirstTwoChannels) {
    const auto pcm = computeMediaPcm(path("surround.wav"));
    ASSERT_TRUE(pcm) << pcm.error;
    const Blob blob = readBlob(*pcm.value);
    EXPECT_EQ(blob.channels, 2u);
    ASSERT_GE(blob.samples.size(), 2u);
    // 0.1 and 0.2 stored as 16-bit in the WAV, then scaled by 32767 and truncated.
    EXPECT_NEAR(blob.samples[0], 0.1 * 32767, 2);
    EXPECT_NEAR(blob.samples[1], 0.2 * 32767, 2);
}

TEST_F(AudioMediaTest, SilenceIsAllZeros) {
    const auto peaks = computeMediaPeaks(path("silence.wav"), 2000);
    ASSERT_TRUE(peaks) << peaks.error;
    EXPECT_EQ(peaks.value->peaks.size(), 60u);
    // A NaN from dividing by a zero maximum would fail here too, since NaN == 0 is false.
    EXPECT_TRUE(std::all_of(peaks.value->peaks.begin(), peaks.value->peaks.end(), [](float v) { return v == 0; }));
}

// Input beyond ±1 is clamped before the scaling by 32767, so -1.5 gives -32767 and not -32768.
// 0.99999 × 32767 is about 32766.67, which rounding would turn into 32767. NaN needs its own
// answer, because converting it to an integer is undefined in C++.
TEST_F(AudioMediaTest, PcmSamplesAreTruncatedToward0) {
    EXPECT_EQ(pcmSampleFromFloat(1.5f), 32767);
    EXPECT_EQ(pcmSampleFromFloat(-1.5f), -32767);
    EXPECT_EQ(pcmSampleFromFloat(0.99999f), 32766);
    EXPECT_EQ(pcmSampleFromFloat(-0.99999f), -32766);
    EXPECT_EQ(pcmSampleFromFloat(std::nanf("")), 0);
}

TEST_F(AudioMediaTest, FailuresAnswerTheirTexts) {
    // Plain text under a .wav name: the extension alone must not pass for a container.
    test::writeText(*dir / "notes.wav", "These are not the sounds you are looking for.\n");
    const auto text = computeMediaPeaks(path("notes.wav"), 2000);
    ASSERT_FALSE(text);
    // Only the prefix is fixed; the size check below makes sure that some detail follows it.
    EXPECT_TRUE(text.error.starts_with("unrecognized container: ")) << text.error;
    EXPECT_GT(text.error.size(), std::strlen("unrecognized container: "));

    const auto missing = computeMediaPcm(path("nowhere.wav"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error, "No such file or directory");

    ASSERT_TRUE(makeWithFfmpeg("-f lavfi -i testsrc=size=64x48:rate=24:duration=1 -c:v mpeg4", *dir / "mute.mp4"));
    EXPECT_EQ(computeMediaPeaks(path("mute.mp4"), 2000).error, "no audio track");

    // 1000 frames: enough for a PCM blob, too few (one block) for peaks; 10 frames: too few for either.
    ASSERT_TRUE(makeWithFfmpeg("-f lavfi -i sine=sample_rate=48000 -af atrim=end_sample=1000 -c:a pcm_s16le",
                               *dir / "blip.wav"));
    ASSERT_TRUE(makeWithFfmpeg("-f lavfi -i sine=sample_rate=48000 -af atrim=end_sample=10 -c:a pcm_s16le",
                               *dir / "click.wav"));
    EXPECT_EQ(computeMediaPeaks(path("blip.wav"), 2000).error, "no decodable audio");
    EXPECT_TRUE(computeMediaPcm(path("blip.wav")));
    EXPECT_EQ(computeMediaPcm(path("click.wav")).error, "no decodable audio");
}

TEST_F(AudioMediaTest, PictureFirstTakesTheAudioTrack) {
    // The -map order puts the picture in stream 0 and the sound in stream 1, so simply taking the
    // first stream would fail.
    ASSERT_TRUE(makeWithFfmpeg("-f lavfi -i testsrc=size=64x48:rate=24:duration=2 -f lavfi -i "
                               "sine=sample_rate=44100:duration=2 -map 0:v -map 1:a -c:v mpeg4 -c:a aac -ac 2",
                               *dir / "picture.mov"));
    const auto peaks = computeMediaPeaks(path("picture.mov"), 2000);
    ASSERT_TRUE(peaks) << peaks.error;
    EXPECT_NEAR(peaks.value->duration, 2.0, 0.05);
    const auto pcm = computeMediaPcm(path("picture.mov"));
    ASSERT_TRUE(pcm) << pcm.error;
    EXPECT_EQ(readBlob(*pcm.value).rate, 44100u);
}

// Each row is a two-second stereo sine made at its own rate, and the blob must report that same
// rate, so decoding may not resample. The Opus row uses 48000, the rate ffmpeg decodes Opus to.
TEST_F(AudioMediaTest, EveryContainerAndCodecDecodes) {
    struct Case {
        const char* file;
        const char* codecArgs;
        int rate;
    };
    const Case cases[] = {
        {"s24.wav", "-c:a pcm_s24le", 48000},
        {"f32.wav", "-c:a pcm_f32le", 48000},
        {"u8.wav", "-c:a pcm_u8", 22050},
        {"ima.wav", "-c:a adpcm_ima_wav", 44100},
        {"ms.wav", "-c:a adpcm_ms", 44100},
        {"big.aiff", "-c:a pcm_s16be", 44100},
        {"apple.caf", "-c:a pcm_s16le", 48000},
        {"lossless.m4a", "-c:a alac", 44100},
        {"lc.m4a", "-c:a aac", 48000},
        {"bare.aac", "-c:a aac -f adts", 44100},
        {"layer3.mp3", "-c:a libmp3lame", 44100},
        {"free.flac", "-c:a flac", 96000},
        {"xiph.ogg", "-c:a libvorbis", 44100},
        {"talk.opus", "-c:a libopus", 48000},
        {"matroska.mka", "-c:a flac", 48000},
        {"web.webm", "-c:a libvorbis", 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string args =
            "-f lavfi -i sine=frequency=330:sample_rate=" + std::to_string(c.rate) + ":duration=2 -ac 2 " + c.codecArgs;
        ASSERT_FALSE(test::mediaFixture(c.file, args).empty());
        const auto peaks = computeMediaPeaks(path(c.file), 2000);
        ASSERT_TRUE(peaks) << peaks.error;
        EXPECT_NEAR(peaks.value->duration, 2.0, 0.06); // encoder padding of lossy codecs
        // At 20 buckets a second, truncation gives 40 for lengths from 2.0 s to just under 2.05 s,
        // so codec padding must not add a bucket.
        EXPECT_EQ(peaks.value->peaks.size(), 40u);
        const auto pcm = computeMediaPcm(path(c.file));
        ASSERT_TRUE(pcm) << pcm.error;
        const Blob blob = readBlob(*pcm.value);
        EXPECT_EQ(blob.rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(blob.channels, 2u);
        // A sine at ffmpeg's default 1/8 amplitude, upmixed to stereo at -3 dB: the loudest sample is
        // near 4096 × 0.707.
        const auto loudest = *std::max_element(blob.samples.begin(), blob.samples.end());
        // The margin leaves room for lossy codecs and for the 8-bit WAV, whose steps are 256 wide
        // on the 16-bit scale.
        EXPECT_NEAR(loudest, 2896, 300);
    }
}

// The blob stops at 1500 of the 1800 seconds: 12,000,000 mono frames, or 24,000,000 bytes of
// samples. The peaks still cover the whole length, and as 1800 × 20 would allow 36000 buckets, the
// 2000 asked for decide their number.
TEST_F(AudioMediaTest, ThirtyMinutesCapsThePcmNotThePeaks) {
    // A low rate keeps the file small; the cap is counted in the track's own frames.
    const std::string tone = "-f lavfi -i sine=sample_rate=8000:duration=1800 ";
    ASSERT_FALSE(test::mediaFixture("long.wav", tone + "-c:a pcm_s16le").empty());
    const auto pcm = computeMediaPcm(path("long.wav"));
    ASSERT_TRUE(pcm) << pcm.error;
    const Blob blob = readBlob(*pcm.value);
    EXPECT_EQ(blob.frames, 8000u * 1500u);
    EXPECT_EQ(pcm.value->size(), PCM_HEADER_BYTES + 8000u * 1500u * 2u);
    const auto peaks = computeMediaPeaks(path("long.wav"), 2000);
    ASSERT_TRUE(peaks) << peaks.error;
    EXPECT_EQ(peaks.value->duration, 1800.0);
    EXPECT_EQ(peaks.value->peaks.size(), 2000u);
}

} // namespace
} // namespace velvane
