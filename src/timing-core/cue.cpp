#include "timing-core/cue.h"

#include "timing-core/ramp_bend.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {
namespace {

// A strong bend between far-apart tempos can carry the quadratic to zero or below between the ends.
// The engine needs positive tempos, so the curve is floored at this fraction of the smaller end tempo:
// the passage becomes a near-stop there instead of an impossible negative tempo.
constexpr double BENT_TEMPO_FLOOR_FRACTION = 0.01;
constexpr int MIN_BENT_PIECES = 96;
constexpr int MAX_BENT_PIECES = 4096;
constexpr double PIECES_PER_BEAT = 8;

int eventBeat(const TempoEvent& e) { return e.beat ? saturatingInt(*e.beat) : 1; }

double eventPosition(const TempoEvent& e, const std::vector<BarSegment>& bars) {
    return downbeatBeatIndex(saturatingInt(e.startBar), bars) + (eventBeat(e) - 1);
}

int bentPieces(double beats) {
    return static_cast<int>(
        std::max<double>(MIN_BENT_PIECES, std::min<double>(MAX_BENT_PIECES, std::ceil(beats * PIECES_PER_BEAT))));
}

void appendBentRamp(std::vector<TempoSegment>& out, double start, double end, double t0, double t1, double c) {
    const double floor = BENT_TEMPO_FLOOR_FRACTION * std::min(t0, t1);
    auto shape = [&](double u) { return std::max(floor, bentTempo(t0, t1, c, u)); };
    const int pieces = bentPieces(end - start);
    double beat = start;
    double tempo = shape(0);
    for (int j = 0; j < pieces; ++j) {
        const double u = static_cast<double>(j + 1) / pieces;
        const double nextBeat = start + (end - start) * u;
        const double nextTempo = shape(u);
        out.push_back({beat, nextBeat, tempo, nextTempo});
        beat = nextBeat;
        tempo = nextTempo;
    }
}

} // namespace

Cue defaultCue() { return Cue{}; }

HitPoint makeHit(std::string id, const Timecode& tc, std::string label, bool important, std::optional<HitLock> lock) {
    HitPoint h;
    h.id = std::move(id);
    h.tc = tc;
    h.label = std::move(label);
    h.important = important;
    h.lock = lock;
    return h;
}

TempoMap constantTempoMap(double tempo) { return TempoMap{{TempoEvent{1, std::nullopt, tempo, false, std::nullopt}}}; }

std::int64_t cueStartFrames(const Cue& cue) { return tcToFrames(cue.startTC, cue.rate); }

std::int64_t hitRelFrames(const Cue& cue, const HitPoint& hit) {
    return tcToFrames(hit.tc, cue.rate) - cueStartFrames(cue);
}

double hitRelSeconds(const Cue& cue, const HitPoint& hit) {
    return framesToSeconds(static_cast<double>(hitRelFrames(cue, hit)), cue.rate);
}

std::vector<TempoEvent> sortedTempoEvents(const TempoMap& map) {
    std::vector<TempoEvent> kept;
    for (const TempoEvent& e : map.events) {
        // A non-finite tempo can only come from a damaged file and would poison every time after it.
        if (!std::isfinite(e.startBar) || e.startBar < 1 || !(e.tempo > 0) || !std::isfinite(e.tempo)) continue;
        TempoEvent n;
        n.startBar = roundHalfUp(e.startBar);
        // A beat that rounds to 1 is the downbeat and is stored as no beat at all.
        if (e.beat && std::isfinite(*e.beat) && *e.beat > 1 && roundHalfUp(*e.beat) > 1) n.beat = roundHalfUp(*e.beat);
        n.tempo = e.tempo;
        n.ramp = e.ramp;
        if (e.bend && std::isfinite(*e.bend)) n.bend = e.bend;
        auto same = std::find_if(kept.begin(), kept.end(), [&](const TempoEvent& k) {
            return k.startBar == n.startBar && eventBeat(k) == eventBeat(n);
        });
        if (same != kept.end())
            *same = n;
        else
            kept.push_back(n);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TempoEvent& a, const TempoEvent& b) {
        return a.startBar != b.startBar ? a.startBar < b.startBar : eventBeat(a) < eventBeat(b);
    });
    if (kept.empty() || kept.front().startBar != 1 || eventBeat(kept.front()) != 1)
        kept.insert(kept.begin(), TempoEvent{1, std::nullopt, DEFAULT_TEMPO, false, std::nullopt});
    return kept;
}

namespace {

// spareSegments: room reserved for segments a caller adds afterwards (two per hold), so the list is
// allocated once.
std::vector<TempoSegment> tempoSegmentList(const TempoMap& map, const std::vector<TimeSignature>& sigs, double beatUnit,
                                           std::size_t spareSegments = 0) {
    const std::vector<TempoEvent> events = sortedTempoEvents(map);
    const std::vector<BarSegment> bars = barSegments(sigs, beatUnit);
    // An event whose beat reaches past its bar can sit after the next event. Positions are kept
    // non-decreasing (such an event starts where its predecessor does) and empty sections are skipped,
    // so no segment ever has negative or zero length.
    std::vector<double> positions;
    positions.reserve(events.size());
    for (const TempoEvent& e : events)
        positions.push_back(std::max(eventPosition(e, bars), positions.empty() ? 0.0 : positions.back()));

    auto isBent = [&](std::size_t i) {
        const TempoEvent& e = events[i];
        const double c = (e.ramp && e.bend) ? *e.bend : 0.5;
        return i + 1 < events.size() && e.ramp && std::abs(c - 0.5) > 0.001 && positions[i + 1] > positions[i];
    };
    std::size_t total = events.size() + spareSegments;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (isBent(i)) total += static_cast<std::size_t>(bentPieces(positions[i + 1] - positions[i]));
    std::vector<TempoSegment> out;
    out.reserve(total);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TempoEvent& e = events[i];
        const double start = positions[i];
        if (i + 1 == events.size()) {
            out.push_back(constantTail(start, e.tempo));
            break;
        }
        const double end = positions[i + 1];
        if (!(end > start)) continue;
        const double t0 = e.tempo;
        const double t1 = e.ramp ? events[i + 1].tempo : t0;
        if (isBent(i))
            appendBentRamp(out, start, end, t0, t1, *e.bend);
        else
            out.push_back({start, end, t0, t1});
    }
    return out;
}

} // namespace

TempoSegments compileTempo(const TempoMap& map, const std::vector<TimeSignature>& sigs, double beatUnit) {
    return TempoSegments(tempoSegmentList(map, sigs, beatUnit));
}

std::vector<BeatHold> compileHolds(const std::vector<Hold>& holds, const std::vector<TimeSignature>& sigs,
                                   double beatUnit) {
    const std::vector<BarSegment> bars = barSegments(sigs, beatUnit);
    std::vector<BeatHold> out;
    for (const Hold& h : holds) {
        if (!(h.seconds > 0)) continue;
        const int bar = std::max(1, saturatingInt(roundHalfUp(h.bar)));
        const double beat = downbeatBeatIndex(bar, bars) + std::max(0.0, roundHalfUp(h.beat) - 1);
        const bool atOnset = h.kind == HoldKind::Caesura;
        // Holds on the same beat and of the same kind add up: a merged project never loses held time.
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const BeatHold& b) { return b.beat == beat && b.atOnset == atOnset; });
        if (same != out.end())
            same->seconds += h.seconds;
        else
            out.push_back({beat, h.seconds, atOnset});
    }
    return out;
}

TempoSegments compileCueTempo(const Cue& cue, const std::optional<TempoMap>& map) {
    const std::vector<BeatHold> holds = compileHolds(cue.holds, cue.timeSignatures, cue.beatUnit);
    std::vector<TempoSegment> list =
        tempoSegmentList(map ? *map : cue.tempo, cue.timeSignatures, cue.beatUnit, 2 * holds.size());
    // Holds go into the plain list so the map's start times are summed once, not before and after.
    return TempoSegments(holds.empty() ? std::move(list) : insertHolds(std::move(list), holds));
}

bool clickOnAtBar(const Cue& cue, int bar) {
    bool on = true;
    if (!cue.clickSwitches) return on;
    for (const ClickSwitch& s : *cue.clickSwitches) {
        if (s.bar > bar) break;
        on = s.on;
    }
    return on;
}

bool isWarningBar(const Cue& cue, int bar) { return !clickOnAtBar(cue, bar) && clickOnAtBar(cue, bar + 1); }

} // namespace velvane
