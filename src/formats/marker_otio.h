#pragma once
// OpenTimelineIO (.otio JSON) markers: on the timeline's stack and tracks (timeline time) and on clips, gaps and
// nested stacks (their own media time, placed through the item's position in its track and its source range's
// start). Every time is a `RationalTime` (value / rate seconds); the timeline's `global_start_time` is added.
#include "formats/marker_files.h"

namespace velvane {

// Whether the text is an OTIO document (a JSON object naming an "OTIO_SCHEMA" near its start).
[[nodiscard]] bool looksLikeOtio(std::string_view text);
[[nodiscard]] MarkerFileRead readOtioMarkers(std::string_view text, RateKey rate);

} // namespace velvane
