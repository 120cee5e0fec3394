#include "audio/click_wav.h"

#include "audio/offline_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace velvane {

namespace {

void putU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

void putText(std::vector<std::uint8_t>& out, std::size_t at, const char* text) {
    std::memcpy(out.data() + at, text, std::strlen(text));
}

} // namespace

std::vector<std::uint8_t> encodeWav16(std::span<const float> samples, int sampleRate,
                                      std::optional<std::uint64_t> timeReference) {
    const std::size_t b = timeReference ? BEXT_CHUNK_BYTES : 0;
    const std::size_t d = samples.size() * 2;
    std::vector<std::uint8_t> out(44 + b + d, 0);
    putText(out, 0, "RIFF");
    putU32(out, 4, static_cast<std::uint32_t>(36 + b + d));
    putText(out, 8, "WAVE");
    if (timeReference) {
        putText(out, 12, "bext");
        putU32(out, 16, 602);
        putText(out, 20, "Velvane click");
        putU32(out, 358, static_cast<std::uint32_t>(*timeReference & 0xFFFFFFFFU));
        putU32(out, 362, static_cast<std::uint32_t>(*timeReference >> 32));
        putU16(out, 366, 0);
    }
    putText(out, 12 + b, "fmt ");
    putU32(out, 16 + b, 16);
    putU16(out, 20 + b, 1);
    putU16(out, 22 + b, 1);
    putU32(out, 24 + b, static_cast<std::uint32_t>(sampleRate));
    putU32(out, 28 + b, static_cast<std::uint32_t>(sampleRate) * 2);
    putU16(out, 32 + b, 2);
    putU16(out, 34 + b, 16);
    putText(out, 36 + b, "data");
    putU32(out, 40 + b, static_cast<std::uint32_t>(d));
    std::size_t at = 44 + b;
    for (float s : samples) {
        // NaN would make the cast undefined; it can only come from a broken voice, so it is written as
        // silence.
        const double c = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
        const auto v = static_cast<std::int16_t>(c < 0 ? c * 32768.0 : c * 32767.0);
        putU16(out, at, static_cast<std::uint16_t>(v));
        at += 2;
    }
    return out;
}

ClickRender renderClickSamples(std::span<const ClickEvent> events, double tail, const ClickWavOpts& opts) {
    ClickRender r;
    double earliest = 0;
    for (const ClickEvent& c : opts.countOff)
        earliest = std::min(earliest, c.time);
    r.preRoll = opts.countOff.empty() ? 0.0 : std::max(0.0, -earliest);
    r.sampleRate = opts.sampleRate == CLICK_RATE_44K ? CLICK_RATE_44K : CLICK_RATE_48K;

    std::vector<ScheduledClick> list;
    list.reserve(opts.countOff.size() + events.size());
    for (const ClickEvent& c : opts.countOff)
        list.push_back({c.time + r.preRoll, c.kind});
    for (const ClickEvent& c : events)
        if (c.time >= 0) list.push_back({c.time + r.preRoll, c.kind});
    double last = 0;
    for (const ScheduledClick& c : list)
        last = std::max(last, c.atSeconds);

    const double rate = r.sampleRate;
    const auto frames =
        std::max<std::int64_t>(r.sampleRate, static_cast<std::int64_t>(std::ceil((last + tail) * rate)));
    std::mt19937 rng(opts.noiseSeed ? *opts.noiseSeed : std::random_device{}());
    const AudioBuffer noise = buildPunchBuffer(r.sampleRate, rng);
    r.samples = renderClicksOffline(list, r.sampleRate, frames, CLICK_FILE_GAIN, &noise);
    if (opts.bwfStartSeconds) {
        const double x = (*opts.bwfStartSeconds - r.preRoll) * rate;
        const double rounded = std::floor(x) + (x - std::floor(x) >= 0.5 ? 1 : 0);
        r.timeReference = static_cast<std::uint64_t>(std::max(0.0, rounded));
    }
    return r;
}

std::vector<std::uint8_t> renderClickWav(std::span<const ClickEvent> events, double tail,
                                         const ClickWavOpts& opts) {
    const ClickRender r = renderClickSamples(events, tail, opts);
    return encodeWav16(r.samples, r.sampleRate, r.timeReference);
}

} // namespace velvane
