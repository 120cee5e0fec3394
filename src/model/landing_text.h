#pragma once
// The phrases that tell the composer how a sync point lands and what an edit did, shared by the views,
// the score sync and velvane-cli so that each reads the same everywhere.

#include "model/tempo_edits.h"
#include "timing-core/report.h"

#include <optional>
#include <string>

namespace velvane {

// "spot-on" within tolerance (or at a rounded 0), else "1 frame late", "3 frames early".
[[nodiscard]] std::string landingPhrase(const FramesOff& off);

// The notice of applying a solved stretch: "Bars 5–9: 3/4 ♩=100 · “door” spot-on · pinned ⌖".
// Bars are composer-facing; the glyph is the beat unit's before applying; landing is the phrase of the
// target read after applying, when there is one.
[[nodiscard]] std::string applySegmentNotice(int displayFrom, int displayLands, const ApplySegmentOpts& opts,
                                             int beatUnitBefore, const std::optional<std::string>& landing);

} // namespace velvane
