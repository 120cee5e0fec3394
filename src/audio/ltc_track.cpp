#include "audio/ltc_track.h"

#include "audio/click_policy.h"
#include "timing-core/exact_rate.h"

#include <algorithm>
#include <cmath>
#include <ltc.h>
#include <memory>

namespace velvane {
namespace {

struct EncoderFree {
    void operator()(LTCEncoder* e) const { ltc_encoder_free(e); }
};
using Encoder = std::unique_ptr<LTCEncoder, EncoderFree>;

LTC_TV_STANDARD standardFor(RateKey rate) {
    switch (rateInfo(rate).nominal) {
    case 24:
        return LTC_TV_FILM_24;
    case 25:
        return LTC_TV_625_50;
    default:
        return LTC_TV_525_60;
    }
}

// Sets the next frame's label and the drop-frame flag (the label decides, not the encoder's guess from its
// speed, which would call 29.97 non-drop drop-frame).
void setLabel(LTCEncoder* e, const Timecode& tc, RateKey rate) {
    SMPTETimecode t{};
    std::copy_n("+0000", 6, t.timezone);
    t.hours = static_cast<unsigned char>(tc.hh);
    t.mins = static_cast<unsigned char>(tc.mm);
    t.secs = static_cast<unsigned char>(tc.ss);
    t.frame = static_cast<unsigned char>(tc.ff);
    ltc_encoder_set_timecode(e, &t);
    LTCFrame f{};
    ltc_encoder_get_frame(e, &f);
    f.dfbit = rateInfo(rate).drop ? 1 : 0;
    ltc_frame_set_parity(&f, standardFor(rate));
    ltc_encoder_set_frame(e, &f);
}

ClickRender cueClick(const Cue& cue, const CueReport& report, int sampleRate, std::optional<std::uint32_t> seed) {
    ClickWavOpts opts;
    opts.sampleRate = sampleRate;
    opts.countOff = countOffClicks(report);
    opts.bwfStartSeconds = tcToSeconds(cue.startTC, cue.rate);
    opts.noiseSeed = seed;
    const std::vector<ClickEvent> events = buildClickEvents(cue, report, true);
    return renderClickSamples(events, 1.0, opts);
}

} // namespace

std::vector<float> renderLtcSamples(const Timecode& startTC, RateKey rate, double fromSeconds, std::int64_t frames,
                                    int sampleRate) {
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(0, frames)), 0.0F);
    if (out.empty()) return out;
    const ExactRate r = exactRate(rate);
    const double fps = static_cast<double>(r.num) / static_cast<double>(r.den);
    const double samplesPerFrame = sampleRate / fps;
    Encoder encoder(ltc_encoder_create(sampleRate, fps, standardFor(rate), LTC_BGF_DONT_TOUCH));
    if (!encoder) return out; // only when memory runs out; the file then carries silence
    ltc_encoder_set_volume(encoder.get(), LTC_LEVEL_DBFS);
    std::vector<ltcsnd_sample_t> frame(ltc_encoder_get_buffersize(encoder.get()) + 16);

    // Frame counts are label counts; the first frame is the one under sample 0 (usually partly before it).
    const double atZero = static_cast<double>(tcToFrames(startTC, rate)) + fromSeconds * fps;
    const auto first = static_cast<std::int64_t>(std::floor(atZero));
    const auto startOf = [&](std::int64_t k) {
        return static_cast<std::int64_t>(std::llround((static_cast<double>(k) - atZero) * samplesPerFrame));
    };
    for (std::int64_t k = first; startOf(k) < frames; ++k) {
        setLabel(encoder.get(), framesToTC(static_cast<double>(k), rate), rate);
        ltc_encoder_encode_frame(encoder.get());
        const int made = ltc_encoder_copy_buffer(encoder.get(), frame.data());
        if (made <= 0) break;
        // Each frame is placed at its own exact start, so the code never drifts from the picture's frames;
        // the encoder's own rounding of a frame's length (a sample either way) is cut or held to fit.
        const std::int64_t begin = startOf(k);
        const std::int64_t end = std::min(frames, startOf(k + 1));
        for (std::int64_t s = std::max<std::int64_t>(begin, 0); s < end; ++s) {
            const std::int64_t i = std::min<std::int64_t>(s - begin, made - 1);
            out[static_cast<std::size_t>(s)] =
                (static_cast<float>(frame[static_cast<std::size_t>(i)]) - 128.0F) / 127.0F;
        }
    }
    return out;
}

std::vector<std::uint8_t> renderCueClickLtcWav(const Cue& cue, const CueReport& report, int sampleRate,
                                               std::optional<std::uint32_t> noiseSeed) {
    ClickRender click = cueClick(cue, report, sampleRate, noiseSeed);
    // Two channels halve how long a RIFF file can be.
    click.samples.resize(std::min<std::size_t>(click.samples.size(), static_cast<std::size_t>(MAX_WAV_SAMPLES / 2)));
    const std::vector<float> ltc = renderLtcSamples(cue.startTC, cue.rate, -click.preRoll,
                                                    static_cast<std::int64_t>(click.samples.size()), click.sampleRate);
    return encodeWav16Stereo(click.samples, ltc, click.sampleRate, click.timeReference);
}

Timecode ltcCodeAtFileStart(const Cue& cue, const CueReport& report) {
    double earliest = 0; // the first count-off click, seconds before bar 1; the file starts there
    for (const ClickEvent& c : countOffClicks(report)) earliest = std::min(earliest, c.time);
    const double day = secondsToFrames(24.0 * 3600.0, cue.rate);
    double frame = std::floor(secondsToFrames(tcToSeconds(cue.startTC, cue.rate) + earliest, cue.rate) + 1e-6);
    if (frame < 0) frame += std::round(day);
    return framesToTC(frame, cue.rate);
}

std::vector<std::uint8_t> renderCueLtcWav(const Cue& cue, const CueReport& report, int sampleRate) {
    const ClickRender click = cueClick(cue, report, sampleRate, 0U);
    const std::vector<float> ltc = renderLtcSamples(cue.startTC, cue.rate, -click.preRoll,
                                                    static_cast<std::int64_t>(click.samples.size()), click.sampleRate);
    return encodeWav16(ltc, click.sampleRate, click.timeReference);
}

} // namespace velvane
