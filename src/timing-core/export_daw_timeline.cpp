#include "timing-core/export_daw_timeline.h"

#include "timing-core/export_meters.h"
#include "timing-core/numbers.h"
#include "timing-core/report.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

// A constant segment this short is a hold's sliver (the engine's are HOLD_DELTA long); one that spends
// less than this many seconds holds nothing a DAW could show.
constexpr double SLIVER_BEATS = 1.5 * HOLD_DELTA;
constexpr double SLIVER_MIN_SECONDS = 0.005;
// Relative difference under which two tempos are one.
constexpr double SAME_TEMPO = 1e-9;

bool sameTempo(double a, double b) { return std::fabs(a - b) <= SAME_TEMPO * std::max(std::fabs(a), std::fabs(b)); }

// A stretch of the beat axis with its tempo at each end, linear between (in beats of the cue's unit).
struct Piece {
    double startBeat = 0;
    double endBeat = 0; // infinity for the tail
    double startTempo = DEFAULT_TEMPO;
    double endTempo = DEFAULT_TEMPO;
};

// A grid beat that carries a hold, written as one held tempo.
struct HeldBeat {
    double startBeat = 0;
    double endBeat = 0;
    double startSec = 0;
    double endSec = 0;
};

// The compiled map and the held beats of one cue: what both the points and the markers are read from.
struct DawMap {
    TempoSegments compiled;
    std::vector<HeldBeat> held; // ascending, disjoint
    std::vector<TimeSignature> sigs;
    double unit = 4;
};

DawMap dawMap(const Cue& cue) {
    DawMap map;
    map.compiled = compileCueTempo(cue);
    map.sigs = normalizeTimeSignatures(cue.timeSignatures);
    map.unit = cue.beatUnit;
    std::vector<double> slivers;
    for (std::size_t i = 0; i < map.compiled.size(); ++i) {
        const TempoSegment& s = map.compiled[i];
        if (!std::isfinite(s.endBeat) || s.endBeat - s.startBeat > SLIVER_BEATS || s.startTempo != s.endTempo) continue;
        if (map.compiled.startTime(i + 1) - map.compiled.startTime(i) < SLIVER_MIN_SECONDS) continue;
        slivers.push_back(s.startBeat);
    }
    if (slivers.empty()) return map;
    const int lastBar = beatIndexToBarBeat(slivers.back(), map.sigs, map.unit).bar + 1;
    std::vector<double> grid;
    for (const EnumeratedBeat& b : enumerateBeats(std::max(2, lastBar), map.sigs, map.unit))
        grid.push_back(b.beatIndex);
    for (double at : slivers) {
        const auto after = std::upper_bound(grid.begin(), grid.end(), at);
        if (after == grid.begin() || after == grid.end()) continue;
        const double from = *(after - 1);
        const double to = *after;
        if (!map.held.empty() && map.held.back().startBeat == from) continue; // two holds in one beat
        map.held.push_back({from, to, timeAtBeat(map.compiled, from), timeAtBeat(map.compiled, to)});
    }
    return map;
}

double tempoAt(const TempoSegment& s, double beat) { return tempoAtLocalBeat(s, beat - s.startBeat); }

// The compiled segments with every held beat put in as one constant piece, neighbouring pieces on one line
// joined.
std::vector<Piece> pieces(const DawMap& map) {
    std::vector<Piece> out;
    auto add = [&](Piece p) {
        if (!(p.endBeat - p.startBeat > 1e-12)) return;
        if (!out.empty()) {
            Piece& last = out.back();
            const bool continuous = last.endBeat == p.startBeat && sameTempo(last.endTempo, p.startTempo);
            // The end tempo the last piece's line gives at the new piece's end.
            const double slope = (last.endTempo - last.startTempo) / (last.endBeat - last.startBeat);
            const double onLine =
                std::isfinite(p.endBeat) ? last.startTempo + slope * (p.endBeat - last.startBeat) : last.endTempo;
            if (continuous && sameTempo(onLine, p.endTempo) &&
                (std::isfinite(p.endBeat) || sameTempo(last.startTempo, last.endTempo))) {
                last.endBeat = p.endBeat;
                last.endTempo = p.endTempo;
                return;
            }
        }
        out.push_back(p);
    };
    std::size_t h = 0;
    for (const TempoSegment& s : map.compiled.list()) {
        double at = s.startBeat;
        while (at < s.endBeat) {
            while (h < map.held.size() && map.held[h].endBeat <= at) ++h;
            if (h < map.held.size() && map.held[h].startBeat <= at) {
                const HeldBeat& b = map.held[h];
                const double tempo = (b.endBeat - b.startBeat) * 60 / std::max(1e-12, b.endSec - b.startSec);
                if (out.empty() || out.back().endBeat <= b.startBeat) add({b.startBeat, b.endBeat, tempo, tempo});
                at = b.endBeat;
                continue;
            }
            const double to = h < map.held.size() ? std::min(s.endBeat, map.held[h].startBeat) : s.endBeat;
            add({at, to, tempoAt(s, at), std::isfinite(to) ? tempoAt(s, to) : s.endTempo});
            at = to;
        }
    }
    return out;
}

double quartersAt(const DawMap& map, double relSeconds) {
    const auto inside = std::find_if(map.held.begin(), map.held.end(), [&](const HeldBeat& b) {
        return b.startSec <= relSeconds && relSeconds < b.endSec;
    });
    const double beat = inside == map.held.end() ? beatAtTime(map.compiled, relSeconds)
                                                 : inside->startBeat + (relSeconds - inside->startSec) /
                                                                           (inside->endSec - inside->startSec) *
                                                                           (inside->endBeat - inside->startBeat);
    return beat * 4 / map.unit;
}

} // namespace

std::string hitColour(const HitPoint& hit) {
    if (hit.streamerColor) {
        switch (*hit.streamerColor) {
        case StreamerColor::White:
            return "#e6e9ec";
        case StreamerColor::Green:
            return "#5ee08a";
        case StreamerColor::Yellow:
            return "#ffc04d";
        case StreamerColor::Red:
            return "#ff5c40";
        }
    }
    return hit.important ? "#ffb454" : "#e6e9ec";
}

double pictureStartSeconds(const Cue& cue) {
    if (cue.videoTC) return tcToSeconds(*cue.videoTC, cue.rate) - tcToSeconds(cue.startTC, cue.rate);
    return timeAtBeat(compileCueTempo(cue), downbeatBeatIndex(cue.videoStartBar, cue.timeSignatures, cue.beatUnit));
}

double dawQuartersAtSeconds(const Cue& cue, double relSeconds) { return quartersAt(dawMap(cue), relSeconds); }

DawTimeline dawTimeline(const Cue& cue) {
    const DawMap map = dawMap(cue);
    const double toQuarters = 4 / map.unit;
    DawTimeline out;

    const std::vector<Piece> list = pieces(map);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Piece& p = list[i];
        const bool constant = !std::isfinite(p.endBeat) || sameTempo(p.startTempo, p.endTempo);
        out.tempo.push_back({p.startBeat * toQuarters, p.startTempo * toQuarters, constant});
        // A ramp is closed at its own end value when the next piece does not start there (a jump).
        const bool closed =
            i + 1 < list.size() && list[i + 1].startBeat == p.endBeat && sameTempo(list[i + 1].startTempo, p.endTempo);
        if (!constant && !closed && std::isfinite(p.endBeat))
            out.tempo.push_back({p.endBeat * toQuarters, p.endTempo * toQuarters, true});
    }

    for (const TimeSignature& s : meterChanges(cue.timeSignatures))
        out.meters.push_back({downbeatBeatIndex(saturatingInt(s.startBar), map.sigs, map.unit) * toQuarters,
                              static_cast<int>(s.numerator), static_cast<int>(s.denominator)});

    double lastQuarters = 0;
    for (const HitPoint& h : cue.hits) {
        const double q = quartersAt(map, hitRelSeconds(cue, h));
        if (!(q >= 0)) continue; // before bar 1, or not a number
        lastQuarters = std::max(lastQuarters, q);
        out.markers.push_back({q, h.label.empty() ? "sync point" : h.label, hitColour(h)});
    }

    // As far as the MIDI tempo map reaches: the last hit or change, at least four bars, and a bar more.
    const double barQuarters = beatsPerBar(map.sigs.back(), map.unit) * toQuarters;
    const double firstBarQuarters = beatsPerBar(map.sigs.front(), map.unit) * toQuarters;
    double reach = std::max({lastQuarters, 4 * firstBarQuarters, out.meters.empty() ? 0 : out.meters.back().quarters});
    for (const DawTempoPoint& t : out.tempo) reach = std::max(reach, t.quarters);
    out.endQuarters = std::ceil(reach) + barQuarters;
    return out;
}

} // namespace velvane
