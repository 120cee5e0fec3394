#pragma once
// The meter changes a deliverable states: the normalized signatures without those that repeat the meter
// already running. A cue keeps such entries on purpose (an applied stretch or a read score may restate 4/4),
// but a DAW, a MIDI file or a score that prints them again only shows the composer a change that is none.

#include "timing-core/bars.h"

#include <vector>

namespace velvane {

[[nodiscard]] std::vector<TimeSignature> meterChanges(const std::vector<TimeSignature>& sigs);

} // namespace velvane
