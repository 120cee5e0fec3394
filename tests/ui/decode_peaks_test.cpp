// The waveform fallback on real encoded files written by ffmpeg: the bytes are decoded from memory,
// never from a path, so containers that keep their index at the end (an .m4a) must seek in memory.
#include "ui/decode_peaks.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace velvane {
namespace {

// Writes `seconds` of 48 kHz stereo made by the expression into `name` (its extension picks the codec)
// and answers the file's bytes, or nothing when ffmpeg could not make it.
std::vector<std::uint8_t> encoded(const QTemporaryDir& dir, const QString& name, const QString& expr, double seconds) {
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("aevalsrc='%1|%1':s=48000:d=%2").arg(expr).arg(seconds), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 3 s of silence with a 440 Hz burst from 2.0 to 2.1 s.
const QString BURST = "if(between(t\\,2\\,2.1)\\,0.8*sin(2*PI*440*t)\\,0)";

TEST(DecodePeaks, FoldsAnEncodedFileFromMemory) {
    QTemporaryDir dir;
    struct Case {
        QString name;
        bool lossless;
    };
    for (const Case& c : {Case{"burst.wav", true}, Case{"burst.flac", true}, Case{"burst.m4a", false}}) {
        SCOPED_TRACE(c.name.toStdString());
        const std::vector<std::uint8_t> bytes = encoded(dir, c.name, BURST, 3);
        ASSERT_FALSE(bytes.empty()) << "ffmpeg could not write the fixture";
        const std::optional<WaveData> wave = decodePeaks(bytes);
        ASSERT_TRUE(wave);
        // 20 buckets a second; a bucket is 0.05 s, so the burst fills buckets 40 and 41.
        ASSERT_EQ(wave->peaks.size(), c.lossless ? 60u : static_cast<std::size_t>(wave->duration * 20));
        EXPECT_NEAR(wave->duration, 3.0, c.lossless ? 1e-12 : 0.05);
        EXPECT_EQ(*std::max_element(wave->peaks.begin(), wave->peaks.end()), 1.0F);
        const auto loudest = std::max_element(wave->peaks.begin(), wave->peaks.end()) - wave->peaks.begin();
        EXPECT_TRUE(loudest == 40 || loudest == 41) << loudest;
        if (c.lossless) {
            for (std::size_t i = 0; i < wave->peaks.size(); ++i) {
                if (i != 40 && i != 41) {
                    EXPECT_EQ(wave->peaks[i], 0.0F) << i;
                }
            }
        }
    }
}

TEST(DecodePeaks, ShortAndSilentFilesAndBytesThatAreNotSound) {
    QTemporaryDir dir;
    const std::optional<WaveData> shortOne = decodePeaks(encoded(dir, "short.wav", "0.5*sin(2*PI*440*t)", 0.3));
    ASSERT_TRUE(shortOne);
    EXPECT_EQ(shortOne->peaks.size(), 16u) << "floor(0.3 x 20) = 6 is raised to 16";

    const std::optional<WaveData> silent = decodePeaks(encoded(dir, "silent.flac", "0", 2));
    ASSERT_TRUE(silent) << "silence is a waveform, not a failure";
    EXPECT_EQ(silent->peaks.size(), 40u);
    EXPECT_TRUE(std::all_of(silent->peaks.begin(), silent->peaks.end(), [](float p) { return p == 0.0F; }));

    EXPECT_FALSE(decodePeaks({}));
    std::vector<std::uint8_t> noise(64 * 1024);
    std::mt19937 random(7);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(random()); });
    EXPECT_FALSE(decodePeaks(noise));

    // A file cut off mid-way keeps what decodes: the strip is as long as the sound that survived.
    std::vector<std::uint8_t> cut = encoded(dir, "cut.wav", BURST, 3);
    cut.resize(cut.size() / 2);
    const std::optional<WaveData> half = decodePeaks(cut);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->duration, 1.5, 0.01);
}

} // namespace
} // namespace velvane
