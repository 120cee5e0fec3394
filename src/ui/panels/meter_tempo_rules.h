#pragma once
// The arithmetic and phrasing of the "By hand" tools: what a typed field means (bars as the composer
// numbers them, tempi rounded and kept in range, meters whole) and the lines that list the cue's meter
// changes, tempo changes, holds and stair-step runs.

#include "formats/write_in.h"
#include "timing-core/cue.h"

#include <optional>
#include <string>

namespace velvane {

class CueStore;

inline constexpr double MIN_TYPED_TEMPO = 20;
inline constexpr double MAX_TYPED_TEMPO = 400;

// The number a field holds; none when it is empty or not a number.
[[nodiscard]] std::optional<double> fieldNumber(const std::string& text);
// A bar field as the store counts bars: rounded (empty reads as 1), through the pickup numbering, at
// least 1.
[[nodiscard]] int fieldBar(const CueStore& store, const std::string& text);
// One decimal, 20-400.
[[nodiscard]] double typedTempo(double tempo);
// Rounded, at least 1.
[[nodiscard]] int typedMeterValue(double value);

// "speeding up: ♩=100→120 over bars 5–9", its direction's colour class ("up", "down", "flat").
struct RampLine {
    std::string text;
    std::string direction;
};
[[nodiscard]] RampLine rampLine(const std::string& glyph, const std::string& fromBar, const std::string& toBar,
                                double start, double end);

// "bar 5 · 3/4".
[[nodiscard]] std::string meterChangeText(int displayBar, const TimeSignature& sig);
// "𝄐 bar 12, beat 3 · hold 2s" or "// bar 12, beat 3 · break 0.5s".
[[nodiscard]] std::string holdText(int displayBar, const Hold& hold);
// "bars 9–17 step ♩=100→124 in 5 moves. Written accel.?"
[[nodiscard]] std::string rampCandidateText(int fromDisplay, int toDisplay, const std::string& glyph,
                                            const RampCandidate& run);
// "bar 5 · ♩=100", and for a ramp " → 120" with its word, "accel." or "rit." (empty for a flat ramp).
struct TempoChangeText {
    std::string head;
    std::string word;
};
[[nodiscard]] TempoChangeText tempoChangeText(int displayBar, const std::string& glyph, const TempoEvent& event,
                                              const std::optional<double>& endTempo);

} // namespace velvane
