#include "model/landing_text.h"

#include "timing-core/suggest_common.h"
#include "timing-core/tempo_text.h"

#include <cstdlib>

namespace velvane {

std::string landingPhrase(const FramesOff& off) {
    if (off.withinTolerance || off.rounded == 0) return "spot-on";
    const long long n = std::llabs(off.rounded);
    return std::to_string(n) + (n == 1 ? " frame " : " frames ") + (off.rounded > 0 ? "late" : "early");
}

std::string applySegmentNotice(int displayFrom, int displayLands, const ApplySegmentOpts& opts, int beatUnitBefore,
                               const std::optional<std::string>& landing) {
    std::string text = "Bars " + std::to_string(displayFrom) + "\u2013" + std::to_string(displayLands) + ": ";
    if (opts.numerator && opts.denominator)
        text += std::to_string(*opts.numerator) + "/" + std::to_string(*opts.denominator) + " ";
    const std::string glyph = noteGlyph(beatUnitBefore);
    if (opts.endTempo)
        text += std::string(*opts.endTempo > opts.tempo ? "accel. " : "rit. ") + glyph + "=" + fmtT(opts.tempo) +
                "\u2192" + fmtT(*opts.endTempo);
    else
        text += glyph + "=" + fmtT(opts.tempo);
    if (landing) text += " \u00b7 " + *landing;
    return text + " \u00b7 pinned \u2316";
}

} // namespace velvane
