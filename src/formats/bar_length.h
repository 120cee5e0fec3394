#pragma once
// How long a bar really is, as a meter. Notation programs time a bar by what it holds: a composite meter
// (3+2/8) lasts the sum of its groups, and a short bar (a pickup, the halves of a bar split at a repeat, a
// final incomplete bar) lasts only as long as its notes. Both score readers express such lengths the same
// way, so the same score read from either file gives the same bars.

#include "timing-core/bars.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velvane {

// The finest note value a short bar's length is written in (a 64th); anything finer is rounded to it.
inline constexpr int FINEST_BAR_DENOMINATOR = 64;

struct Meter {
    int numerator = 4;
    int denominator = 4;
    friend bool operator==(const Meter&, const Meter&) = default;
};

// One bar of the sum of several beats/beat-type pairs, each beats text possibly composite ("3+2"): 3+2/8
// is 5/8, 3/8 + 2/8 + 3/4 is 11/8 (the sum in the pairs' common denominator). Pairs that cannot be read
// are left out; none when nothing can be read or the sum is absurd.
[[nodiscard]] std::optional<Meter> summedMeter(const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

// A bar of the given real length (in quarter notes) under a meter, when it is shorter than the meter: its
// length written in the meter's denominator when that holds it exactly, else in the smallest larger
// power-of-two denominator that does (up to 64ths; 1.5 quarters in 4/4 is 3/8), else rounded to the finest
// denominator whose numerator stays writable. None when the bar is not shorter, or rounds to nothing.
[[nodiscard]] std::optional<Meter> shortBarMeter(double lengthQuarters, const TimeSignature& meter);

// A bar of the given real length (in quarter notes) under a meter, when its notes run past the meter (five
// quarters in a 4/4 bar): notation programs play the notes, so the bar lasts as long as its longest voice.
// Written like a short bar's length; none when the bar is not longer, or too long to write as one meter.
[[nodiscard]] std::optional<Meter> longBarMeter(double lengthQuarters, const TimeSignature& meter);

// The warning for such a bar: "bar 1 holds 5/4 under a 4/4 meter".
[[nodiscard]] std::string overfullBarText(int bar, const Meter& held, const TimeSignature& meter);

// A meter's length in quarter notes.
[[nodiscard]] double meterQuarters(const TimeSignature& meter);

} // namespace velvane
