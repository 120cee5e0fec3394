#pragma once
// Meter and bar arithmetic.
//
// Glossary. Beat unit: the note value the cue counts in (4 = quarter); every tempo is per beat unit.
// Global beat index: beats of the beat unit counted from bar 1's downbeat (index 0). Bars are 1-based,
// beats within a bar are 1-based; bars 0, -1, ... are pickups before the picture and share the first meter.
// With a quarter beat unit a 7/8 bar holds 3.5 beats, so downbeats may fall on fractional indices.

#include <string>
#include <vector>

namespace velvane {

struct TimeSignature {
    // Stored as read (a damaged file may hold 2.5 or a billion); normalizeTimeSignatures makes them whole.
    double startBar = 1;
    double numerator = 4;
    double denominator = 4;
    friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
};

inline constexpr TimeSignature DEFAULT_TIME_SIGNATURE{1, 4, 4};

struct BarSegment {
    double startBar;       // first bar of the run
    double endBar;         // bar where the next run begins; infinity for the last
    double bpb;            // beats per bar in beat units
    double startBeatIndex; // global beat index of the run's first downbeat
};

struct BarBeat {
    int bar = 1;
    double beat = 1; // 1-based, fractional between beats
    double bpb = 4;
};

struct EnumeratedBeat {
    double beatIndex;
    int bar;
    int beat;
    bool isDownbeat;
};

[[nodiscard]] double beatsPerBar(const TimeSignature& sig, double beatUnit);
// Drops corrupt entries, rounds and clamps (numerator 1..99, denominator 1..64), the latest entry for a
// bar wins, sorted, and always starting with a signature at bar 1.
[[nodiscard]] std::vector<TimeSignature> normalizeTimeSignatures(const std::vector<TimeSignature>& sigs);
[[nodiscard]] std::vector<BarSegment> barSegments(const std::vector<TimeSignature>& sigs, double beatUnit);
[[nodiscard]] double downbeatBeatIndex(int bar, const std::vector<TimeSignature>& sigs, double beatUnit);
[[nodiscard]] TimeSignature timeSignatureAtBar(const std::vector<TimeSignature>& sigs, int bar);
[[nodiscard]] BarBeat beatIndexToBarBeat(double beatIndex, const std::vector<TimeSignature>& sigs, double beatUnit);
[[nodiscard]] std::string formatBarBeat(const BarBeat& pos);
// Every beat from bar 1's downbeat to the downbeat of lastBar inclusive; empty when lastBar < 1.
[[nodiscard]] std::vector<EnumeratedBeat> enumerateBeats(int lastBar, const std::vector<TimeSignature>& sigs,
                                                         double beatUnit);

// The same operations on segments already built, for callers that query many bars of one meter list.
[[nodiscard]] double downbeatBeatIndex(int bar, const std::vector<BarSegment>& segments);
[[nodiscard]] BarBeat beatIndexToBarBeat(double beatIndex, const std::vector<BarSegment>& segments);

} // namespace velvane
