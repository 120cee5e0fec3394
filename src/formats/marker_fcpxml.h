#pragma once
// Final Cut Pro XML markers. A marker's `start` is in the time of the clip that holds it; each enclosing
// element with an `offset` (clip, gap, secondary storyline) places its own `start` at that offset in its
// parent's time, up to the sequence, whose time already counts from its start timecode (`tcStart`).
#include "formats/marker_files.h"

namespace velvane {

// Whether the text is an FCPXML document (its root element is `fcpxml`), judged from its first bytes.
[[nodiscard]] bool looksLikeFcpxml(std::string_view text);
[[nodiscard]] MarkerFileRead readFcpxmlMarkers(std::string_view text, RateKey rate);

} // namespace velvane
