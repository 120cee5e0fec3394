#pragma once
// Markers from picture editors' own project files, read into the same sync points as spotting lists. So far:
// Final Cut Pro XML (FCPXML 1.8 - 1.11) `marker` and `chapter-marker` elements, Premiere Pro / Final Cut Pro 7
// XML (xmeml) sequence and clip markers, DaVinci Resolve's timeline-marker EDL and marker CSV, and
// OpenTimelineIO `.otio` markers.
//
// Times in these files are exact rationals of seconds on the sequence's clock, whose zero is the sequence's
// start timecode; they are counted in frames of the rate the composer chose, rounded to the nearest frame.
//
// A marker marks a frame of the picture. When the file's timeline runs at another rate than the cue's (a 25 fps
// edit spotted into a 23.976 cue), every format keeps the marker's time in the picture, never its timecode
// label, and the composer is told: the same moment then has another timecode at the cue's rate. The resolve
// EDL and CSV carry only labels, which are read at the file's rate when the caller knows it.
#include "formats/spotting.h"
#include "timing-core/exact_rate.h"
#include "timing-core/rates.h"

#include <cstdint>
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
    // The frame rate of the file's timeline, when the file states one or the caller gave it.
    std::optional<ExactRate> fileRate;
    // Things the composer should know about how the markers were placed (a rate unlike the cue's).
    std::vector<std::string> warnings;
};

// How to read a marker file: the cue's rate, which every marker lands in, and the rate the file's own labels
// count in when the file does not say (a Resolve EDL or CSV), the cue's when none is given.
struct MarkerRates {
    RateKey cue = RateKey::R24;
    std::optional<RateKey> file;
};

// The text shown when a marker file holds no marker on its timeline (the file's name, as shown to the user).
[[nodiscard]] std::string noMarkersText(std::string_view fileName);

// Nothing when the text is none of the marker-file formats (the caller then reads it as a spotting list).
[[nodiscard]] std::optional<MarkerFileRead> readMarkerFile(std::string_view text, RateKey rate);
[[nodiscard]] std::optional<MarkerFileRead> readMarkerFile(std::string_view text, MarkerRates rates);

// "The markers were made at 25 fps and the cue runs at 23.976 fps: each keeps its place in the picture, so its
// timecode here differs from the file's"; none when the rates are the same.
[[nodiscard]] std::optional<std::string> rateDiffersText(ExactRate file, RateKey cue);
// A label at one rate as the label of the same picture time at another: the nearest frame, a half rounding up.
[[nodiscard]] Timecode relabelTimecode(const Timecode& tc, RateKey from, RateKey to);
// Frames per second as people write them: 25, 23.976, 29.97.
[[nodiscard]] std::string fpsText(ExactRate rate);

[[nodiscard]] const char* markerFileFormatName(MarkerFileFormat format);

} // namespace velvane
