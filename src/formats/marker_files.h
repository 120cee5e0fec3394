#pragma once
// Markers from picture editors' own project files, read into the same sync points as spotting lists. So far:
// Final Cut Pro XML (FCPXML 1.8 - 1.11) `marker` and `chapter-marker` elements, Premiere Pro / Final Cut Pro 7
// XML (xmeml) sequence and clip markers, DaVinci Resolve's timeline-marker EDL and marker CSV, and
// OpenTimelineIO `.otio` markers.
//
// Times in these files are exact rationals of seconds on the sequence's clock, whose zero is the sequence's
// start timecode; they are counted in frames of the rate the composer chose, rounded to the nearest frame.
#include "formats/spotting.h"
#include "timing-core/rates.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velvane {

enum class MarkerFileFormat { fcpxml, xmeml, resolveEdl, resolveCsv, otio };

struct MarkerFileRead {
    MarkerFileFormat format = MarkerFileFormat::fcpxml;
    std::vector<SpottedHit> hits; // in timeline order
    // Markers whose time could not be read or lies before zero: line of the element (0 in JSON, which has no
    // lines to point at), and its label.
    std::vector<UnreadLine> unread;
    // Set when the file is of the format but cannot be read as such (not when it merely holds no marker).
    std::string error;
};

// The text shown when a marker file holds no marker on its timeline (the file's name, as shown to the user).
[[nodiscard]] std::string noMarkersText(std::string_view fileName);

// Nothing when the text is none of the marker-file formats (the caller then reads it as a spotting list).
[[nodiscard]] std::optional<MarkerFileRead> readMarkerFile(std::string_view text, RateKey rate);

[[nodiscard]] const char* markerFileFormatName(MarkerFileFormat format);

} // namespace velvane
