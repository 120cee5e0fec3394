#include "audio/click_wav.h"

#include "audio/offline_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sys/mman.h>

namespace velvane {

namespace {

void putU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

void putText(std::uint8_t* at, const char* text) { std::memcpy(at, text, std::strlen(text)); }

std::int16_t pcm16(float s) {
    // NaN would make the cast undefined; it can only come from a broken voice, so it is written as silence.
    const double c = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
    return static_cast<std::int16_t>(c < 0 ? c * 32768.0 : c * 32767.0);
}

// A click track is tens of megabytes of fresh memory; taken in 4 KiB pages, the page faults cost more than
// the render. Huge pages, where the system offers them on request, remove most of them (only a hint).
void preferHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = 2U << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The file's bytes, zero (silence) after the header, in one allocation.
std::vector<std::uint8_t> wavWithHeader(std::size_t sampleCount, int sampleRate,
                                        std::optional<std::uint64_t> timeReference, int channels = 1) {
    const std::size_t b = timeReference ? BEXT_CHUNK_BYTES : 0;
    const std::size_t d = sampleCount * 2;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + b + d);
    preferHugePages(bytes.data(), bytes.capacity());
    bytes.resize(44 + b + d);
    std::uint8_t* out = bytes.data();
    putText(out, "RIFF");
    putU32(out + 4, static_cast<std::uint32_t>(36 + b + d));
    putText(out + 8, "WAVE");
    if (timeReference) {
        putText(out + 12, "bext");
        putU32(out + 16, 602);
        putText(out + 20, "Velvane click");
        putU32(out + 358, static_cast<std::uint32_t>(*timeReference & 0xFFFFFFFFU));
        putU32(out + 362, static_cast<std::uint32_t>(*timeReference >> 32));
        putU16(out + 366, 0);
    }
    putText(out + 12 + b, "fmt ");
    putU32(out + 16 + b, 16);
    putU16(out + 20 + b, 1);
    putU16(out + 22 + b, static_cast<std::uint16_t>(channels));
    putU32(out + 24 + b, static_cast<std::uint32_t>(sampleRate));
    putU32(out + 28 + b, static_cast<std::uint32_t>(sampleRate) * 2 * static_cast<std::uint32_t>(channels));
    putU16(out + 32 + b, static_cast<std::uint16_t>(2 * channels));
    putU16(out + 34 + b, 16);
    putText(out + 36 + b, "data");
    putU32(out + 40 + b, static_cast<std::uint32_t>(d));
    return bytes;
}

// What a render needs to know before any sample is made.
struct ClickPlan {
    std::vector<ScheduledClick> clicks; // shifted by the pre-roll, sorted by time
    int sampleRate = CLICK_RATE_48K;
    std::int64_t frames = 0;
    double preRoll = 0;
    std::optional<std::uint64_t> timeReference;
    std::array<std::vector<float>, 3> shapes; // one click of each kind, by ClickKind
};

ClickPlan planClicks(std::span<const ClickEvent> events, double tail, const ClickWavOpts& opts) {
    ClickPlan p;
    double earliest = 0;
    for (const ClickEvent& c : opts.countOff) earliest = std::min(earliest, c.time);
    p.preRoll = opts.countOff.empty() ? 0.0 : std::max(0.0, -earliest);
    p.sampleRate = opts.sampleRate == CLICK_RATE_44K ? CLICK_RATE_44K : CLICK_RATE_48K;
    p.clicks.reserve(opts.countOff.size() + events.size());
    for (const ClickEvent& c : opts.countOff) p.clicks.push_back({c.time + p.preRoll, c.kind});
    for (const ClickEvent& c : events)
        if (c.time >= 0) p.clicks.push_back({c.time + p.preRoll, c.kind});
    std::stable_sort(p.clicks.begin(), p.clicks.end(),
                     [](const ScheduledClick& a, const ScheduledClick& b) { return a.atSeconds < b.atSeconds; });
    const double last = p.clicks.empty() ? 0.0 : std::max(0.0, p.clicks.back().atSeconds);
    const double rate = p.sampleRate;
    const double wanted = std::ceil((last + tail) * rate);
    p.frames = std::max<std::int64_t>(
        p.sampleRate, std::isfinite(wanted) ? static_cast<std::int64_t>(std::min(wanted, 1e15)) : p.sampleRate);
    p.frames = std::min(p.frames, MAX_WAV_SAMPLES);
    if (opts.bwfStartSeconds) {
        const double x = (*opts.bwfStartSeconds - p.preRoll) * rate;
        const double rounded = std::floor(x) + (x - std::floor(x) >= 0.5 ? 1 : 0);
        p.timeReference = static_cast<std::uint64_t>(std::max(0.0, rounded));
    }
    // A click is a function of the distance from its start alone (the punch filter starts from rest each
    // time and every hit reads this render's one noise buffer), so each kind is rendered once by the click
    // voice and placed at every start frame: the mixer's result at the cost of a copy per click.
    std::mt19937 rng(opts.noiseSeed ? *opts.noiseSeed : std::random_device{}());
    const AudioBuffer noise = buildPunchBuffer(p.sampleRate, rng);
    for (ClickKind kind : {ClickKind::down, ClickKind::beat, ClickKind::hit}) {
        ClickVoice voice;
        voice.begin(kind, &noise, p.sampleRate);
        std::vector<float>& shape = p.shapes[static_cast<std::size_t>(kind)];
        shape.assign(static_cast<std::size_t>(voice.lengthFrames()), 0.0F);
        voice.renderAdd(shape.data(), 0, static_cast<int>(shape.size()));
    }
    return p;
}

// Hands over each run of overlapping clicks, mixed and through the file gain, as (first frame, samples);
// everything between runs is silence.
void forEachClickRun(const ClickPlan& p, const std::function<void(std::int64_t, std::span<const float>)>& take) {
    std::vector<float> run;
    std::int64_t runStart = 0;
    std::int64_t runEnd = 0;
    auto flush = [&]() {
        if (runEnd <= runStart) return;
        // Voices are summed first and the gain applied to the sum, as the mixer's click bus does.
        for (float& s : run) s *= CLICK_FILE_GAIN;
        take(runStart, run);
    };
    for (const ScheduledClick& c : p.clicks) {
        const std::int64_t start = std::max<std::int64_t>(0, std::llround(c.atSeconds * p.sampleRate));
        const std::vector<float>& shape = p.shapes[static_cast<std::size_t>(c.kind)];
        const std::int64_t end = std::min<std::int64_t>(p.frames, start + static_cast<std::int64_t>(shape.size()));
        if (start >= end) continue;
        if (start >= runEnd) {
            flush();
            run.clear();
            runStart = start;
            runEnd = start;
        }
        if (end > runEnd) {
            run.resize(static_cast<std::size_t>(end - runStart), 0.0F);
            runEnd = end;
        }
        float* at = run.data() + (start - runStart);
        for (std::int64_t i = 0; i < end - start; ++i) at[i] += shape[static_cast<std::size_t>(i)];
    }
    flush();
}

} // namespace

std::vector<std::uint8_t> encodeWav16(std::span<const float> samples, int sampleRate,
                                      std::optional<std::uint64_t> timeReference) {
    std::vector<std::uint8_t> bytes = wavWithHeader(samples.size(), sampleRate, timeReference);
    std::uint8_t* at = bytes.data() + 44 + (timeReference ? BEXT_CHUNK_BYTES : 0);
    for (float s : samples) {
        putU16(at, static_cast<std::uint16_t>(pcm16(s)));
        at += 2;
    }
    return bytes;
}

std::vector<std::uint8_t> encodeWav16Stereo(std::span<const float> left, std::span<const float> right, int sampleRate,
                                            std::optional<std::uint64_t> timeReference) {
    const std::size_t frames = std::min(left.size(), right.size());
    std::vector<std::uint8_t> bytes = wavWithHeader(frames * 2, sampleRate, timeReference, 2);
    std::uint8_t* at = bytes.data() + 44 + (timeReference ? BEXT_CHUNK_BYTES : 0);
    for (std::size_t i = 0; i < frames; ++i) {
        putU16(at, static_cast<std::uint16_t>(pcm16(left[i])));
        putU16(at + 2, static_cast<std::uint16_t>(pcm16(right[i])));
        at += 4;
    }
    return bytes;
}

ClickRender renderClickSamples(std::span<const ClickEvent> events, double tail, const ClickWavOpts& opts) {
    const ClickPlan p = planClicks(events, tail, opts);
    ClickRender r;
    r.sampleRate = p.sampleRate;
    r.preRoll = p.preRoll;
    r.timeReference = p.timeReference;
    r.samples.assign(static_cast<std::size_t>(p.frames), 0.0F);
    forEachClickRun(p, [&](std::int64_t from, std::span<const float> run) {
        std::copy(run.begin(), run.end(), r.samples.begin() + from);
    });
    return r;
}

std::vector<std::uint8_t> renderClickWav(std::span<const ClickEvent> events, double tail, const ClickWavOpts& opts) {
    const ClickPlan p = planClicks(events, tail, opts);
    std::vector<std::uint8_t> bytes = wavWithHeader(static_cast<std::size_t>(p.frames), p.sampleRate, p.timeReference);
    std::uint8_t* data = bytes.data() + 44 + (p.timeReference ? BEXT_CHUNK_BYTES : 0);
    // Silence is already in place (zero bytes); only the clicks are converted.
    forEachClickRun(p, [&](std::int64_t from, std::span<const float> run) {
        std::uint8_t* at = data + from * 2;
        for (float s : run) {
            putU16(at, static_cast<std::uint16_t>(pcm16(s)));
            at += 2;
        }
    });
    return bytes;
}

} // namespace velvane
