#pragma once
// Premiere Pro and Final Cut Pro 7 XML ("xmeml") markers. Every time is a whole number of frames at a `rate`
// (`timebase`, and `ntsc` TRUE for the 1000/1001 rates) that an element states or inherits from its parent.
// Sequence markers count from the sequence's start; a clip's markers count in its media's frames and land on
// the sequence at the clip's `start` plus their distance from its `in`. The sequence's `timecode` is added.
#include "formats/marker_files.h"

namespace velvane {

// Whether the text is an xmeml document (its root element is `xmeml`), judged from its first bytes.
[[nodiscard]] bool looksLikeXmeml(std::string_view text);
[[nodiscard]] MarkerFileRead readXmemlMarkers(std::string_view text, RateKey rate);

} // namespace velvane
