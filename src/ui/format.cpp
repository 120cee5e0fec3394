/*
 * Turns frame offsets, seconds and tempi into short display strings and makes fresh ids, with no
 * state kept between calls.
 */
#include "ui/format.h"

#include "timing-core/rounding.h"

#include <QUuid>
#include <cmath>
#include <cstdio>

namespace velvane {

std::string signedFrames(long long frames) {
    if (frames == 0) return "0";
    return frames > 0 ? "+" + std::to_string(frames) : std::to_string(frames);
}

// Tolerance is tested first, so a distance that rounds to 0 but lies outside tolerance still
// warns.
std::string framesClass(const FramesOff& off) {
    if (!off.withinTolerance) return "is-warn";
    return off.rounded == 0 ? "is-zero" : "is-good";
}

std::string fmtSeconds(double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

std::string fmtBpm(double bpm) {
    // Rounding comes before the whole-number test: 103.96 becomes 1040 tenths and prints "104",
    // not "104.0".
    const double tenths = roundHalfUp(bpm * 10.0);
    char buf[64];
    if (std::fmod(tenths, 10.0) == 0.0)
        std::snprintf(buf, sizeof buf, "%.0f", tenths / 10.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f", tenths / 10.0);
    return buf;
}

std::string newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

} // namespace velvane
