#pragma once
// The stretches of a cue between its sync points, and the region a selection of sync points spans:
// what the segment inspector and the region fit solve for. Shared by the cue store and velvane-cli.

#include "timing-core/region.h"
#include "timing-core/report.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct Segment {
    int index = 0;
    int fromBar = 1;    // bar whose downbeat starts the stretch
    double fromSec = 0; // that downbeat's time
    double toSec = 0;   // the target hit's time
    std::string toHitId;
    std::string toLabel;
    std::optional<std::string> fromLabel; // the previous hit's label; none for the first stretch
};

// Seconds of the downbeat of bar max(1, round(bar)).
[[nodiscard]] double timeAtBar(const Cue& cue, const TempoSegments& tempo, double bar);
// Held seconds of every hold whose beat middle lies strictly inside (from, to), 1 us in from each end:
// solvers work in pure-tempo time, so held time is set aside first.
[[nodiscard]] double holdSecondsBetween(const Cue& cue, const TempoSegments& tempo, double fromSec, double toSec);
// One stretch per hit, in time order. The first starts at bar 1; each later one at the previous hit's
// nearest downbeat (where a solve is applied), not at the previous hit's own time.
[[nodiscard]] std::vector<Segment> cueSegments(const CueReport& report);
// The region of the selected hits (at least two with reports), anchored at the earliest one's nearest
// downbeat so a fit changes only the stretch between them.
[[nodiscard]] std::optional<RegionTarget> regionTargetFor(const Cue& cue, const TempoSegments& tempo,
                                                          const CueReport& report,
                                                          const std::vector<std::string>& selectedIds);

} // namespace velvane
