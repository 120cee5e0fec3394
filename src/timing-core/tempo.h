#pragma once
// Tempo curve engine: beats to real seconds and back, in closed form per segment.
//
// Tempos are beats per minute of the cue's beat unit; beats are global beat indices (bar 1's downbeat is
// 0); times are real seconds from beat 0. Within a segment the tempo is linear in beats, whose integral
// is exact, so a time is always whole-segment durations plus one closed-form partial: nothing is summed
// beat by beat and no error accumulates over a long cue. Curved ramps arrive already cut into linear
// pieces.

#include <span>
#include <vector>

namespace velvane {

struct TempoSegment {
    double startBeat = 0;
    double endBeat = 0;      // infinity for the final segment
    double startTempo = 120; // BPM at startBeat, > 0
    double endTempo = 120;   // BPM at endBeat, > 0
    friend bool operator==(const TempoSegment&, const TempoSegment&) = default;
};

// A hold in engine terms. A fermata (atOnset false) sounds the beat, then time sits on it; a caesura
// (atOnset true) puts the silence just before the beat.
struct BeatHold {
    double beat = 0;
    double seconds = 0;
    bool atOnset = false;
};

// Length of the sliver segment that carries a hold's time.
inline constexpr double HOLD_DELTA = 0.001;
// Below this tempo difference a segment is constant and no slope is computed.
inline constexpr double TEMPO_EPS = 1e-12;

// A compiled tempo map: segments from beat 0, each ending where the next starts, the last a constant
// tail to infinity. Built once, then only queried: the start time of every segment is summed at
// construction (in list order, so every query returns exactly what a walk from the first segment
// gives) and a query is a binary search.
class TempoSegments {
  public:
    TempoSegments() : TempoSegments(std::vector<TempoSegment>{}) {}
    explicit TempoSegments(std::vector<TempoSegment> segments);

    [[nodiscard]] const std::vector<TempoSegment>& list() const { return segments_; }
    [[nodiscard]] bool empty() const { return segments_.empty(); }
    [[nodiscard]] std::size_t size() const { return segments_.size(); }
    [[nodiscard]] const TempoSegment& operator[](std::size_t i) const { return segments_[i]; }
    // Real seconds at which segment i begins (the sum of the durations before it).
    [[nodiscard]] double startTime(std::size_t i) const { return startTimes_[i]; }
    // False when the list breaks the ordering a binary search needs (a damaged list); queries then walk.
    [[nodiscard]] bool searchable() const { return searchable_; }

  private:
    std::vector<TempoSegment> segments_;
    std::vector<double> startTimes_; // size() + 1 entries; the last is the total duration
    bool searchable_ = true;
};

[[nodiscard]] double timeForBeats(double beats, double startTempo, double endTempo, double rampBeats);
[[nodiscard]] TempoSegment constantTail(double startBeat, double tempo);

[[nodiscard]] double segTimeForLocalBeats(const TempoSegment& s, double localBeats);
[[nodiscard]] double segBeatsForLocalTime(const TempoSegment& s, double localSeconds);
[[nodiscard]] double tempoAtLocalBeat(const TempoSegment& s, double localBeats);
[[nodiscard]] double segDuration(const TempoSegment& s);

[[nodiscard]] double timeAtBeat(const TempoSegments& map, double beat);
// timeAtBeat for each of many ascending beats (a beat grid), in one forward pass.
[[nodiscard]] std::vector<double> timesAtAscendingBeats(const TempoSegments& map, std::span<const double> beats);
[[nodiscard]] double beatAtTime(const TempoSegments& map, double seconds); // NaN for an empty map
[[nodiscard]] double tempoAtBeat(const TempoSegments& map, double beat);   // NaN for an empty map

// The plain walks from the first segment: the reference the compiled queries must equal.
[[nodiscard]] double timeAtBeatWalk(std::span<const TempoSegment> segments, double beat);
[[nodiscard]] double beatAtTimeWalk(std::span<const TempoSegment> segments, double seconds);
[[nodiscard]] double tempoAtBeatWalk(std::span<const TempoSegment> segments, double beat);

// Weaves holds into the map as slow sliver segments: beat indices never move, real time after a hold
// is later by its length.
[[nodiscard]] TempoSegments insertHolds(const TempoSegments& map, std::span<const BeatHold> holds);
// The same on a plain segment list, for building a map in one go before it is compiled.
[[nodiscard]] std::vector<TempoSegment> insertHolds(std::vector<TempoSegment> list, std::span<const BeatHold> holds);

} // namespace velvane
