/*
 * Composes one line of text in a fixed order: bars, meter, tempo, then how the target sync point
 * lands. The meter appears only when both its numbers are given, and the landing only when the
 * target is found in the report.
 */
#include "model/landing_text.h"

#include "timing-core/suggest_common.h"
#include "timing-core/tempo_text.h"

#include <cstdlib>

namespace velvane {

std::string applySegmentNotice(int displayFrom, int displayLands, const ApplySegmentOpts& opts, int beatUnitBefore,
                               const CueReport& after, const std::string& toHitId, const std::string& toName) {
    std::string text = "Bars " + std::to_string(displayFrom) + "\u2013" + std::to_string(displayLands) + ": ";
    if (opts.numerator && opts.denominator)
        text += std::to_string(*opts.numerator) + "/" + std::to_string(*opts.denominator) + " ";
    const std::string glyph = noteGlyph(beatUnitBefore);
    if (opts.endTempo)
        text += std::string(*opts.endTempo > opts.tempo ? "accel. " : "rit. ") + glyph + "=" + fmtT(opts.tempo) +
                "\u2192" + fmtT(*opts.endTempo);
    else
        text += glyph + "=" + fmtT(opts.tempo);
    // The first match wins, so among hits sharing a name the earliest in the report is described.
    // A given id is never backed up by the name: if it is gone, the text ends after the tempo.
    const HitReport* target = nullptr;
    for (const HitReport& r : after.reports)
        if (toHitId.empty() ? r.label == toName : r.hitId == toHitId) {
            target = &r;
            break;
        }
    if (target == nullptr) return text;
    const std::string name = target->label.empty() ? std::string("sync point") : target->label;
    text += " \u00b7 \u201c" + name + "\u201d " + hitVerdict(*target).phrase;
    return target->anchored ? text + " \u00b7 pinned \u2316" : text;
}

} // namespace velvane
