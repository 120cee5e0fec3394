#include "timing-core/bar_numbers.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

std::optional<TimeSignature> pickupWrittenMeter(const std::vector<TimeSignature>& sigs) {
    // Asked for every bar number a surface shows: one pass, nothing allocated. Entries are taken as the meter
    // arithmetic cleans them (whole, clamped; a damaged one is no entry).
    const auto clean = [](const TimeSignature& s) -> std::optional<TimeSignature> {
        if (!std::isfinite(s.startBar) || s.startBar < 1 || roundHalfUp(s.startBar) != 1) return std::nullopt;
        if (!std::isfinite(s.numerator) || s.numerator <= 0 || !std::isfinite(s.denominator) || s.denominator <= 0)
            return std::nullopt;
        return TimeSignature{1, std::clamp(roundHalfUp(s.numerator), 1.0, 99.0),
                             std::clamp(roundHalfUp(s.denominator), 1.0, 64.0)};
    };
    std::optional<TimeSignature> written;
    std::optional<TimeSignature> played;
    for (const TimeSignature& s : sigs)
        if (const auto c = clean(s)) {
            if (!written)
                written = c;
            else
                played = c;
        }
    if (!played) return std::nullopt;
    const bool shorter = played->numerator * written->denominator < written->numerator * played->denominator;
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
