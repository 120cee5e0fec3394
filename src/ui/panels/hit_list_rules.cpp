/*
 * Turns a cue and its timing report into plain row values and words the messages shown around
 * them. The cue's hits drive the result and reports are only looked up by hit id, so a hit without
 * a report still gets a row, with a dash and no landing. No state is kept and the cue is left as
 * it was; each call builds a fresh vector.
 */
#include "ui/panels/hit_list_rules.h"

#include "timing-core/verdict.h"
#include "ui/format.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace velvane {

std::vector<HitRowModel> hitRows(const Cue& cue, const CueReport& report, const std::function<int(int)>& displayBar) {
    const auto shown = [&](int bar) { return displayBar ? displayBar(bar) : bar; };
    // The keys are views into the report's own id strings, so the map must not outlive the report.
    // If an id repeats, emplace keeps the first.
    std::unordered_map<std::string_view, const HitReport*> byId;
    for (const HitReport& r : report.reports) byId.emplace(r.hitId, &r);
    std::vector<HitRowModel> rows;
    rows.reserve(cue.hits.size());
    for (const HitPoint& hit : cue.hits) {
        HitRowModel row;
        row.id = hit.id;
        row.tc = hit.tc;
        row.label = hit.label;
        row.important = hit.important;
        row.pinned = hit.lock.has_value();
        // Mapped like the landing bar below, so both numbers count bars the same way.
        if (hit.lock) row.pinBar = shown(hit.lock->bar);
        row.tcInvalid = !validateTimecode(hit.tc, cue.rate).ok;
        const auto found = byId.find(hit.id);
        const HitReport* r = found == byId.end() ? nullptr : found->second;
        if (!r) {
            row.closeness = "—";
        } else {
            row.targetBar = shown(r->target.bar);
            row.relSeconds = r->relSeconds;
            row.landsOn = "bar " + std::to_string(*row.targetBar);
            // Beat 1 goes unsaid: bar 12 beat 1 reads "bar 12".
            if (r->target.beat != 1) row.landsOn += ", beat " + std::to_string(r->target.beat);
            row.closeness = hitVerdict(*r).phrase;
            row.closenessClass = framesClass(r->target.framesOff);
            row.outsideTolerance = row.closenessClass == "is-warn";
        }
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const HitRowModel& a, const HitRowModel& b) {
        return tcToSeconds(a.tc, cue.rate) < tcToSeconds(b.tc, cue.rate);
    });
    return rows;
}

std::string addedMessage(int n, const std::string& source) {
    return "Added " + std::to_string(n) + (n == 1 ? " sync point from " : " sync points from ") + source;
}

std::string noTimecodesMessage(const std::string& source, RateKey rate) {
    return "No timecodes found in " + source + " (at " + std::string(rateKeyText(rate)) + " fps)";
}

std::string hitName(const std::string& label) { return label.empty() ? "sync point" : label; }

} // namespace velvane
