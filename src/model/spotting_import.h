#pragma once
// A spotting list or an editor's marker file on its way into a cue: what it gives, which lines it could not
// read and why, and which entries the cue already holds. Every line that is not added is named to the
// composer (line, text, reason); nothing is only counted.

#include "formats/marker_files.h"
#include "formats/spotting.h"
#include "timing-core/cue.h"

#include <string>
#include <string_view>
#include <vector>

namespace velvane {

struct SpottingImport {
    std::vector<SpottedHit> entries; // in the order of the text
    std::vector<UnreadLine> unread;
    // Parallel to entries: the cue already holds it, or an earlier entry of the same text does (same
    // timecode; same label, or no label on either side).
    std::vector<bool> duplicate;
    std::string error; // a marker file of a known format that could not be read as one
    // How the markers were placed, when the composer should know (the file's rate unlike the cue's).
    std::vector<std::string> warnings;
    [[nodiscard]] std::size_t duplicates() const;
};

[[nodiscard]] SpottingImport readSpottingImport(std::string_view text, const Cue& cue);

// The entries to add: every one, or all but the duplicates.
[[nodiscard]] std::vector<SpottedHit> entriesToAdd(const SpottingImport& import, bool skipDuplicates);

// The question asked before duplicates are added, and its answers (skip is the default).
[[nodiscard]] std::string duplicateQuestion(const SpottingImport& import, RateKey rate);
inline constexpr const char* SKIP_DUPLICATES = "Skip them";
inline constexpr const char* ADD_DUPLICATES = "Add anyway";

// "Added 6 of 8 lines · 2 not read (show)"; "Added 6 sync points from list.txt" when every line was taken.
[[nodiscard]] std::string importNotice(const SpottingImport& import, std::size_t added, bool skippedDuplicates,
                                       const std::string& source);
// Whether the notice has a report behind it.
[[nodiscard]] bool importHasReport(const SpottingImport& import, bool skippedDuplicates);
// The report's lines: each unread line with its reason, then each skipped duplicate.
[[nodiscard]] std::vector<std::string> importReportLines(const SpottingImport& import, bool skippedDuplicates,
                                                         RateKey rate);

} // namespace velvane
