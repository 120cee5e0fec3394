#pragma once
// One cue's timing as a DAW's arrangement holds it: tempo points, meter points and a marker per sync point,
// placed in quarter notes from bar 1's downbeat (a DAW's "beats", whatever the cue's beat unit) with tempos
// in quarter notes per minute.
//
// Interpolation. Between two points a DAW's linear tempo automation moves the tempo linearly in beats (in
// musical time, not in seconds), which is how Velvane's engine ramps: every compiled segment is linear in
// beats. So the points are the segments' own ends and the DAW integrates exactly the map Velvane solved. A
// bent ramp reaches the engine already cut into linear pieces (eight a beat) and is written as those pieces;
// neighbouring pieces on one line, and constant runs split by events of equal tempo, become one.
//
// Holds. The engine keeps a fermata or caesura as a sliver a thousandth of a beat long at a crawling tempo,
// far under every DAW's tempo floor. The grid beat that carries it is written instead as one held tempo
// spending the beat and its hold, so the next beat lands at its solved time and only inside that beat does
// the DAW's clock differ from Velvane's. A long hold at a slow tempo may still ask for fewer beats per minute
// than a DAW allows (20-30); that is left to the DAW.

#include "timing-core/cue.h"

#include <string>
#include <vector>

namespace velvane {

struct DawTempoPoint {
    double quarters = 0;
    double bpm = DEFAULT_TEMPO; // quarter notes per minute
    bool hold = true;           // the tempo stays until the next point; otherwise it moves linearly to it
    friend bool operator==(const DawTempoPoint&, const DawTempoPoint&) = default;
};

struct DawMeterPoint {
    double quarters = 0;
    int numerator = 4;
    int denominator = 4;
};

struct DawMarker {
    double quarters = 0;
    std::string name;   // the hit's label, or "sync point"
    std::string colour; // "#rrggbb"
};

struct DawTimeline {
    std::vector<DawTempoPoint> tempo; // ascending; two points may share a time where the tempo jumps
    std::vector<DawMeterPoint> meters;
    std::vector<DawMarker> markers; // in hit order; hits before bar 1 are left out
    double endQuarters = 0;         // the last hit, tempo or meter change plus a bar, at least five bars
};

[[nodiscard]] DawTimeline dawTimeline(const Cue& cue);

// Where a moment (seconds from bar 1) lies on the written tempo points, in quarter notes: the engine's
// answer everywhere but inside a held beat, where the DAW's held tempo places it.
[[nodiscard]] double dawQuartersAtSeconds(const Cue& cue, double relSeconds);

// Where the picture file's first frame lies, in seconds from bar 1 (negative when the reel starts before the
// cue): by its first-frame timecode when the cue has one, else at the downbeat of the cue's picture start bar.
[[nodiscard]] double pictureStartSeconds(const Cue& cue);

// The hit's colour as the streamers show it: its streamer colour, else amber for an important hit and white.
[[nodiscard]] std::string hitColour(const HitPoint& hit);

} // namespace velvane
