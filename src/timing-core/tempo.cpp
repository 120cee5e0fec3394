#include "timing-core/tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace velvane {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool isConstant(const TempoSegment& s) { return std::abs(s.endTempo - s.startTempo) < TEMPO_EPS; }

double slope(const TempoSegment& s) { return (s.endTempo - s.startTempo) / (s.endBeat - s.startBeat); }

// Index of the first segment with beat < endBeat (size() when none): the segment a beat falls in, with
// an exact boundary resolving to the later segment.
std::size_t segmentForBeat(const TempoSegments& map, double beat) {
    const auto& list = map.list();
    if (std::isnan(beat)) return 0;
    if (!map.searchable()) {
        std::size_t i = 0;
        while (i < list.size() && !(beat < list[i].endBeat)) ++i;
        return i;
    }
    auto it =
        std::upper_bound(list.begin(), list.end(), beat, [](double b, const TempoSegment& s) { return b < s.endBeat; });
    return static_cast<std::size_t>(it - list.begin());
}

} // namespace

TempoSegments::TempoSegments(std::vector<TempoSegment> segments) : segments_(std::move(segments)) {
    startTimes_.reserve(segments_.size() + 1);
    double t = 0;
    startTimes_.push_back(t);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const double d = segDuration(segments_[i]);
        if (std::isnan(d) || d < 0) searchable_ = false;
        if (i > 0 && !(segments_[i].endBeat >= segments_[i - 1].endBeat)) searchable_ = false;
        t += d;
        startTimes_.push_back(t);
    }
}

double timeForBeats(double beats, double startTempo, double endTempo, double rampBeats) {
    if (std::abs(endTempo - startTempo) < TEMPO_EPS) return 60.0 * beats / startTempo;
    const double k = (endTempo - startTempo) / rampBeats;
    // log1p, not log of the ratio: a solver may leave the tempos 1e-9 apart, where the ratio loses
    // milliseconds to cancellation.
    return (60.0 / k) * std::log1p(k * beats / startTempo);
}

TempoSegment constantTail(double startBeat, double tempo) { return TempoSegment{startBeat, INF, tempo, tempo}; }

double segTimeForLocalBeats(const TempoSegment& s, double localBeats) {
    if (isConstant(s)) return 60.0 * localBeats / s.startTempo;
    return timeForBeats(localBeats, s.startTempo, s.endTempo, s.endBeat - s.startBeat);
}

double segBeatsForLocalTime(const TempoSegment& s, double localSeconds) {
    if (isConstant(s)) return s.startTempo * localSeconds / 60.0;
    const double k = slope(s);
    return s.startTempo * std::expm1(k * localSeconds / 60.0) / k;
}

double tempoAtLocalBeat(const TempoSegment& s, double localBeats) {
    if (isConstant(s)) return s.startTempo;
    return s.startTempo + slope(s) * localBeats;
}

double segDuration(const TempoSegment& s) {
    if (std::isinf(s.endBeat)) return INF;
    return segTimeForLocalBeats(s, s.endBeat - s.startBeat);
}

double timeAtBeat(const TempoSegments& map, double beat) {
    const std::size_t i = segmentForBeat(map, beat);
    if (i == map.size()) return map.startTime(i); // no tail: the total
    return map.startTime(i) + segTimeForLocalBeats(map[i], beat - map[i].startBeat);
}

std::vector<double> timesAtAscendingBeats(const TempoSegments& map, std::span<const double> beats) {
    std::vector<double> out;
    out.reserve(beats.size());
    if (!map.searchable() || !std::is_sorted(beats.begin(), beats.end())) {
        for (double b : beats) out.push_back(timeAtBeat(map, b));
        return out;
    }
    // Same segment choice and same arithmetic as timeAtBeat, with the search replaced by a cursor that
    // only moves forward.
    std::size_t i = 0;
    for (double b : beats) {
        while (i < map.size() && !(b < map[i].endBeat)) ++i;
        out.push_back(i == map.size() ? map.startTime(i)
                                      : map.startTime(i) + segTimeForLocalBeats(map[i], b - map[i].startBeat));
    }
    return out;
}

double beatAtTime(const TempoSegments& map, double seconds) {
    if (map.empty()) return NaN;
    if (std::isnan(seconds) || !map.searchable()) return beatAtTimeWalk(map.list(), seconds);
    // First segment whose end time (start time of the next) is at or after t: a time on a boundary
    // resolves in the earlier segment. Segments with infinite duration end at infinity.
    std::size_t lo = 0;
    std::size_t hi = map.size() - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (seconds <= map.startTime(mid + 1))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (!(seconds <= map.startTime(lo + 1))) return NaN; // past the end of a map without a tail
    return map[lo].startBeat + segBeatsForLocalTime(map[lo], seconds - map.startTime(lo));
}

double tempoAtBeat(const TempoSegments& map, double beat) {
    if (map.empty()) return NaN;
    const std::size_t i = segmentForBeat(map, beat);
    if (i == map.size()) return map.list().back().endTempo;
    return tempoAtLocalBeat(map[i], beat - map[i].startBeat);
}

double timeAtBeatWalk(std::span<const TempoSegment> segments, double beat) {
    double t = 0;
    for (const TempoSegment& s : segments) {
        if (beat >= s.endBeat) {
            t += segDuration(s);
            continue;
        }
        return t + segTimeForLocalBeats(s, beat - s.startBeat);
    }
    return t;
}

double beatAtTimeWalk(std::span<const TempoSegment> segments, double seconds) {
    double acc = 0;
    for (const TempoSegment& s : segments) {
        const double d = segDuration(s);
        if (seconds <= acc + d || std::isinf(d)) return s.startBeat + segBeatsForLocalTime(s, seconds - acc);
        acc += d;
    }
    return NaN;
}

double tempoAtBeatWalk(std::span<const TempoSegment> segments, double beat) {
    if (segments.empty()) return NaN;
    for (const TempoSegment& s : segments)
        if (beat < s.endBeat) return tempoAtLocalBeat(s, beat - s.startBeat);
    return segments.back().endTempo;
}

std::vector<TempoSegment> insertHolds(std::vector<TempoSegment> list, std::span<const BeatHold> holds) {
    std::vector<BeatHold> sorted(holds.begin(), holds.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BeatHold& a, const BeatHold& b) { return a.beat < b.beat; });
    // A sliver only ever subdivides the segment that owns it, so each original segment keeps its own
    // small list of pieces; the holds are placed one after another into those, and the list is
    // flattened once at the end instead of being shifted for every hold.
    const bool ordered = std::is_sorted(
        list.begin(), list.end(), [](const TempoSegment& a, const TempoSegment& b) { return a.endBeat < b.endBeat; });
    auto ownerOf = [&](double pos) -> std::size_t {
        auto it = ordered ? std::upper_bound(list.begin(), list.end(), pos,
                                             [](double p, const TempoSegment& s) { return p < s.endBeat; })
                          : std::find_if(list.begin(), list.end(),
                                         [&](const TempoSegment& s) { return s.startBeat <= pos && pos < s.endBeat; });
        return (it != list.end() && it->startBeat <= pos && pos < it->endBeat)
                   ? static_cast<std::size_t>(it - list.begin())
                   : list.size();
    };
    std::map<std::size_t, std::vector<TempoSegment>> pieces; // by original index; few entries
    for (const BeatHold& h : sorted) {
        if (!(h.seconds > 0)) continue;
        double pos = h.atOnset ? std::max(2e-12, h.beat - 2 * HOLD_DELTA) : h.beat + 0.5 - HOLD_DELTA / 2;
        const std::size_t original = ownerOf(pos);
        if (original == list.size()) continue; // a hold that finds no segment is dropped
        std::vector<TempoSegment>& parts = pieces[original];
        if (parts.empty()) parts.push_back(list[original]);
        auto owner = std::find_if(parts.begin(), parts.end(),
                                  [&](const TempoSegment& s) { return s.startBeat <= pos && pos < s.endBeat; });
        if (owner == parts.end()) continue;
        // A 7/8 bar counted in quarters ends on a half beat: keep the sliver inside its segment rather
        // than letting it straddle the boundary and vanish.
        if (pos + HOLD_DELTA >= owner->endBeat)
            pos = std::max(owner->startBeat + 1e-12, owner->endBeat - HOLD_DELTA - 1e-12);
        if (!(owner->startBeat <= pos && pos + HOLD_DELTA < owner->endBeat)) continue;
        const TempoSegment s = *owner;
        auto tempoAt = [&](double beat) { return tempoAtLocalBeat(s, beat - s.startBeat); };
        const double normal = 60.0 * HOLD_DELTA / std::max(1e-12, tempoAt(pos));
        const double holdTempo = 60.0 * HOLD_DELTA / (h.seconds + normal);
        std::vector<TempoSegment> split;
        if (pos > s.startBeat + 1e-12) split.push_back({s.startBeat, pos, s.startTempo, tempoAt(pos)});
        split.push_back({pos, pos + HOLD_DELTA, holdTempo, holdTempo});
        split.push_back({pos + HOLD_DELTA, s.endBeat, tempoAt(pos + HOLD_DELTA), s.endTempo});
        const auto at = parts.erase(owner);
        parts.insert(at, split.begin(), split.end());
    }
    // Flatten in place, from the back: each piece list replaces its one original segment, so every
    // element only moves towards the end. The list keeps its buffer (a caller that reserved room for
    // the slivers pays no reallocation), which matters for a long cue recompiled on every edit.
    std::size_t grown = 0;
    for (const auto& entry : pieces) grown += entry.second.size() - 1;
    if (grown == 0) return list;
    const std::size_t oldSize = list.size();
    list.resize(oldSize + grown);
    std::size_t write = list.size();
    std::size_t readEnd = oldSize;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const std::size_t index = it->first;
        const std::vector<TempoSegment>& parts = it->second;
        const auto tailBegin = list.begin() + static_cast<std::ptrdiff_t>(index + 1);
        const auto tailEnd = list.begin() + static_cast<std::ptrdiff_t>(readEnd);
        std::move_backward(tailBegin, tailEnd, list.begin() + static_cast<std::ptrdiff_t>(write));
        write -= static_cast<std::size_t>(tailEnd - tailBegin) + parts.size();
        std::copy(parts.begin(), parts.end(), list.begin() + static_cast<std::ptrdiff_t>(write));
        readEnd = index;
    }
    return list;
}

TempoSegments insertHolds(const TempoSegments& map, std::span<const BeatHold> holds) {
    return TempoSegments(insertHolds(map.list(), holds));
}

} // namespace velvane
