#include "audio/ltc_track.h"

#include "audio/click_policy.h"
#include "audio/click_track.h"
#include "timing-core/exact_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace velvane {
namespace {

// A reader of SMPTE linear timecode written here from the standard's description, sharing nothing with the
// encoder: biphase-mark puts a transition at every bit boundary and another in the middle of a one; a frame
// is 80 bits ending in the sync word 0011 1111 1111 1101; the label is BCD in bits 0-3 and 8-9 (frames),
// 16-19 and 24-26 (seconds), 32-35 and 40-42 (minutes), 48-51 and 56-57 (hours); bit 10 flags drop-frame.
struct ReadFrame {
    Timecode tc;
    bool drop = false;
    double startSample = 0; // where the frame's first bit begins
};

std::vector<ReadFrame> readLtc(const std::vector<float>& samples, double samplesPerBit) {
    // Zero crossings, placed between samples by linear interpolation.
    std::vector<double> crossings;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const float a = samples[i - 1];
        const float b = samples[i];
        if ((a < 0) != (b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    std::vector<int> bits;
    std::vector<double> bitStarts;
    std::vector<ReadFrame> frames;
    bool halfPending = false;
    double pendingStart = 0;
    const auto takeBit = [&](int bit, double start) {
        bits.push_back(bit);
        bitStarts.push_back(start);
        static constexpr int SYNC[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
        const std::size_t n = bits.size();
        if (n < 80) return;
        for (int k = 0; k < 16; ++k)
            if (bits[n - 16 + static_cast<std::size_t>(k)] != SYNC[k]) return;
        const int* f = bits.data() + (n - 80);
        const auto bcd = [&](int from, int count) {
            int v = 0;
            for (int k = 0; k < count; ++k) v |= f[from + k] << k;
            return v;
        };
        ReadFrame r;
        r.tc = {bcd(48, 4) + 10 * bcd(56, 2), bcd(32, 4) + 10 * bcd(40, 3), bcd(16, 4) + 10 * bcd(24, 3),
                bcd(0, 4) + 10 * bcd(8, 2)};
        r.drop = f[10] == 1;
        r.startSample = bitStarts[n - 80];
        frames.push_back(r);
    };
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const double interval = crossings[i] - crossings[i - 1];
        if (interval < 0.75 * samplesPerBit) {
            if (halfPending) {
                takeBit(1, pendingStart);
                halfPending = false;
            } else {
                halfPending = true;
                pendingStart = crossings[i - 1];
            }
        } else {
            halfPending = false; // a lone half bit can only be the reader joining mid-bit
            takeBit(0, crossings[i - 1]);
        }
    }
    return frames;
}

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct Wav {
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::vector<float>> channel;
};

// Walks the RIFF chunks like any reader would.
Wav parseWav(const std::vector<std::uint8_t>& b) {
    Wav w;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id(reinterpret_cast<const char*>(&b[at]), 4);
        const std::uint32_t size = u32(b, at + 4);
        if (id == "fmt ") {
            w.channels = b[at + 10] | (b[at + 11] << 8);
            w.sampleRate = static_cast<int>(u32(b, at + 12));
        } else if (id == "data") {
            w.channel.assign(static_cast<std::size_t>(w.channels), {});
            const std::size_t frames = size / (2U * static_cast<std::size_t>(w.channels));
            for (std::size_t i = 0; i < frames; ++i)
                for (int c = 0; c < w.channels; ++c) {
                    std::int16_t s = 0;
                    std::memcpy(
                        &s, &b[at + 8 + (i * static_cast<std::size_t>(w.channels) + static_cast<std::size_t>(c)) * 2],
                        2);
                    w.channel[static_cast<std::size_t>(c)].push_back(static_cast<float>(s) / 32768.0F);
                }
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// Every frame read back carries the label of the picture frame that starts where it starts.
void expectEveryFrameAtItsPosition(const std::vector<float>& ltc, int sampleRate, const Cue& cue, double preRoll) {
    const ExactRate r = exactRate(cue.rate);
    const double fps = static_cast<double>(r.num) / static_cast<double>(r.den);
    const double samplesPerFrame = sampleRate / fps;
    const std::vector<ReadFrame> frames = readLtc(ltc, samplesPerFrame / 80.0);
    const double framesInFile = static_cast<double>(ltc.size()) / samplesPerFrame;
    // All but the frames at the file's edges, whose first or last transition lies outside the samples.
    ASSERT_GE(static_cast<double>(frames.size()), std::floor(framesInFile) - 2);
    const double atZero = static_cast<double>(tcToFrames(cue.startTC, cue.rate)) - preRoll * fps;
    double previous = 0;
    for (const ReadFrame& f : frames) {
        const double position = atZero + f.startSample / samplesPerFrame;
        const double frame = std::round(position);
        if (&f != &frames.front()) {
            ASSERT_EQ(frame, previous + 1) << "a frame went missing";
        }
        previous = frame;
        ASSERT_NEAR(position, frame, 2.0 / samplesPerFrame) << "frame starting at sample " << f.startSample;
        ASSERT_EQ(formatTC(f.tc, cue.rate), formatTC(framesToTC(frame, cue.rate), cue.rate))
            << "at sample " << f.startSample;
        ASSERT_EQ(f.drop, rateInfo(cue.rate).drop);
    }
}

Cue shortCue(RateKey rate, Timecode start) {
    Cue cue = defaultCue();
    cue.rate = rate;
    cue.startTC = start;
    cue.hits.clear();
    return cue;
}

TEST(LtcTrack, EveryFrameReadsBackAsItsPosition) {
    struct Case {
        RateKey rate;
        Timecode start;
        int sampleRate;
    };
    // Across a second, a drop-frame minute and midnight (the count-off carries the labels before the start).
    const Case cases[] = {{RateKey::R24, {0, 0, 0, 0}, 48000},
                          {RateKey::R25, {10, 0, 0, 0}, 44100},
                          {RateKey::R29_97df, {0, 1, 0, 2}, 48000},
                          {RateKey::R29_97df, {0, 10, 0, 0}, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rateKeyText(c.rate)) + " at " + std::to_string(c.sampleRate));
        const Cue cue = shortCue(c.rate, c.start);
        const CueReport report = reportCue(cue);
        const double preRoll = -countOffClicks(report).front().time;
        const Wav stereo = parseWav(renderCueClickLtcWav(cue, report, c.sampleRate, 1U));
        ASSERT_EQ(stereo.channels, 2);
        ASSERT_EQ(stereo.sampleRate, c.sampleRate);
        expectEveryFrameAtItsPosition(stereo.channel[1], c.sampleRate, cue, preRoll);

        const Wav alone = parseWav(renderCueLtcWav(cue, report, c.sampleRate));
        ASSERT_EQ(alone.channels, 1);
        EXPECT_EQ(alone.channel[0].size(), stereo.channel[1].size());
        expectEveryFrameAtItsPosition(alone.channel[0], c.sampleRate, cue, preRoll);
    }
}

TEST(LtcTrack, ClickChannelIsTheClickFileAndTheTimeReferenceIsKept) {
    const Cue cue = shortCue(RateKey::R25, {1, 0, 10, 0});
    const CueReport report = reportCue(cue);
    const std::vector<std::uint8_t> stereo = renderCueClickLtcWav(cue, report, 48000, 7U);
    const std::vector<std::uint8_t> mono = renderCueClickWav(cue, report, 48000, 7U);
    const Wav s = parseWav(stereo);
    const Wav m = parseWav(mono);
    EXPECT_EQ(s.channel[0], m.channel[0]);
    EXPECT_EQ(u32(stereo, 358), u32(mono, 358));
    EXPECT_EQ(u32(renderCueLtcWav(cue, report, 48000), 358), u32(mono, 358));
}

TEST(LtcTrack, SamplesStartMidFrameWhenThePlayheadDoes) {
    // Half a frame in: the first full frame read starts half a frame into the samples.
    const std::vector<float> ltc = renderLtcSamples({1, 0, 0, 0}, RateKey::R25, 0.02, 48000, 48000);
    const std::vector<ReadFrame> frames = readLtc(ltc, 1920.0 / 80.0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(formatTC(frames.front().tc, RateKey::R25), "01:00:00:01");
    EXPECT_NEAR(frames.front().startSample, 960.0, 2.0);
}

} // namespace
} // namespace velvane
