// A file's sound track need not start with its picture: ffmpeg writes a later start (-itsoffset) as a start time
// stamp (Matroska) or an edit list (QuickTime, MP4), and AAC adds encoder priming. Onsets are counted from the
// picture's first frame, so the sound's start is read from the decoder's time stamps and measured against the
// picture's.
#include "media/audio_mono.h"
#include "media/picture_decoder.h"

#include "frame_coded_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <variant>

namespace velvane {
namespace {

// One click at input sample 24000 (0.5 s) of 48 kHz quiet noise, under a 25 fps grey picture.
std::string makeFile(const std::string& name, const std::string& pictureInput, const std::string& soundInput,
                     const std::string& codecs) {
    const std::filesystem::path out = std::filesystem::path(test::fixtureDir()) / name;
    if (std::filesystem::exists(out)) return out.string();
    std::filesystem::create_directories(out.parent_path());
    const std::filesystem::path tmp = out.parent_path() / ("tmp-" + std::to_string(getpid()) + "-" + name);
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + pictureInput + " " + soundInput + " " + codecs +
                            " '" + tmp.string() + "' </dev/null";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return {};
    }
    std::filesystem::rename(tmp, out);
    return out.string();
}

const std::string PICTURE = "-f lavfi -i color=c=gray:s=64x36:r=25:d=4";
const std::string CLICK =
    "-f lavfi -i \"aevalsrc='0.02*(2*random(0)-1)+if(between(n,24000,24479),0.8*exp(-(n-24000)/120),0)':s=48000:d=3\"";

TEST(SoundOffset, TheSoundsStartIsMeasuredAgainstThePictures) {
    struct Case {
        const char* name;
        std::string file;
        std::int64_t expectedOffset; // samples from the picture's first frame to the sound's first sample
        std::int64_t slack;          // samples: AAC priming is kept by the decoder and stamped, so it moves
    };
    const Case cases[] = {
        {"together", makeFile("sound-together.mov", PICTURE, CLICK, "-c:v libx264 -preset ultrafast -c:a pcm_s16le"), 0,
         0},
        {"sound half a second late (start time stamp)",
         makeFile("sound-late.mov", PICTURE, "-itsoffset 0.5 " + CLICK,
                  "-c:v libx264 -preset ultrafast -c:a pcm_s16le"),
         24000, 0},
        {"picture 0.2 s late",
         makeFile("picture-late.mkv", "-itsoffset 0.2 " + PICTURE, CLICK,
                  "-c:v libx264 -preset ultrafast -c:a pcm_s16le"),
         -9600, 0},
        {"AAC in MP4 half a second late (edit list and priming)",
         makeFile("sound-late-aac.mp4", PICTURE, "-itsoffset 0.5 " + CLICK, "-c:v libx264 -preset ultrafast -c:a aac"),
         24000, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        auto decoded = decodeMonoSound(c.file);
        ASSERT_TRUE(decoded) << decoded.error;
        auto opened = PictureDecoder::open(c.file);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PictureDecoder>>(opened));
        const double pictureStart = std::get<std::unique_ptr<PictureDecoder>>(opened)->info().startSeconds;
        const std::int64_t offset = soundOffsetSamples(*decoded.value, pictureStart);
        EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(c.expectedOffset), static_cast<double>(c.slack));
        // Whatever the container did, the click lands where it was put: 0.5 s into the sound, plus the
        // sound's own delay, on the picture's clock.
        const auto& samples = decoded.value->sound.samples;
        const auto loud =
            std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.3f; }) - samples.begin();
        ASSERT_LT(loud, static_cast<std::ptrdiff_t>(samples.size()));
        EXPECT_NEAR(static_cast<double>(loud + offset), static_cast<double>(24000 + c.expectedOffset), 64.0);
    }
}

TEST(SoundOffset, NoStampsMeansTogether) {
    MonoDecode sound;
    sound.sound.sampleRate = 48000;
    EXPECT_EQ(soundOffsetSamples(sound, 0.0), 0);
    sound.startSeconds = 1.0 / 3.0;
    EXPECT_EQ(soundOffsetSamples(sound, 0.0), 16000);
    EXPECT_EQ(soundOffsetSamples(sound, 1.0), -32000);
}

} // namespace
} // namespace velvane
