#include "timing-core/verdict.h"

#include "timing-core/export_text.h"

#include <cmath>
#include <cstdlib>

namespace velvane {
namespace {

// The distance in words with as few decimals as tell the truth: whole frames, unless the whole number
// would sit inside the tolerance of a hit graded outside it (2.36 off at ±2 reads "2.4", not "2").
std::string distanceText(const FramesOff& off) {
    const double size = std::fabs(off.exact);
    const long long whole = std::llabs(off.rounded);
    if (off.withinTolerance || static_cast<double>(whole) > off.tolerance) return std::to_string(whole);
    for (int decimals = 1; decimals < 3; ++decimals) {
        const std::string text = toFixed(size, decimals);
        if (std::stod(text) > off.tolerance) return text;
    }
    return toFixed(size, 3);
}

} // namespace

VerdictGrade verdictGrade(const FramesOff& off) {
    if (!off.withinTolerance) return VerdictGrade::Outside;
    return off.rounded == 0 ? VerdictGrade::Exact : VerdictGrade::Within;
}

std::string distanceWords(const FramesOff& off) {
    const std::string n = distanceText(off);
    return n + (n == "1" ? " frame" : " frames");
}

std::string landingPhrase(const FramesOff& off) {
    if (off.withinTolerance) return "spot-on";
    return distanceWords(off) + (off.exact > 0 ? " late" : " early");
}

HitVerdict hitVerdict(const HitReport& report) {
    const BeatHitTarget& t = report.target;
    return HitVerdict{verdictGrade(t.framesOff), landingPhrase(t.framesOff), t.bar, t.beat, report.anchored};
}

std::string beatPlace(int bar, int beat) {
    return beat == 1 ? "bar " + std::to_string(bar) : "bar " + std::to_string(bar) + ", beat " + std::to_string(beat);
}

} // namespace velvane
