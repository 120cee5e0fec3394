#pragma once
// The paper deliverables: a cue's print-ready timing sheet (header, tempo and meter roadmap, every sync
// point with its landing, every downbeat) and the project's master cue list as HTML and CSV.

#include "timing-core/project_file.h"
#include "timing-core/report.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct MasterCueRow {
    std::string cueNumber;
    std::string name;
    std::string startTC;
    std::string endTC;    // "—" when the cue has no end
    std::string duration; // "2:05.3"
    int syncPoints = 0;
    std::string notes;
    friend bool operator==(const MasterCueRow&, const MasterCueRow&) = default;
};

[[nodiscard]] std::string exportTimingSheetHtml(const Cue& cue, const std::optional<CueReport>& report = std::nullopt);
[[nodiscard]] std::string exportMasterCueListHtml(const std::vector<MasterCueRow>& rows, const ProjectMeta& meta);
[[nodiscard]] std::string exportMasterCueListCsv(const std::vector<MasterCueRow>& rows);

} // namespace velvane
