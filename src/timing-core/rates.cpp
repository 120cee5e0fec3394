/*
 * Converts between typed or printed timecode labels, whole frame counts and real seconds for a
 * fixed table of rates. Labels become frames by the nominal count and frames become seconds by the
 * true fps, so going from label to seconds or back passes through a frame count. Drop-frame
 * changes only the label-to-frame step and its inverse. Typed text is split first and
 * range-checked second, because the valid range depends on the rate.
 */
#include "timing-core/rates.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velvane {
namespace {

struct RateRow {
    RateKey key;
    std::string_view text;
    RateInfo info;
    std::string_view label;
};

// The only place the rate numbers live. The fractional rates are the exact double quotients.
constexpr std::array<RateRow, 6> RATES{{
    {RateKey::R24, "24", {24, 24.0, false}, "24 fps · film"},
    {RateKey::R23_976, "23.976", {24, 24000.0 / 1001.0, false}, "23.976 fps · 24p / pulldown"},
    {RateKey::R25, "25", {25, 25.0, false}, "25 fps · PAL"},
    {RateKey::R29_97nd, "29.97nd", {30, 30000.0 / 1001.0, false}, "29.97 fps · non-drop"},
    {RateKey::R29_97df, "29.97df", {30, 30000.0 / 1001.0, true}, "29.97 fps · drop-frame"},
    {RateKey::R30, "30", {30, 30.0, false}, "30 fps"},
}};

// Indexes by enum value, so the rows of RATES must stay in the order RateKey declares them; moving
// a row alone would give one key another key's numbers.
const RateRow& row(RateKey key) { return RATES[static_cast<std::size_t>(key)]; }

// Rounds toward minus infinity where C++ division truncates toward zero, so counts below zero keep
// stepping evenly: -1 / 30 gives -1 here, not 0, and floorMod then gives 29.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Typed digits can be arbitrarily long; anything past this already fails every range check, so the
// value saturates here instead of overflowing.
constexpr std::int64_t FIELD_CAP = 999'999'999'999;

std::string twoDigits(std::int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

const RateInfo& rateInfo(RateKey key) { return row(key).info; }

std::string_view rateKeyText(RateKey key) { return row(key).text; }

// Exact match only, with no trimming: "29.97" alone is not a key, because the nd or df suffix
// decides the labelling.
std::optional<RateKey> parseRateKey(std::string_view text) {
    for (const auto& r : RATES)
        if (r.text == text) return r.key;
    return std::nullopt;
}

std::string_view tcSeparator(RateKey key) { return rateInfo(key).drop ? ";" : ":"; }

std::int64_t tcToFrames(const Timecode& tc, RateKey key) {
    const RateInfo& r = rateInfo(key);
    const std::int64_t naive = ((tc.hh * 60 + tc.mm) * 60 + tc.ss) * r.nominal + tc.ff;
    if (!r.drop) return naive;
    // Labels ;00 and ;01 are skipped at the start of every minute not divisible by ten.
    const std::int64_t minutes = tc.hh * 60 + tc.mm;
    // The floorDiv term hands back the tenth minutes, which skip nothing. 01:00:00;00 is 108000
    // naive, minus 2 * (60 - 6) = 108, so 107892 frames.
    return naive - 2 * (minutes - floorDiv(minutes, 10));
}

Timecode framesToTC(double frames, RateKey key) {
    const RateInfo& r = rateInfo(key);
    const std::int64_t n = r.nominal;
    std::int64_t f = saturatingInt64(roundHalfUp(frames));
    if (r.drop) {
        // Puts the skipped labels back so the plain divisions below work. Ten minutes hold 18000 -
        // 18 = 17982 frames, and a minute that skips two labels holds 1798.
        const std::int64_t per10 = n * 600 - 2 * 9;
        const std::int64_t perMin = n * 60 - 2;
        const std::int64_t d = floorDiv(f, per10);
        const std::int64_t m = floorMod(f, per10);
        // The first minute of each ten has 1800 frames, hence m - 2 before dividing: frame 1799
        // stays 00:00:59;29, while 1800 gains 2 and reads 00:01:00;02. Without the m > 2 test, an
        // m of 0 or 1 would floor to -1 and lose two labels.
        f = (m > 2) ? f + 18 * d + 2 * floorDiv(m - 2, perMin) : f + 18 * d;
    }
    const std::int64_t s = floorDiv(f, n);
    // Floored parts let a negative count wrap back from midnight: -1 at 24 fps reads 23:59:59:23.
    return Timecode{floorMod(floorDiv(s, 3600), 24), floorMod(floorDiv(s, 60), 60), floorMod(s, 60), floorMod(f, n)};
}

double framesToSeconds(double frames, RateKey key) { return frames / rateInfo(key).fps; }

double secondsToFrames(double seconds, RateKey key) { return seconds * rateInfo(key).fps; }

double tcToSeconds(const Timecode& tc, RateKey key) {
    return framesToSeconds(static_cast<double>(tcToFrames(tc, key)), key);
}

Timecode secondsToTC(double seconds, RateKey key) { return framesToTC(secondsToFrames(seconds, key), key); }

std::string formatTC(const Timecode& tc, RateKey key) {
    std::string out = twoDigits(tc.hh);
    out += ':';
    out += twoDigits(tc.mm);
    out += ':';
    out += twoDigits(tc.ss);
    out += tcSeparator(key);
    out += twoDigits(tc.ff);
    return out;
}

// Takes two to four unsigned fields split by a colon, semicolon, point or comma, so the separator
// typed says nothing about drop-frame. "1:02:03" becomes 1 minute, 2 seconds, 3 frames. Ranges are
// left to validateTimecode.
std::optional<Timecode> parseTC(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    std::array<std::int64_t, 4> fields{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < text.size() && text[end] != ':' && text[end] != ';' && text[end] != '.' && text[end] != ',') ++end;
        // Checked before the store below, so a fifth field is refused and not written past the
        // array.
        if (count == fields.size()) return std::nullopt;
        const std::string_view field = trim(text.substr(start, end - start));
        // Also refuses a trailing separator: "1:2:" leaves an empty last field.
        if (field.empty()) return std::nullopt;
        std::int64_t value = 0;
        for (char c : field) {
            if (c < '0' || c > '9') return std::nullopt;
            value = std::min(FIELD_CAP, value * 10 + (c - '0'));
        }
        fields[count++] = value;
        if (end == text.size()) break;
        start = end + 1;
    }
    if (count < 2) return std::nullopt;
    // Fields align from the right: frames last, missing leading fields are zero.
    std::array<std::int64_t, 4> aligned{};
    for (std::size_t i = 0; i < count; ++i) aligned[4 - count + i] = fields[i];
    return Timecode{aligned[0], aligned[1], aligned[2], aligned[3]};
}

TCValidation validateTimecode(const Timecode& tc, RateKey key) {
    const std::array<std::pair<std::int64_t, const char*>, 4> named{
        {{tc.hh, "hours"}, {tc.mm, "minutes"}, {tc.ss, "seconds"}, {tc.ff, "frames"}}};
    for (const auto& [value, name] : named)
        if (value < 0) return {false, std::string(name) + " must be a non-negative integer"};
    if (tc.hh > 23) return {false, "hours must be 0–23"};
    if (tc.mm > 59) return {false, "minutes must be 0–59"};
    if (tc.ss > 59) return {false, "seconds must be 0–59"};
    const RateInfo& r = rateInfo(key);
    if (tc.ff >= r.nominal)
        return {false, "frames must be 0–" + std::to_string(r.nominal - 1) + " at " + std::string(rateKeyText(key))};
    // Only second zero of a minute not divisible by ten lacks ;00 and ;01, so 00:01:00;01 fails
    // while 00:10:00;01 passes.
    if (r.drop && tc.ss == 0 && tc.mm % 10 != 0 && tc.ff < 2)
        return {false, "frame ;0" + std::to_string(tc.ff) + " is dropped at minute " + std::to_string(tc.mm) +
                           " (drop-frame). First valid frame is ;02"};
    return {};
}

TCParse parseAndValidateTC(std::string_view text, RateKey key) {
    const std::optional<Timecode> tc = parseTC(text);
    if (!tc) return {std::nullopt, "Could not read a timecode"};
    TCValidation v = validateTimecode(*tc, key);
    if (!v.ok) return {std::nullopt, std::move(v.reason)};
    return {tc, {}};
}

std::int64_t framesAtRate(std::int64_t frames, RateKey from, RateKey to) {
    // An equal rate skips the trip through doubles. Otherwise 100 frames at 24 fps are 104.17 at
    // 25 and come back as 104.
    if (from == to) return frames;
    return saturatingInt64(roundHalfUp(static_cast<double>(frames) / rateInfo(from).fps * rateInfo(to).fps));
}

double realSecondsPerLabeledHour(RateKey key) { return tcToSeconds(Timecode{1, 0, 0, 0}, key); }

RateDescription rateDescription(RateKey key) {
    const double real = realSecondsPerLabeledHour(key);
    const double delta = real - 3600.0;
    std::string hint;
    // Tested before the delta, because a drop-frame hour lasts 3599.996 s and would pass as exact
    // below. A non-drop hour at 29.97 lasts 3603.6 s, so its label runs long.
    if (rateInfo(key).drop)
        hint = "1 hr TC ≈ " + fixed(real, 3) + " s real (≈ wall clock)";
    else if (std::abs(delta) < 0.01)
        hint = "1 hr TC = " + fixed(real, 1) + " s real";
    else
        hint = "1 hr TC = " + fixed(real, 1) + " s real" + (delta > 0 ? " (label runs long)" : " (label runs short)");
    return RateDescription{key, std::string(row(key).label), std::move(hint), rateInfo(key).drop};
}

FeetFrames framesToFeetFrames(double frames, int framesPerFoot) {
    framesPerFoot = std::max(1, framesPerFoot); // a zero or negative gauge has no feet; never divide by it
    const std::int64_t f = saturatingInt64(roundHalfUp(frames));
    // Floored like the timecode: -1 frame at 16 per foot is foot -1, frame 15.
    return FeetFrames{floorDiv(f, framesPerFoot), floorMod(f, framesPerFoot)};
}

std::string formatFeetFrames(double frames, int framesPerFoot) {
    const FeetFrames ff = framesToFeetFrames(frames, framesPerFoot);
    return std::to_string(ff.feet) + "+" + twoDigits(ff.frames);
}

} // namespace velvane
