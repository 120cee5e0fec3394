#pragma once
// Sync points out as the markers of the picture editors' and music editors' own files, the formats
// readMarkerFile reads: FCPXML, xmeml (Premiere Pro / Final Cut Pro 7), a Resolve marker EDL and CSV, and
// OpenTimelineIO. Each marker stands on its hit's frame, named by its label; the sequence starts at the cue's
// start timecode (or at the earliest hit, when one lies before it) and runs at the cue's rate.
//
// Colour: an important hit is red wherever the format has colours (FCPXML's to-do marker, Resolve's and
// OTIO's red), a hit with a streamer colour takes that colour, and the others are blue; xmeml markers carry
// no colour.

#include "formats/marker_files.h"
#include "timing-core/cue.h"

#include <optional>
#include <string>
#include <string_view>

namespace velvane {

// "fcpxml", "xmeml", "edl", "otio", "csv".
[[nodiscard]] std::optional<MarkerFileFormat> parseMarkerWriteFormat(std::string_view text);
// "fcpxml", "xml", "edl", "otio", "csv".
[[nodiscard]] const char* markerFileExtension(MarkerFileFormat format);
[[nodiscard]] std::string writeMarkerFile(const Cue& cue, MarkerFileFormat format);

// What every writer starts from: the hits in timeline order, framed on the sequence's clock.
struct WrittenMarker {
    std::int64_t frame = 0; // frames from the sequence's start
    Timecode tc;            // the hit's own label at the cue's rate
    std::string label;
    std::string colour; // "red", "blue", "green", "yellow", "white"
};
struct MarkerSequence {
    std::int64_t startFrame = 0;     // the sequence's start as a frame count at the cue's rate
    std::int64_t durationFrames = 0; // through the last marker and a second more
    std::vector<WrittenMarker> markers;
};
[[nodiscard]] MarkerSequence markerSequence(const Cue& cue);

[[nodiscard]] std::string writeFcpxmlMarkers(const Cue& cue, const MarkerSequence& seq);
[[nodiscard]] std::string writeXmemlMarkers(const Cue& cue, const MarkerSequence& seq);
[[nodiscard]] std::string writeResolveEdlMarkers(const Cue& cue, const MarkerSequence& seq);
[[nodiscard]] std::string writeResolveCsvMarkers(const Cue& cue, const MarkerSequence& seq);
[[nodiscard]] std::string writeOtioMarkers(const Cue& cue, const MarkerSequence& seq);

} // namespace velvane
