/*
 * Relates hits to bars and seconds under a tempo map and describes the stretches between them.
 * cueSegments and regionTargetFor both take their hits in time order from byTime, whose pointers
 * refer into the report and hold only while it lives. A stretch that follows a hit starts at that
 * hit's nearest downbeat but ends at the exact time of the next hit.
 */
#include "timing-core/stretches.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <numeric>

namespace velvane {
namespace {

std::vector<const HitReport*> byTime(const CueReport& report) {
    std::vector<const HitReport*> sorted;
    for (const HitReport& r : report.reports) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HitReport* a, const HitReport* b) { return a->relSeconds < b->relSeconds; });
    return sorted;
}

} // namespace

double timeAtBar(const Cue& cue, const TempoSegments& tempo, double bar) {
    // A fractional bar goes to the nearest whole one, halves upward (2.5 to 3), and anything below
    // 1 becomes bar 1.
    const int whole = std::max(1, saturatingInt(roundHalfUp(bar)));
    return timeAtBeat(tempo, downbeatBeatIndex(whole, cue.timeSignatures, cue.beatUnit));
}

double holdSecondsBetween(const Cue& cue, const TempoSegments& tempo, double fromSec, double toSec) {
    const std::vector<BarSegment> bars = barSegments(cue.timeSignatures, cue.beatUnit);
    double held = 0;
    for (const Hold& h : cue.holds) {
        const int bar = std::max(1, saturatingInt(roundHalfUp(h.bar)));
        // The middle of the held beat, with h.beat counted from 1, stands for the whole hold, so
        // its seconds are added in full or not at all.
        const double middle = downbeatBeatIndex(bar, bars) + h.beat - 1 + 0.5;
        const double t = timeAtBeat(tempo, middle);
        if (t > fromSec + 1e-6 && t < toSec - 1e-6) held += h.seconds;
    }
    return held;
}

std::vector<Segment> cueSegments(const CueReport& report) {
    std::vector<Segment> out;
    const std::vector<const HitReport*> sorted = byTime(report);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        Segment s;
        s.index = static_cast<int>(i);
        s.toSec = sorted[i]->relSeconds;
        s.toHitId = sorted[i]->hitId;
        s.toLabel = sorted[i]->label;
        // The first stretch has no hit before it, so its from fields keep Segment's defaults.
        if (i > 0) {
            s.fromBar = sorted[i - 1]->nearestDownbeat.bar;
            s.fromSec = sorted[i - 1]->nearestDownbeat.timeSec;
            s.fromLabel = sorted[i - 1]->label;
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<RegionTarget> regionTargetFor(const Cue& cue, const TempoSegments& tempo, const CueReport& report,
                                            const std::vector<std::string>& selectedIds) {
    if (selectedIds.size() < 2) return std::nullopt;
    std::vector<const HitReport*> chosen;
    for (const HitReport* r : byTime(report))
        if (std::find(selectedIds.begin(), selectedIds.end(), r->hitId) != selectedIds.end()) chosen.push_back(r);
    // Checked again because ids may repeat or match no report: two copies of one id can leave a
    // single hit.
    if (chosen.size() < 2) return std::nullopt;
    RegionTarget t;
    t.fromBar = chosen.front()->nearestDownbeat.bar;
    t.fromSec = timeAtBar(cue, tempo, t.fromBar);
    for (const HitReport* r : chosen) {
        t.hitSecs.push_back(r->relSeconds);
        const auto hit =
            std::find_if(cue.hits.begin(), cue.hits.end(), [&](const HitPoint& h) { return h.id == r->hitId; });
        // Pushed for each chosen hit, locked or not, so that lockedBars stays parallel to hitSecs.
        t.lockedBars.push_back(hit != cue.hits.end() && hit->lock ? std::optional<int>(hit->lock->bar) : std::nullopt);
    }
    return t;
}

} // namespace velvane
