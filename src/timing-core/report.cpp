/*
 * Measures how far a cue's hits land from the beats its tempo and meter produce. reportCue
 * compiles the tempo once, builds one beat grid sized from the last hit, then grades the hits
 * against it by binary search. A hit's target is its nearest beat unless it is locked to a beat
 * the grid holds. Grid length is capped by both a bar and a beat budget, and hits past a capped
 * grid are flagged.
 */
#include "timing-core/report.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

BeatHitTarget targetAt(const GridBeat& b, double hitSeconds, const Cue& cue) {
    return BeatHitTarget{b.bar, b.beat, b.beatIndex, b.timeSec,
                         framesOff(hitSeconds, b.timeSec, cue.rate, cue.toleranceFrames)};
}

} // namespace

// Needs ascending input. An empty list gives -1, which callers must not use as an index; values
// outside the list go to its first or last entry.
int nearestIndexByValue(const std::vector<double>& ascending, double x) {
    if (ascending.empty()) return -1;
    const int last = static_cast<int>(ascending.size()) - 1;
    if (x <= ascending.front()) return 0;
    if (x >= ascending.back()) return last;
    int lo = 0;
    int hi = last;
    // Keeps ascending[lo] < x < ascending[hi] until the two are neighbours. With {0, 0.5, 1, 1.5}
    // and x = 1.1, lo ends at 2 and hi at 3, and index 2 wins by 0.1 against 0.4.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (ascending[mid] == x) return mid;
        if (ascending[mid] < x)
            lo = mid;
        else
            hi = mid;
    }
    // Half-way between two beats goes to the earlier one.
    return (x - ascending[lo] <= ascending[hi] - x) ? lo : hi;
}

// Judged on the unrounded distance: with a tolerance of 2, a miss of 2.4 frames fails although it
// rounds to 2. The slack only absorbs floating-point noise at the edge.
bool withinToleranceFrames(double exactFrames, double toleranceFrames) {
    constexpr double EDGE_SLACK_FRAMES = 1e-9;
    return std::abs(exactFrames) <= toleranceFrames + EDGE_SLACK_FRAMES;
}

FramesOff gradeFrames(double exact, double toleranceFrames) {
    return FramesOff{exact, saturatingInt64(roundHalfUp(exact)), withinToleranceFrames(exact, toleranceFrames),
                     toleranceFrames};
}

// Positive when the hit comes after its target: 0.05 s late at 24 fps is 1.2 frames.
FramesOff framesOff(double hitSeconds, double targetSeconds, RateKey rate, double toleranceFrames) {
    return gradeFrames((hitSeconds - targetSeconds) * rateInfo(rate).fps, toleranceFrames);
}

int gridBarLimit(const Cue& cue) {
    // Beats per bar are bounded by the meter clamps, so the beat budget gives a bar bound in closed form
    // through the meter's segments; the tighter of the two bounds wins.
    const std::vector<BarSegment> bars = barSegments(cue.timeSignatures, cue.beatUnit);
    int limit = MAX_GRID_BARS;
    for (const BarSegment& s : bars) {
        if (s.startBar > limit) break;
        // The beat budget is spent before this segment starts, so the bar before it is the last
        // one allowed.
        if (s.startBeatIndex >= MAX_GRID_BEATS) return std::max(1, static_cast<int>(s.startBar) - 1);
        if (s.bpb > 0) {
            const double fit = s.startBar + std::floor((MAX_GRID_BEATS - s.startBeatIndex) / s.bpb);
            // Counts only when the budget runs out inside this segment; otherwise a later segment
            // decides. From bar 1 with 100 beats left at 4 per bar, fit is 26.
            if (fit < s.endBar) limit = std::min(limit, saturatingInt(fit));
        }
    }
    return std::max(1, limit);
}

int coverageMaxBar(const Cue& cue, const TempoSegments& segments, int marginBars) {
    double lastSec = 0;
    for (const HitPoint& h : cue.hits) lastSec = std::max(lastSec, hitRelSeconds(cue, h));
    // lastSec starts at 0, so hits before the cue's start never lengthen the grid.
    if (lastSec <= 0) return MIN_GRID_BARS;
    const double beat = std::ceil(beatAtTime(segments, lastSec));
    const BarBeat bb = beatIndexToBarBeat(beat, cue.timeSignatures, cue.beatUnit);
    // Added as long long so a large margin cannot overflow int before the clamp.
    const long long wanted = static_cast<long long>(bb.bar) + marginBars;
    return static_cast<int>(std::clamp<long long>(wanted, MIN_GRID_BARS, gridBarLimit(cue)));
}

BeatGrid buildBeatGrid(const Cue& cue, const TempoSegments& segments, std::optional<int> lastBar) {
    BeatGrid grid;
    const int limit = gridBarLimit(cue);
    // An explicit lastBar replaces the sizing by hits but still obeys the limit.
    grid.maxBar = std::min(lastBar ? *lastBar : coverageMaxBar(cue, segments), limit);
    grid.atLimit = grid.maxBar == limit;
    const std::vector<EnumeratedBeat> beats = enumerateBeats(grid.maxBar, cue.timeSignatures, cue.beatUnit);
    std::vector<double> indices;
    indices.reserve(beats.size());
    for (const EnumeratedBeat& b : beats) indices.push_back(b.beatIndex);
    grid.beatTimes = timesAtAscendingBeats(segments, indices);
    grid.beats.reserve(beats.size());
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const EnumeratedBeat& b = beats[i];
        // beats and beatTimes share an index, as do downbeats and downbeatTimes. reportHit
        // searches the times and applies the index to the beats, so each pair must grow together.
        grid.beats.push_back(GridBeat{b.beatIndex, b.bar, b.beat, b.isDownbeat, grid.beatTimes[i]});
        if (b.isDownbeat) {
            grid.downbeats.push_back(grid.beats.back());
            grid.downbeatTimes.push_back(grid.beatTimes[i]);
        }
    }
    return grid;
}

HitReport reportHit(const Cue& cue, const HitPoint& hit, const BeatGrid& grid) {
    HitReport r;
    r.hitId = hit.id;
    r.label = hit.label;
    r.important = hit.important;
    r.relSeconds = hitRelSeconds(cue, hit);
    if (grid.beats.empty()) return r;
    r.nearestDownbeat =
        targetAt(grid.downbeats[nearestIndexByValue(grid.downbeatTimes, r.relSeconds)], r.relSeconds, cue);
    r.nearestBeat = targetAt(grid.beats[nearestIndexByValue(grid.beatTimes, r.relSeconds)], r.relSeconds, cue);
    // Stays the target when a lock names a beat the grid lacks, such as beat 5 of a 4/4 bar;
    // anchored is then not set.
    r.target = r.nearestBeat;
    if (hit.lock) {
        // The match below is by equality, so a lock at 2.6 is looked up as beat 3.
        const double pinBeat = roundHalfUp(hit.lock->beat);
        // Grid beats are in bar order: jump to the pinned bar, then look through its beats.
        auto pinned = std::lower_bound(grid.beats.begin(), grid.beats.end(), hit.lock->bar,
                                       [](const GridBeat& b, int bar) { return b.bar < bar; });
        while (pinned != grid.beats.end() && pinned->bar == hit.lock->bar && pinned->beat != pinBeat) ++pinned;
        if (pinned != grid.beats.end() && pinned->bar == hit.lock->bar) {
            r.target = targetAt(*pinned, r.relSeconds, cue);
            r.anchored = true;
        }
    }
    // Needs both conditions: a hit after the last beat of a grid that ended short of the limit is
    // not flagged.
    r.beyondGrid = grid.atLimit && r.relSeconds > grid.beatTimes.back();
    return r;
}

CueReport reportCue(const Cue& cue, const std::optional<TempoMap>& map) {
    const TempoSegments segments = compileCueTempo(cue, map);
    CueReport out;
    out.grid = buildBeatGrid(cue, segments);
    out.maxBar = out.grid.maxBar;
    out.reports.reserve(cue.hits.size());
    for (const HitPoint& h : cue.hits) out.reports.push_back(reportHit(cue, h, out.grid));
    return out;
}

} // namespace velvane
