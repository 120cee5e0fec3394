#pragma once
// Bar numbers as the composer reads them. Internally bars count 1, 2, 3 ... from the cue's first bar; the
// composer counts from the bar where the picture starts (bars before it read 0, -1, ...), and a score that
// opens with a pickup numbers that short bar 0 and its first full bar 1, as the engraved score does.
// Every surface and export turns bars into the composer's numbers here and nowhere else.

#include "timing-core/bars.h"
#include "timing-core/cue.h"

#include <optional>
#include <vector>

namespace velvane {

// The meter a score writes over its opening pickup, when bar 1 is one: a score read in gives bar 1 its
// written meter and then, at the same bar, its shorter real length.
[[nodiscard]] std::optional<TimeSignature> pickupWrittenMeter(const std::vector<TimeSignature>& sigs);

// The internal bar the composer numbers 1.
[[nodiscard]] int firstCountedBar(const Cue& cue);
[[nodiscard]] int displayBarOf(const Cue& cue, int actualBar);
[[nodiscard]] int actualBarOf(const Cue& cue, int displayBar);

} // namespace velvane
