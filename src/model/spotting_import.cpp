/*
 * Turns text into cue entries and words the messages around that step. The text is tried first as
 * a marker file and otherwise read as a spotting list, then each entry is checked against the
 * cue's hits and the entries before it. The result is a plain value that the other functions only
 * read, so the question, the filtered list, the notice and the report rest on the same duplicate
 * flags. The caller passes in whether duplicates were skipped, and that answer has to be the same
 * for the list, the notice and the report.
 */
#include "model/spotting_import.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace velvane {
namespace {

using TcKey = std::array<std::int64_t, 4>;
TcKey keyOf(const Timecode& tc) { return {tc.hh, tc.mm, tc.ss, tc.ff}; }

// Labels seen at each timecode: a list of 100,000 markers is checked in one pass, not pair by pair.
using Seen = std::map<TcKey, std::vector<std::string>>;

// An unlabelled entry matches whatever stands at its timecode. With "door" there already, "door"
// and an empty label are duplicates, while "window" is a separate sync point.
bool seenBefore(const Seen& seen, const SpottedHit& e) {
    const auto it = seen.find(keyOf(e.tc));
    if (it == seen.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const std::string& label) { return label == e.label || label.empty() || e.label.empty(); });
}

std::string lines(std::size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

} // namespace

std::size_t SpottingImport::duplicates() const {
    return static_cast<std::size_t>(std::count(duplicate.begin(), duplicate.end(), true));
}

SpottingImport readSpottingImport(std::string_view text, const Cue& cue) {
    SpottingImport out;
    // A returned marker read settles the format even when it carries an error: such text is not
    // tried again as a spotting list.
    if (std::optional<MarkerFileRead> markers = readMarkerFile(text, cue.rate)) {
        out.entries = std::move(markers->hits);
        out.unread = std::move(markers->unread);
        out.error = std::move(markers->error);
        out.warnings = std::move(markers->warnings);
    } else {
        SpottingRead read = readSpottingText(text, cue.rate);
        out.entries = std::move(read.hits);
        out.unread = std::move(read.unread);
    }
    out.duplicate.assign(out.entries.size(), false);
    Seen seen;
    for (const HitPoint& h : cue.hits) seen[keyOf(h.tc)].push_back(h.label);
    for (std::size_t i = 0; i < out.entries.size(); ++i) {
        const SpottedHit& e = out.entries[i];
        out.duplicate[i] = seenBefore(seen, e);
        // Recorded only after its own check, or each entry would count as its own duplicate.
        // Duplicates are recorded too, so a later entry is also compared with their labels.
        seen[keyOf(e.tc)].push_back(e.label);
    }
    return out;
}

std::vector<SpottedHit> entriesToAdd(const SpottingImport& import, bool skipDuplicates) {
    std::vector<SpottedHit> out;
    for (std::size_t i = 0; i < import.entries.size(); ++i)
        if (!skipDuplicates || !import.duplicate[i]) out.push_back(import.entries[i]);
    return out;
}

std::string duplicateQuestion(const SpottingImport& import, RateKey rate) {
    const std::size_t n = import.duplicates();
    std::string names;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < import.entries.size() && shown < 3; ++i)
        if (import.duplicate[i]) {
            const SpottedHit& e = import.entries[i];
            names += (shown++ ? ", " : "") + formatTC(e.tc, rate) + (e.label.empty() ? "" : " " + e.label);
        }
    // At most three duplicates are named: with five, n is 5 and shown is 3, so the ellipsis stands
    // for the other two.
    if (n > shown) names += ", …";
    return std::to_string(n) + (n == 1 ? " sync point of this list is" : " sync points of this list are") +
           " already in the cue (" + names + ").\n\nSkip them, or add them anyway?";
}

bool importHasReport(const SpottingImport& import, bool skippedDuplicates) {
    return !import.unread.empty() || !import.warnings.empty() || (skippedDuplicates && import.duplicates() > 0);
}

std::string importNotice(const SpottingImport& import, std::size_t added, bool skippedDuplicates,
                         const std::string& source) {
    // Duplicates that were added anyway are no reason for a report, so they leave the short
    // wording in place.
    if (!importHasReport(import, skippedDuplicates))
        return "Added " + std::to_string(added) + (added == 1 ? " sync point from " : " sync points from ") + source;
    // Skipped duplicates stay in the total: five entries, one of them skipped, and two unread
    // lines give "Added 4 of 7 lines".
    const std::size_t total = import.entries.size() + import.unread.size();
    std::string text = "Added " + std::to_string(added) + " of " + lines(total);
    if (!import.unread.empty()) text += " · " + std::to_string(import.unread.size()) + " not read";
    if (skippedDuplicates && import.duplicates() > 0)
        text += " · " + std::to_string(import.duplicates()) + " already there, skipped";
    if (!import.warnings.empty()) text += " · ⚠ " + import.warnings.front();
    return text + " (show)";
}

std::vector<std::string> importReportLines(const SpottingImport& import, bool skippedDuplicates, RateKey rate) {
    std::vector<std::string> out;
    if (!import.error.empty()) out.push_back(import.error);
    out.insert(out.end(), import.warnings.begin(), import.warnings.end());
    for (const UnreadLine& u : import.unread) out.push_back(unreadLineText(u));
    if (skippedDuplicates)
        for (std::size_t i = 0; i < import.entries.size(); ++i)
            if (import.duplicate[i]) {
                const SpottedHit& e = import.entries[i];
                out.push_back(formatTC(e.tc, rate) + (e.label.empty() ? "" : " " + e.label) +
                              ": already in the cue, skipped");
            }
    return out;
}

} // namespace velvane
