#pragma once
// Tempo marks inside one bar, reduced to the step-per-bar tempo the structure holds. A bar whose tempo
// changes part-way (a written rit. as several metronome marks) gets the one constant tempo that gives it
// its real duration, and the bar after it the last mark's tempo, so every later downbeat lands where the
// score plays it.

#include <optional>
#include <string_view>
#include <vector>

namespace velvane {

struct TempoMark {
    double positionQuarters = 0; // from the bar's downbeat
    double quarterTempo = 0;     // quarter notes per minute
    // A playback tempo (MusicXML's sound element) outranks a printed metronome mark at the same place.
    bool playback = false;
    // The tempo the composer wrote with the mark (shown on the page or hidden); none for a played tempo that
    // states nothing of its own (a blank text, as the program's score skeleton writes its played ramps).
    std::optional<double> shownQuarterTempo;
};

struct BarTempo {
    std::optional<double> downbeatQuarterTempo; // the bar's tempo; none when the bar has no marks
    std::optional<double> carriedQuarterTempo;  // the tempo in force after the bar
    bool averaged = false;                      // the bar's marks changed tempo part-way through it
};

// Inside a written gradual change (accel., rit., rall. until the next shown tempo) and in a bar with a
// fermata or caesura, a score's blank playback tempos are how the program plays that change or hold, not
// tempos the composer wrote: the structure there takes the marks the composer wrote (hidden ones included,
// since composers hide the marks that play their rit.), and drops the ones that only sound. Without this
// every beat of a played ramp would read as a step of its own.
[[nodiscard]] std::vector<TempoMark> shownTempoMarks(const std::vector<TempoMark>& marks);
// Words that start a gradual tempo change: a word beginning "accel", "rit" or "rall", in any letter case
// ("poco rit.", "Accelerando", "rall").
[[nodiscard]] bool namesGradualTempoChange(std::string_view words);

// marks in document order; barQuarters the bar's real length; inForce the tempo carried in from the bars
// before (none before the first mark of the score: the first mark then holds from the start).
[[nodiscard]] BarTempo barTempo(std::vector<TempoMark> marks, double barQuarters, std::optional<double> inForce);

} // namespace velvane
