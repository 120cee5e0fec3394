#pragma once
// DaVinci Resolve's marker list as CSV (the Edit Index showing markers, exported): a header row naming its
// columns, one row a marker, its place the "Record In" timecode on the timeline, its name under "Name" (or,
// when that is empty, its "Notes"), and a "Color" column that sets it apart from other CSV lists. Cells may
// be quoted, with doubled quotes and line breaks inside; tabs may separate instead of commas.
#include "formats/marker_files.h"

namespace velvane {

// Whether the first line is such a header (a "Record In" and a "Color" column).
[[nodiscard]] bool looksLikeResolveMarkerCsv(std::string_view text);
// Labels count at the file's rate (rates.file, else the cue's); each lands on the cue's frame of the same
// picture time.
[[nodiscard]] MarkerFileRead readResolveMarkerCsv(std::string_view text, MarkerRates rates);

} // namespace velvane
