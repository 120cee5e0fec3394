#pragma once
// The small vocabulary of tempo markings: note glyphs, the felt pulse of compound meters, and a
// one-line description of a cue's tempo map.

#include "timing-core/cue.h"

#include <string>

namespace velvane {

[[nodiscard]] std::string noteGlyph(int beatUnit);
// 3 when the meter is felt in dotted groups of three written beats (6/8, 9/8, 12/8, 12/16), else 1.
[[nodiscard]] int feltGroup(int numerator, int denominator);

struct FeltTempo {
    double bpm;
    std::string glyph;
};
[[nodiscard]] FeltTempo feltTempo(double tempo, int numerator, int denominator, int beatUnit);
// The felt tempo of a tempo in the cue's beat unit, under the meter in force at `bar`: ♪=312 in 6/8 is ♩.=104.
[[nodiscard]] FeltTempo feltTempoAtBar(const Cue& cue, double bar, double tempo);

// "♩=120", or one phrase per event: "accel. ♩=100→140 (bars 1–5), ♩=140 (bar 5+)".
[[nodiscard]] std::string describeTempoMap(const Cue& cue);

} // namespace velvane
