#pragma once
// Beat grid and hit reports: under the current tempo map, where does each sync point land and by how
// many frames does it miss its beat? Frames off are positive when the hit comes after its beat.

#include "timing-core/cue.h"

#include <string>
#include <vector>

namespace velvane {

inline constexpr int DEFAULT_GRID_MARGIN_BARS = 4;
inline constexpr int MIN_GRID_BARS = 8;
// No real cue comes near these: an hour of 4/4 at 240 BPM is 3,600 bars and 14,400 beats. They keep a
// damaged file with an absurd tempo from asking for a grid of billions of beats. Hits beyond a grid cut
// by them are reported against its last beat and flagged `beyondGrid`.
inline constexpr int MAX_GRID_BARS = 20000;
inline constexpr double MAX_GRID_BEATS = 200000;

struct FramesOff {
    double exact = 0; // unrounded, (hit - target) x fps
    long long rounded = 0;
    bool withinTolerance = false;
    double tolerance = 0; // the frames it was graded with
};

struct GridBeat {
    double beatIndex = 0;
    int bar = 1;
    int beat = 1;
    bool isDownbeat = false;
    double timeSec = 0;
};

struct BeatGrid {
    int maxBar = 0;
    bool atLimit = false; // maxBar was held to gridBarLimit: hits after the last beat are beyond the grid
    std::vector<GridBeat> beats;
    std::vector<GridBeat> downbeats;
    std::vector<double> beatTimes;     // ascending, parallel to beats
    std::vector<double> downbeatTimes; // ascending, parallel to downbeats
};

struct BeatHitTarget {
    int bar = 1;
    int beat = 1;
    double beatIndex = 0;
    double timeSec = 0;
    FramesOff framesOff;
};

struct HitReport {
    std::string hitId;
    std::string label;
    bool important = false;
    double relSeconds = 0;
    BeatHitTarget nearestDownbeat;
    BeatHitTarget nearestBeat;
    BeatHitTarget target;
    bool anchored = false;
    bool beyondGrid = false; // after the last beat of a grid cut short by MAX_GRID_BARS / MAX_GRID_BEATS
};

struct CueReport {
    int maxBar = 0;
    BeatGrid grid;
    std::vector<HitReport> reports;
};

// Index of the entry nearest x in an ascending list (ties go to the earlier entry); -1 when empty.
[[nodiscard]] int nearestIndexByValue(const std::vector<double>& ascending, double x);
// The tolerance test on an unrounded distance. Seconds come from frames / fps and from tempo integrals,
// so a hit exactly on the tolerance edge arrives a few ulps over it; a nanoframe of slack keeps it in
// without letting 2.01 frames pass.
[[nodiscard]] bool withinToleranceFrames(double exactFrames, double toleranceFrames);
// A distance in frames, rounded once and graded on its unrounded value.
[[nodiscard]] FramesOff gradeFrames(double exactFrames, double toleranceFrames);
[[nodiscard]] FramesOff framesOff(double hitSeconds, double targetSeconds, RateKey rate, double toleranceFrames);
[[nodiscard]] int coverageMaxBar(const Cue& cue, const TempoSegments& segments,
                                 int marginBars = DEFAULT_GRID_MARGIN_BARS);
// The largest last bar a grid may have in the cue's meter.
[[nodiscard]] int gridBarLimit(const Cue& cue);
[[nodiscard]] BeatGrid buildBeatGrid(const Cue& cue, const TempoSegments& segments,
                                     std::optional<int> lastBar = std::nullopt);
[[nodiscard]] HitReport reportHit(const Cue& cue, const HitPoint& hit, const BeatGrid& grid);
[[nodiscard]] CueReport reportCue(const Cue& cue, const std::optional<TempoMap>& map = std::nullopt);

} // namespace velvane
