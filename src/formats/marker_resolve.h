#pragma once
// DaVinci Resolve's timeline-marker EDL: one CMX3600 event a marker, its record-in the marker's time, followed by a
// comment line " |C:ResolveColorBlue |M:Door slam |D:1" (colour, marker name, duration in frames).
#include "formats/marker_files.h"

namespace velvane {

// Whether the text holds Resolve's marker comments (a line starting "|C:" or holding " |M:").
[[nodiscard]] bool looksLikeResolveMarkerEdl(std::string_view text);
// Labels count at the file's rate (rates.file, else the cue's); each lands on the cue's frame of the same
// picture time.
[[nodiscard]] MarkerFileRead readResolveMarkerEdl(std::string_view text, MarkerRates rates);

} // namespace velvane
