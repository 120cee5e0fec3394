/*
 * Puts synthetic sound through blob parsing, peak folding and track playback, and compares the
 * results with values worked out by hand. vlpc makes the parser's input, and numbered makes
 * buffers whose samples give away their position, so captured output shows where playback began.
 * The track tests share one pattern: a TrackRig gets a buffer, a call such as playAt, sync or blip
 * changes the track, and engine.pump renders a stated number of frames. Rendered time moves on
 * only through pump, so positions and captured samples can be compared exactly.
 */
#include "audio/audio_track.h"
#include "audio/peak_fold.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velvane {
namespace {

// The blob is four magic bytes, then rate, channel count and frame count as little-endian 32-bit
// words, then interleaved 16-bit samples. Passing frames makes the header disagree with the data.
// channels must not be zero even then, because the argument of value_or is evaluated in any case
// and divides by it.
std::vector<std::uint8_t> vlpc(std::uint32_t rate, std::uint32_t channels, const std::vector<std::int16_t>& samples,
                               std::optional<std::uint32_t> frames = std::nullopt) {
    std::vector<std::uint8_t> bytes = {'V', 'L', 'P', 'C'};
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(rate);
    u32(channels);
    u32(frames.value_or(static_cast<std::uint32_t>(samples.size() / channels)));
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

// A buffer whose every sample differs from its neighbours, so a played sample tells where in the buffer it
// came from.
AudioBufferPtr numbered(double seconds, int rate = 48000) {
    AudioBuffer b;
    b.sampleRate = rate;
    const auto n = static_cast<std::size_t>(seconds * rate);
    b.channels.assign(2, std::vector<float>(n));
    // Values run from 0.0001 to 0.9973 and are never zero, so a zero in the captured output means
    // silence. The pattern repeats after 9973 frames.
    for (std::size_t i = 0; i < n; ++i)
        b.channels[0][i] = b.channels[1][i] = static_cast<float>(i % 9973 + 1) / 10000.0F;
    return std::make_shared<const AudioBuffer>(std::move(b));
}

TEST(ParsePcm, AcceptsWellFormedBlobsAndRefusesTheRest) {
    auto mono = parsePcm(vlpc(48000, 1, {16384, -32768, 32767}));
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->channels.size(), 2u) << "mono is heard in both ears";
    EXPECT_EQ(mono->channels[0], mono->channels[1]);
    EXPECT_EQ(mono->channels[0], (std::vector<float>{0.5F, -1.0F, 32767 / 32768.0F}));
    auto stereo = parsePcm(vlpc(44100, 2, {100, -100, 200, -200}));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->sampleRate, 44100);
    EXPECT_EQ(stereo->channels[1][1], -200 / 32768.0F);
    EXPECT_EQ(parsePcm(vlpc(48000, 2, {}))->frames(), 1u) << "an empty blob still makes a one-frame buffer";

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    // Only the first byte differs from a well-formed blob, so the magic alone can cause the
    // refusal.
    auto badMagic = vlpc(48000, 1, {1});
    badMagic[0] = 'X';
    // The truncated case claims 5 stereo frames, 20 bytes of samples, and carries one frame of 4
    // bytes.
    const std::vector<Case> refused = {
        {"rate 400000", vlpc(400000, 1, {1})},
        {"rate 7999", vlpc(7999, 1, {1})},
        {"three channels", vlpc(48000, 3, {1, 2, 3})},
        {"short header", {'V', 'L', 'P', 'C', 0, 0}},
        {"magic", badMagic},
        {"truncated samples", vlpc(48000, 2, {1, 2}, 5)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parsePcm(c.bytes));
    }
}

TEST(Peaks, FoldEveryFourthSampleIntoNormalisedBuckets) {
    AudioBuffer shortOne;
    shortOne.sampleRate = 48000;
    shortOne.channels.assign(2, std::vector<float>(14400, 0.0F)); // 0.3 s
    shortOne.channels[1][800] = -0.25F;                           // bucket 0 (900 samples each)
    shortOne.channels[0][9000] = 0.5F;                            // bucket 10
    shortOne.channels[0][9001] = 0.9F;                            // not a fourth sample: not looked at
    const WaveData wave = bufferPeaks(shortOne);
    ASSERT_EQ(wave.peaks.size(), 16u) << "floor(0.3 x 20) = 6 is raised to 16";
    EXPECT_DOUBLE_EQ(wave.duration, 0.3);
    // Peaks are magnitudes divided by the loudest one looked at: 0.25 / 0.5 = 0.5. Had the 0.9 at
    // frame 9001 counted, this would be about 0.28.
    EXPECT_FLOAT_EQ(wave.peaks[0], 0.5F);
    EXPECT_FLOAT_EQ(wave.peaks[10], 1.0F);
    EXPECT_EQ(wave.peaks[5], 0.0F);

    AudioBuffer silent;
    silent.channels.assign(2, std::vector<float>(48000 * 3, 0.0F));
    // 3 s x 20 gives 60 buckets, under the limit of 2000. Normalising must not divide by the zero
    // maximum: a NaN would fail the comparison with 0 below.
    const WaveData quiet = bufferPeaks(silent, 2000);
    EXPECT_EQ(quiet.peaks.size(), 60u);
    EXPECT_TRUE(std::all_of(quiet.peaks.begin(), quiet.peaks.end(), [](float p) { return p == 0.0F; }));
    EXPECT_EQ(bufferPeaks(silent, 20).peaks.size(), 20u) << "never more than asked";
}

TEST(Peaks, AStreamFoldedInAnyChunksEqualsTheWholeBuffer) {
    // 1.234 s of stereo with a different value on every frame: buckets of 1,233 frames, whose ends are
    // not multiples of 4, and 10 frames after the last bucket that are never looked at.
    AudioBuffer buffer;
    buffer.sampleRate = 48000;
    const std::size_t frames = 59232;
    buffer.channels.assign(2, std::vector<float>(frames));
    for (std::size_t f = 0; f < frames; ++f) {
        buffer.channels[0][f] = std::sin(static_cast<float>(f) * 0.37F) * static_cast<float>(f % 977) / 977.0F;
        buffer.channels[1][f] = -std::cos(static_cast<float>(f) * 0.11F) * static_cast<float>(f % 613) / 613.0F;
    }
    const WaveData whole = bufferPeaks(buffer);
    ASSERT_EQ(whole.peaks.size(), 24u);
    // Chunks of 1 and 7 frames break up the four-frame stride, so the fold has to keep its place
    // between add calls. With 1024 the last chunk is short, 864 frames.
    for (std::size_t chunk : {1u, 7u, 1024u, 59232u}) {
        SCOPED_TRACE(chunk);
        PeakFold fold(frames, buffer.duration(), 2000);
        std::vector<float> interleaved;
        for (std::size_t at = 0; at < frames; at += chunk) {
            const std::size_t n = std::min(chunk, frames - at);
            interleaved.clear();
            for (std::size_t f = at; f < at + n; ++f) {
                interleaved.push_back(buffer.channels[0][f]);
                interleaved.push_back(buffer.channels[1][f]);
            }
            fold.add(interleaved.data(), n, 2);
        }
        EXPECT_EQ(fold.finish().peaks, whole.peaks);
    }
}

// Members are built in the order declared and destroyed in reverse: tracks is given the engine's
// address and track refers into tracks, so the order must stay as it is.
struct TrackRig {
    AudioEngine engine{test::pumpedEngine(48000 * 4)};
    AudioTracks tracks{&engine};
    AudioTrack& track = tracks.videoTrack;
};

TEST(AudioTrack, SyncStartsNearTheStartAndKeepsRunningWithinTolerance) {
    struct Case {
        double wanted;
        bool plays;
    };
    for (const Case& c : {Case{-0.01, true}, Case{-0.03, false}}) {
        SCOPED_TRACE(c.wanted);
        TrackRig rig;
        rig.track.setBuffer(numbered(2.0));
        rig.track.sync(c.wanted);
        EXPECT_EQ(rig.track.playing(), c.plays);
        rig.engine.pump(1024);
        if (c.plays) {
            EXPECT_EQ(rig.engine.captured()[0], 1 / 10000.0F) << "from offset 0";
        }
    }

    TrackRig rig;
    rig.track.setBuffer(numbered(3.0));
    rig.track.playAt(1.0);
    rig.engine.pump(4800);
    EXPECT_DOUBLE_EQ(rig.track.position(), 1.1);
    rig.track.sync(1.15); // 0.05 off: left running
    // Nothing is pumped after the 4800 frames that moved 1.0 to 1.1, so a changed position can
    // only come from sync restarting the track.
    EXPECT_DOUBLE_EQ(rig.track.position(), 1.1);
    rig.track.sync(1.17); // 0.07 off: restarted there
    EXPECT_DOUBLE_EQ(rig.track.position(), 1.17);
    EXPECT_TRUE(rig.track.playing());
}

TEST(AudioTrack, PlayAtPastTheEndStopsAndStaysSilentAndPlayingEndsWithTheBuffer) {
    TrackRig rig;
    rig.track.setBuffer(numbered(0.5));
    rig.track.playAt(0.4);
    EXPECT_TRUE(rig.track.playing());
    rig.track.playAt(0.6);
    EXPECT_FALSE(rig.track.playing());
    // The sound asked for at 0.4 had not been rendered when the second playAt stopped it, so not
    // even its first frame may be heard.
    rig.engine.pump(48000);
    const auto heard = rig.engine.captured();
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float s) { return s == 0.0F; }));

    rig.track.playAt(0.4);
    // From 0.4 to the end at 0.5 are 4800 frames: 2400 leave the track halfway, and the next 4800
    // run past the end.
    rig.engine.pump(2400);
    EXPECT_TRUE(rig.track.playing());
    rig.engine.pump(4800);
    EXPECT_FALSE(rig.track.playing()) << "the source ended by itself";
    EXPECT_EQ(rig.track.position(), -1.0);
}

TEST(AudioTrack, BlipIsAShortTasteUnlessMuted) {
    TrackRig rig;
    rig.track.setBuffer(numbered(2.0));
    rig.track.setMuted(true);
    rig.track.blip(1.0);
    rig.engine.pump(12000);
    auto heard = rig.engine.captured();
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float s) { return s == 0.0F; }));

    rig.track.setMuted(false);
    rig.track.blip(1.0, 100);
    rig.engine.pump(12000);
    // captured() keeps earlier output, so the 12000 muted frames are skipped.
    heard = rig.engine.captured().subspan(12000);
    const auto sounding = std::count_if(heard.begin(), heard.end(), [](float s) { return s != 0.0F; });
    EXPECT_EQ(sounding, 4800) << "100 ms at 48 kHz";
    EXPECT_EQ(heard[0], static_cast<float>(48000 % 9973 + 1) / 10000.0F);
}

TEST(AudioTrack, ReplacedBuffersAreReleasedOnlyAfterTheAudioThreadLetGo) {
    TrackRig rig;
    auto first = numbered(1.0);
    std::weak_ptr<const AudioBuffer> watch = first;
    // Moving the pointer in gives up the test's own reference; otherwise watch could not expire.
    rig.track.setBuffer(std::move(first));
    rig.track.playAt(0.0);
    rig.track.setBuffer(numbered(1.0));
    EXPECT_FALSE(watch.expired()) << "the stop has not reached the audio thread yet";
    rig.engine.pump(1024);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(engineNow(nullptr));
    EXPECT_TRUE(engineNow(&rig.engine));
}

} // namespace
} // namespace velvane
