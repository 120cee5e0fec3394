/*
 * Keeps a normalized signature only when it differs from the last one kept, so 4/4, 4/4, 3/4, 4/4
 * gives three entries.
 */
#include "timing-core/export_meters.h"

namespace velvane {

std::vector<TimeSignature> meterChanges(const std::vector<TimeSignature>& sigs) {
    std::vector<TimeSignature> changes;
    for (const TimeSignature& s : normalizeTimeSignatures(sigs))
        if (changes.empty() || s.numerator != changes.back().numerator || s.denominator != changes.back().denominator)
            changes.push_back(s);
    return changes;
}

} // namespace velvane
