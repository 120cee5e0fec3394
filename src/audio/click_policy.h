#pragma once
// Which clicks a cue sounds, shared by the live metronome's click list and the click-track export: the
// felt beats of the bars where the click is on (6/8 clicks in dotted quarters), the warning bar before the
// click returns as plain beats, and, for a recording session, a hit click on every sync point that no
// beat click already covers. Plus the two-bar count-off the session hears before bar 1.
#include "audio/click_event.h"
#include "timing-core/report.h"

#include <vector>

namespace velvane {

// Sorted by time. withHits adds a "hit" click at each hit lying farther than the cue's tolerance from
// every beat click kept.
[[nodiscard]] std::vector<ClickEvent> buildClickEvents(const Cue& cue, const CueReport& report, bool withHits);

// Two bars before bar 1 at bar 1's meter and tempo: the beat length is the time between bar 1's first
// two grid beats (0.5 s when it has fewer), the bar holds all of bar 1's grid beats (at least one).
[[nodiscard]] std::vector<ClickEvent> countOffClicks(const CueReport& report);

} // namespace velvane
