#pragma once
// How a sync point lands, graded once for every surface: the hit list, the timeline card, the notices,
// the region card, the score's re-check, the write-in list, the timing sheets and velvane-cli. The grade is
// taken on the unrounded distance; the words round once, and show a tenth where a whole number would
// read as inside the tolerance while the hit is outside it.

#include "timing-core/report.h"

#include <string>

namespace velvane {

enum class VerdictGrade {
    Exact,   // within the tolerance and rounding to 0 frames
    Within,  // within the tolerance
    Outside, // past the tolerance
};

struct HitVerdict {
    VerdictGrade grade = VerdictGrade::Exact;
    std::string phrase; // "spot-on", "3 frames late", "2.4 frames late"
    int bar = 1;        // the beat it is graded against: the pinned one, else the nearest
    int beat = 1;
    bool pinned = false;
    [[nodiscard]] bool good() const { return grade != VerdictGrade::Outside; }
};

// "1 frame", "3 frames", "2.4 frames": how far, in as few decimals as keep the grade readable.
[[nodiscard]] std::string distanceWords(const FramesOff& off);
// "spot-on" within the tolerance, else "1 frame late", "3 frames early", "2.4 frames late".
[[nodiscard]] std::string landingPhrase(const FramesOff& off);
[[nodiscard]] VerdictGrade verdictGrade(const FramesOff& off);
// The grade of a hit against its own target (its pinned beat, or the nearest beat).
[[nodiscard]] HitVerdict hitVerdict(const HitReport& report);
// "bar 5" on a downbeat, else "bar 5, beat 2".
[[nodiscard]] std::string beatPlace(int bar, int beat);

} // namespace velvane
