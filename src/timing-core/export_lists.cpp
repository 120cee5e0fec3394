/*
 * Turns a cue and its report into two CSV texts, one row per hit and one row per downbeat. Both
 * take the distances from the report and the timecode rate and bar numbering from the cue, so a
 * report passed in has to come from that same cue. The downbeat list first runs hitPerDownbeat to
 * choose at most one hit for each row.
 */
#include "timing-core/export_lists.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/export_text.h"

#include <cmath>
#include <map>

namespace velvane {

namespace {

// Bars as the composer numbers them.
std::string barBeatText(const Cue& cue, const BeatHitTarget& t) {
    return std::to_string(displayBarOf(cue, t.bar)) + ":" + std::to_string(t.beat);
}

} // namespace

// One pass keeps the best hit for each bar, then the winners are laid out parallel to
// report.grid.downbeats. A bar won by a hit but absent from the grid is dropped.
std::vector<int> hitPerDownbeat(const CueReport& report, bool byBeat) {
    std::map<int, int> winner; // bar -> hit index
    for (std::size_t i = 0; i < report.reports.size(); ++i) {
        const BeatHitTarget& t = byBeat ? report.reports[i].nearestBeat : report.reports[i].nearestDownbeat;
        auto it = winner.find(t.bar);
        if (it == winner.end()) {
            winner.emplace(t.bar, static_cast<int>(i));
            continue;
        }
        const BeatHitTarget& held = byBeat ? report.reports[static_cast<std::size_t>(it->second)].nearestBeat
                                           : report.reports[static_cast<std::size_t>(it->second)].nearestDownbeat;
        // The sign is ignored, so 0.3 frames early and 0.3 late tie, and the strict comparison
        // leaves the holder in place.
        if (std::fabs(t.framesOff.exact) < std::fabs(held.framesOff.exact)) it->second = static_cast<int>(i);
    }
    std::vector<int> out;
    out.reserve(report.grid.downbeats.size());
    for (const GridBeat& d : report.grid.downbeats) {
        auto it = winner.find(d.bar);
        out.push_back(it == winner.end() ? -1 : it->second);
    }
    return out;
}

std::string exportHitsCSV(const Cue& cue, const std::optional<CueReport>& given) {
    const CueReport report = given ? *given : reportCue(cue);
    std::string out = "Timecode,Label,Important,Nearest downbeat,Frames off,Nearest beat,Frames off (beat)\n";
    // Hits and reports are paired by index, so rows stop at the shorter list.
    for (std::size_t i = 0; i < cue.hits.size() && i < report.reports.size(); ++i) {
        const HitPoint& h = cue.hits[i];
        const HitReport& r = report.reports[i];
        out += csvField(formatTC(h.tc, cue.rate)) + "," + csvField(h.label) + "," + (h.important ? "yes" : "") + "," +
               barBeatText(cue, r.nearestDownbeat) + "," + signedCount(r.nearestDownbeat.framesOff.rounded) + "," +
               barBeatText(cue, r.nearestBeat) + "," + signedCount(r.nearestBeat.framesOff.rounded) + "\n";
    }
    return out;
}

std::string exportMeasuresCSV(const Cue& cue, const std::optional<CueReport>& given) {
    const CueReport report = given ? *given : reportCue(cue);
    // byBeat is false because the rows print nearestDownbeat distances; choosing by beat would
    // pair a hit with another bar's figure.
    const std::vector<int> assigned = hitPerDownbeat(report, false);
    const double start = tcToSeconds(cue.startTC, cue.rate);
    std::string out = "Bar,Downbeat TC,Seconds,Nearest hit,Frames off\n";
    for (std::size_t i = 0; i < report.grid.downbeats.size(); ++i) {
        const GridBeat& d = report.grid.downbeats[i];
        out += std::to_string(displayBarOf(cue, d.bar)) + "," +
               csvField(formatTC(secondsToTC(start + d.timeSec, cue.rate), cue.rate)) + "," + toFixed(d.timeSec, 3) +
               ",";
        if (assigned[i] >= 0) {
            const HitReport& r = report.reports[static_cast<std::size_t>(assigned[i])];
            out += csvField(r.label) + "," + signedCount(r.nearestDownbeat.framesOff.rounded);
        } else {
            // With the comma already written, this leaves label and distance empty and keeps five
            // columns.
            out += ",";
        }
        out += "\n";
    }
    return out;
}

} // namespace velvane
