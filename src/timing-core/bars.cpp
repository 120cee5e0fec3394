/*
 * Turns a list of meter changes into runs of equal-length bars and uses those runs to convert
 * between bar numbers and global beat indices. Calls that take raw signatures clean them, build
 * the runs and then query them; calls that take segments start at the query. Those segments must
 * be non-empty and ascending by bar, which barSegments ensures. Nothing is kept between calls, so
 * a changed meter list needs its segments built again.
 */
#include "timing-core/bars.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velvane {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

bool usable(double v) { return std::isfinite(v) && v > 0; }

// Precondition: the list is not empty, since front() is read without a check.
const BarSegment& segmentForBar(int bar, const std::vector<BarSegment>& segments) {
    // Last segment starting at or before the bar; bars before 1 use the first.
    auto it = std::upper_bound(segments.begin(), segments.end(), static_cast<double>(bar),
                               [](double b, const BarSegment& s) { return b < s.startBar; });
    return it == segments.begin() ? segments.front() : *std::prev(it);
}

double segmentEndIndex(const BarSegment& s) {
    return std::isinf(s.endBar) ? INF : s.startBeatIndex + s.bpb * (s.endBar - s.startBar);
}

} // namespace

// For example, 3/8 with a quarter beat unit gives 3 * 4 / 8 = 1.5.
double beatsPerBar(const TimeSignature& sig, double beatUnit) { return sig.numerator * beatUnit / sig.denominator; }

std::vector<TimeSignature> normalizeTimeSignatures(const std::vector<TimeSignature>& sigs) {
    std::vector<TimeSignature> kept;
    for (const TimeSignature& s : sigs) {
        // The range is tested before rounding, so a start bar of 0.6 is dropped rather than moved
        // to bar 1.
        if (!std::isfinite(s.startBar) || s.startBar < 1 || !usable(s.numerator) || !usable(s.denominator)) continue;
        // Clamping follows rounding: a numerator of 0.3 rounds to 0 and is lifted to 1, so no bar
        // has zero length and later divisions by bpb hold.
        const TimeSignature clean{roundHalfUp(s.startBar), std::clamp(roundHalfUp(s.numerator), 1.0, 99.0),
                                  std::clamp(roundHalfUp(s.denominator), 1.0, 64.0)};
        // Compared after rounding, so 2.5 and 3 name the same bar and the later entry replaces the
        // earlier one.
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const TimeSignature& k) { return k.startBar == clean.startBar; });
        if (same != kept.end())
            *same = clean;
        else
            kept.push_back(clean);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TimeSignature& a, const TimeSignature& b) { return a.startBar < b.startBar; });
    // A list that begins at bar 4 therefore reads as 4/4 for bars 1 to 3.
    if (kept.empty() || kept.front().startBar != 1) kept.insert(kept.begin(), DEFAULT_TIME_SIGNATURE);
    return kept;
}

std::vector<BarSegment> barSegments(const std::vector<TimeSignature>& sigs, double beatUnit) {
    const std::vector<TimeSignature> norm = normalizeTimeSignatures(sigs);
    std::vector<BarSegment> out;
    out.reserve(norm.size());
    double index = 0;
    for (std::size_t i = 0; i < norm.size(); ++i) {
        const double endBar = (i + 1 < norm.size()) ? norm[i + 1].startBar : INF;
        const double bpb = beatsPerBar(norm[i], beatUnit);
        out.push_back(BarSegment{norm[i].startBar, endBar, bpb, index});
        // With 4/4 from bar 1 and 3/4 from bar 5, in quarters, the second run starts at 4 * (5 -
        // 1) = 16.
        if (std::isfinite(endBar)) index += bpb * (endBar - norm[i].startBar);
    }
    return out;
}

double downbeatBeatIndex(int bar, const std::vector<BarSegment>& segments) {
    const BarSegment& s = segmentForBar(bar, segments);
    // Bars before 1 extrapolate backwards: in 4/4, bar 0 gives 0 + (0 - 1) * 4 = -4.
    return s.startBeatIndex + (bar - s.startBar) * s.bpb;
}

double downbeatBeatIndex(int bar, const std::vector<TimeSignature>& sigs, double beatUnit) {
    return downbeatBeatIndex(bar, barSegments(sigs, beatUnit));
}

TimeSignature timeSignatureAtBar(const std::vector<TimeSignature>& sigs, int bar) {
    const std::vector<TimeSignature> norm = normalizeTimeSignatures(sigs);
    auto it = std::upper_bound(norm.begin(), norm.end(), static_cast<double>(bar),
                               [](double b, const TimeSignature& s) { return b < s.startBar; });
    return it == norm.begin() ? norm.front() : *std::prev(it);
}

BarBeat beatIndexToBarBeat(double beatIndex, const std::vector<BarSegment>& segments) {
    // The comparison is strict, so an index exactly on a boundary belongs to the run that starts
    // there.
    auto it = std::find_if(segments.begin(), segments.end(),
                           [&](const BarSegment& s) { return segmentEndIndex(s) > beatIndex; });
    const BarSegment& s = (it == segments.end()) ? segments.back() : *it;
    const double local = beatIndex - s.startBeatIndex;
    // Floor, not truncation, keeps pickups right: index -1 in 4/4 gives whole = -1, hence bar 0,
    // beat 4.
    const double whole = std::floor(local / s.bpb);
    return BarBeat{saturatingInt(s.startBar + whole), local - whole * s.bpb + 1, s.bpb};
}

BarBeat beatIndexToBarBeat(double beatIndex, const std::vector<TimeSignature>& sigs, double beatUnit) {
    return beatIndexToBarBeat(beatIndex, barSegments(sigs, beatUnit));
}

std::string formatBarBeat(const BarBeat& pos) {
    char buf[64];
    if (pos.beat == std::floor(pos.beat))
        std::snprintf(buf, sizeof buf, "%d:%.0f", pos.bar, pos.beat);
    else
        std::snprintf(buf, sizeof buf, "%d:%.2f", pos.bar, pos.beat);
    return buf;
}

std::vector<EnumeratedBeat> enumerateBeats(int lastBar, const std::vector<TimeSignature>& sigs, double beatUnit) {
    std::vector<EnumeratedBeat> out;
    if (lastBar < 1) return out;
    const std::vector<BarSegment> segments = barSegments(sigs, beatUnit);
    std::size_t seg = 0;
    // The cursor seg only moves forward, so bars must be asked for in ascending order.
    auto downbeatOf = [&](int bar) {
        while (seg + 1 < segments.size() && segments[seg + 1].startBar <= bar) ++seg;
        return segments[seg].startBeatIndex + (bar - segments[seg].startBar) * segments[seg].bpb;
    };
    double downbeat = downbeatOf(1);
    for (int bar = 1;; ++bar) {
        out.push_back(EnumeratedBeat{downbeat, bar, 1, true});
        // Leaving here gives the last bar its downbeat alone and avoids computing bar + 1 past it.
        if (bar == lastBar) break;
        // Enumerated per bar: a bar that is not a whole number of beat units ends with a short beat and
        // the next bar counts again from its own downbeat.
        const double next = downbeatOf(bar + 1);
        // The small margin stops rounding error from adding a beat on top of the next downbeat.
        for (int beat = 2; downbeat + (beat - 1) < next - 1e-9; ++beat)
            out.push_back(EnumeratedBeat{downbeat + (beat - 1), bar, beat, false});
        downbeat = next;
    }
    return out;
}

} // namespace velvane
