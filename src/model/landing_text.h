#pragma once
// The phrases that tell the composer how a sync point lands and what an edit did, shared by the views,
// the score sync and velvane-cli so that each reads the same everywhere.

#include "model/tempo_edits.h"
#include "timing-core/report.h"
#include "timing-core/verdict.h"

#include <optional>
#include <string>

namespace velvane {

// The notice of applying a solved stretch: "Bars 5–9: 3/4 ♩=100 · “door” spot-on · pinned ⌖". Bars are
// composer-facing; the glyph is the beat unit's before applying. The landing is read from the report
// after applying, for the stretch's target hit (by id; its name when it has none); "pinned" only when
// that hit is pinned now.
[[nodiscard]] std::string applySegmentNotice(int displayFrom, int displayLands, const ApplySegmentOpts& opts,
                                             int beatUnitBefore, const CueReport& after, const std::string& toHitId,
                                             const std::string& toName);

} // namespace velvane
