#pragma once
// Final Cut Pro XML markers. The edit is the project's sequence (library, event, project); the other
// sequences of a file are compound clips' own timelines, kept in the resources. A marker's `start` is in the
// time of the clip that holds it; each enclosing element with an `offset` (clip, gap, secondary storyline)
// places its own `start` at that offset in its parent's time, up to the sequence, whose time already counts
// from its start timecode (`tcStart`). A compound clip (`ref-clip`) places its timeline's markers the same
// way, and only the part of a clip the edit uses (its `duration` from its `start`) is on the timeline.
#include "formats/marker_files.h"

namespace velvane {

// Whether the text is an FCPXML document (its root element is `fcpxml`), judged from its first bytes.
[[nodiscard]] bool looksLikeFcpxml(std::string_view text);
[[nodiscard]] MarkerFileRead readFcpxmlMarkers(std::string_view text, RateKey rate);

} // namespace velvane
