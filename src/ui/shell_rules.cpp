/*
 * Answers the shell's questions about window placement, interface scale, sync point status and
 * user-facing wording. The functions keep no state: they work from their arguments or read the cue
 * store without changing it. The preflight functions build on each other, from count to sentence
 * to menu line, and the coach line judges landings by the same tolerance flag.
 */
#include "ui/shell_rules.h"

#include "model/cue_store.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

// On a 1920 x 1080 area at the origin the window is 1320 x 860, placed at x = (1920 - 1320 - 16) /
// 2 = 292 and y = (1080 - 860 - 40) / 2 = 90. On 1024 x 600 it shrinks to 1008 x 560 at 0, 0. The
// minimum size wins over the fit, and the offsets are held at zero so a window larger than the
// area starts at its top left corner.
ScreenRect openingPlacement(const ScreenRect& available) {
    const int w =
        std::max(static_cast<int>(MIN_WINDOW_W), std::min(static_cast<int>(DESIGN_W), available.w - WINDOW_FRAME_W));
    const int h =
        std::max(static_cast<int>(MIN_WINDOW_H), std::min(static_cast<int>(DESIGN_H), available.h - WINDOW_FRAME_H));
    // The position is the frame's, as a top-level window is moved.
    return {available.x + std::max(0, (available.w - w - WINDOW_FRAME_W) / 2),
            available.y + std::max(0, (available.h - h - WINDOW_FRAME_H) / 2), w, h};
}

// A chosen value is returned as it is; only the automatic scale is limited to 0.5..1.6. The
// tighter side decides: 1650 x 860 gives min(1.25, 1) = 1.
double effectiveScale(const UiScale& scale, double winW, double winH) {
    if (!scale.automatic) return scale.value;
    return std::min(1.6, std::max(0.5, std::min(winW / DESIGN_W, winH / DESIGN_H)));
}

// Relies on SCALE_STEPS being in ascending order. The 0.01 margin keeps a scale that is a hair off
// a step from moving to that same step: from 0.995, up gives 1.1, not 1.
double stepScale(double current, int dir) {
    if (dir > 0) {
        for (double s : SCALE_STEPS)
            if (s > current + 0.01) return s;
        return SCALE_STEPS.back();
    }
    for (auto it = SCALE_STEPS.rbegin(); it != SCALE_STEPS.rend(); ++it)
        if (*it < current - 0.01) return *it;
    return SCALE_STEPS.front();
}

// Rounded before the cast, which would otherwise truncate: 0.29 * 100 comes out just below 29.
int scalePercent(double scale) { return static_cast<int>(roundHalfUp(scale * 100.0)); }

// offMust counts a subset of offHits, so it can't be the larger of the two.
Preflight preflightCount(const CueStore& store) {
    Preflight p;
    for (const HitReport& r : store.report().reports) {
        if (r.target.framesOff.withinTolerance) continue;
        ++p.offHits;
        if (r.important) ++p.offMust;
    }
    return p;
}

// With 3 off and 1 of them important: "3 sync points aren't landing yet: 1 is starred".
std::optional<std::string> preflightText(const Preflight& p) {
    if (p.offHits == 0) return std::nullopt;
    std::string text = std::to_string(p.offHits) +
                       (p.offHits == 1 ? " sync point isn't landing yet" : " sync points aren't landing yet");
    if (p.offMust > 0)
        text += ": " + (p.offMust == 1 ? std::string("1 is starred") : std::to_string(p.offMust) + " are starred");
    return text;
}

std::optional<PreflightLine> preflightLine(const CueStore& store) {
    if (auto text = preflightText(preflightCount(store))) return PreflightLine{"⚠ " + *text, true};
    if (!store.cue().hits.empty()) return PreflightLine{"✓ every sync point lands within tolerance", false};
    return std::nullopt;
}

// The first matching state wins, so the order is the priority: no hits, a selected segment,
// markings to write in, everything landing, then the general hint.
std::string coachText(const CueStore& store) {
    if (store.cue().hits.empty())
        return "Play your cut and press M at each moment the music must sync with, or type a time under "
               "“Your "
               "sync points.”";
    if (store.selectedSegment())
        return "Pick a suggestion, or set your own, and watch your sync points line up. Then press play to "
               "hear "
               "it.";
    const std::size_t n = store.writeInItems().size();
    if (n > 0)
        return std::to_string(n) + (n == 1 ? " marking" : " markings") +
               " to write into your score. The Write in tab lists them, phrased ready to type.";
    const auto& reports = store.report().reports;
    // all_of is true for an empty list, so the emptiness test stops a cue without reports from
    // being called landed.
    const bool allLand = !reports.empty() && std::all_of(reports.begin(), reports.end(), [](const HitReport& r) {
        return r.target.framesOff.withinTolerance;
    });
    if (allLand && !store.watching())
        return "Every sync point lands. Export a score template to start writing, or ⟳ Sync score so every "
               "save "
               "re-checks your work.";
    if (allLand)
        return "Every sync point lands, and your score is being watched. Write freely; each save re-checks "
               "the "
               "landings.";
    return "Click a sync point and Velvane will find a tempo & time signature that catches it, or drag a "
           "barline "
           "to pull the tempo by hand.";
}

namespace {

// Counts code points, not bytes, so a cut never splits a character.
std::string cutAtCodePoints(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them leaves one count per
        // character start.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Reached only when a character beyond the limit begins, so a text of exactly limit
        // characters comes back whole, without the ellipsis.
        if (count == limit) return text.substr(0, i) + "…";
        ++count;
    }
    return text;
}

} // namespace

// The dot is added after the cut, so a long name can't push it out.
std::string toolbarFileName(const std::optional<std::string>& fileName, bool dirty) {
    std::string shown = fileName ? cutAtCodePoints(*fileName, 32) : "not saved yet";
    if (dirty) shown += " •";
    return shown;
}

bool closeNeedsQuestion(bool dirty, bool hasProjectPath) { return dirty && !hasProjectPath; }

std::string glitchDetail(const std::string& message, const std::string& source, int line,
                         const std::vector<std::string>& trace) {
    std::string detail = (message.empty() ? "unknown error" : message) + " @ " + (source.empty() ? "?" : source) + ":" +
                         std::to_string(line);
    if (!trace.empty()) {
        detail += "\n";
        // Trace lines are joined with " | " on one line; i is zero for the first, which gets no
        // separator.
        for (std::size_t i = 0; i < trace.size() && i < 4; ++i) detail += (i ? " | " : "") + trace[i];
    }
    return detail;
}

} // namespace velvane
