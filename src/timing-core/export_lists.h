#pragma once
// The two CSV lists of a cue: the sync points with where each lands, and every downbeat with the sync
// point nearest it. Without a report they compute the cue's own.

#include "timing-core/report.h"

#include <optional>
#include <string>

namespace velvane {

[[nodiscard]] std::string exportHitsCSV(const Cue& cue, const std::optional<CueReport>& report = std::nullopt);
[[nodiscard]] std::string exportMeasuresCSV(const Cue& cue, const std::optional<CueReport>& report = std::nullopt);

// For each downbeat of the grid (bars 1 .. last), the index of the hit assigned to its bar, or -1: a hit
// belongs to the bar of its nearest downbeat (byBeat false) or nearest beat (byBeat true); the smallest
// unrounded distance wins a bar, the earlier hit on a tie.
[[nodiscard]] std::vector<int> hitPerDownbeat(const CueReport& report, bool byBeat);

} // namespace velvane
