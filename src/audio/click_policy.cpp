/*
 * Turns a cue's beat grid and hit reports into timed clicks. buildClickEvents() filters the beats
 * bar by bar, then adds the hits that no kept beat covers and sorts the result; countOffClicks()
 * needs only bar 1 of the grid and places its clicks at negative times.
 */
#include "audio/click_policy.h"

#include "timing-core/tempo_text.h"

#include <algorithm>
#include <cmath>

namespace velvane {

std::vector<ClickEvent> buildClickEvents(const Cue& cue, const CueReport& report, bool withHits) {
    const std::vector<TimeSignature> sigs = normalizeTimeSignatures(cue.timeSignatures);
    std::vector<ClickEvent> out;
    out.reserve(report.grid.beats.size() + (withHits ? report.reports.size() : 0));
    int cachedBar = 0;
    bool sounding = false;
    bool warning = false;
    int group = 1;
    for (const GridBeat& b : report.grid.beats) {
        // The cue is consulted once per run of beats in the same bar; the results hold until the
        // bar number changes.
        if (b.bar != cachedBar) {
            cachedBar = b.bar;
            warning = isWarningBar(cue, b.bar);
            sounding = warning || clickOnAtBar(cue, b.bar);
            const TimeSignature sig = timeSignatureAtBar(sigs, b.bar);
            group = feltGroup(static_cast<int>(sig.numerator), static_cast<int>(sig.denominator));
        }
        // With a group other than 1 every third beat sounds: in 6/8, beats 1 and 4.
        if (!sounding || (group != 1 && (b.beat - 1) % 3 != 0)) continue;
        out.push_back({b.timeSec, !warning && b.isDownbeat ? ClickKind::down : ClickKind::beat});
    }
    if (withHits) {
        // Taken before hits are appended, so one hit never covers another. The binary search below
        // relies on the grid's beats being in ascending time.
        const std::size_t beatClicks = out.size();
        std::vector<double> beatTimes;
        beatTimes.reserve(beatClicks);
        for (const ClickEvent& c : out) beatTimes.push_back(c.time);
        const double fps = rateInfo(cue.rate).fps;
        for (const HitReport& h : report.reports) {
            // Only the beat clicks on either side can be the nearest.
            const auto it = std::lower_bound(beatTimes.begin(), beatTimes.end(), h.relSeconds);
            bool covered = false;
            // The gap is compared in frames: a hit at 9.98 s before a beat at 10.00 s is 0.48
            // frames away at 24 fps.
            if (it != beatTimes.end()) covered = withinToleranceFrames((*it - h.relSeconds) * fps, cue.toleranceFrames);
            if (!covered && it != beatTimes.begin())
                covered = withinToleranceFrames((h.relSeconds - *(it - 1)) * fps, cue.toleranceFrames);
            // A NaN time would break the ordering the sort depends on.
            if (!covered && std::isfinite(h.relSeconds)) out.push_back({h.relSeconds, ClickKind::hit});
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const ClickEvent& a, const ClickEvent& b) { return a.time < b.time; });
    }
    return out;
}

std::vector<ClickEvent> countOffClicks(const CueReport& report) {
    std::vector<double> bar1;
    for (const GridBeat& b : report.grid.beats) {
        if (b.bar == 1) bar1.push_back(b.timeSec);
        if (b.bar > 1) break;
    }
    const double beatLength = bar1.size() >= 2 ? bar1[1] - bar1[0] : 0.5;
    const int perBar = std::max<int>(1, static_cast<int>(bar1.size()));
    std::vector<ClickEvent> out;
    out.reserve(static_cast<std::size_t>(perBar) * 2);
    // Four beats of 0.5 s give -4.0 to -2.5, then -2.0 to -0.5, so time 0 falls one beat after the
    // last click. Every grid beat clicks here, without the grouping used above.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < perBar; ++i)
            out.push_back(
                {-(2 - k) * perBar * beatLength + i * beatLength, i == 0 ? ClickKind::down : ClickKind::beat});
    return out;
}

} // namespace velvane
