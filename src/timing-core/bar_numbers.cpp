#include "timing-core/bar_numbers.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

std::optional<TimeSignature> pickupWrittenMeter(const std::vector<TimeSignature>& sigs) {
    std::vector<TimeSignature> atOne;
    for (const TimeSignature& s : sigs) {
        const bool usable = std::isfinite(s.numerator) && s.numerator > 0 && std::isfinite(s.denominator) &&
                            s.denominator > 0 && std::isfinite(s.startBar);
        if (usable && roundHalfUp(s.startBar) == 1) atOne.push_back(s);
    }
    if (atOne.size() < 2) return std::nullopt;
    // The cleaned values, as the meter arithmetic reads them.
    const TimeSignature written = normalizeTimeSignatures({atOne.front()}).front();
    const TimeSignature played = normalizeTimeSignatures({atOne.back()}).front();
    const bool shorter = played.numerator * written.denominator < written.numerator * played.denominator;
    if (!shorter) return std::nullopt;
    return written;
}

int firstCountedBar(const Cue& cue) {
    const int pictureBar = std::max(1, cue.videoStartBar);
    // Bars before the picture already read 0, -1, ...: a pickup among them is numbered with them.
    if (pictureBar == 1 && pickupWrittenMeter(cue.timeSignatures)) return 2;
    return pictureBar;
}

int displayBarOf(const Cue& cue, int actualBar) { return actualBar - firstCountedBar(cue) + 1; }

int actualBarOf(const Cue& cue, int displayBar) { return displayBar + firstCountedBar(cue) - 1; }

} // namespace velvane
