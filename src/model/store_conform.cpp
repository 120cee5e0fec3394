// Conforming the project to a recut picture, and kept versions: the store's wrapping of the pure conform
// operations in its history.
#include "model/cue_store.h"

#include "model/store_scope.h"
#include "timing-core/rounding.h"

#include <cmath>
#include <cstdlib>

namespace velvane {
namespace {

std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (std::llabs(n) == 1 ? one : many);
}

// "+2 frames", "−1 frame" (a typographic minus, as every display text uses).
std::string deltaText(std::int64_t delta) {
    const std::string sign = delta > 0 ? "+" : delta < 0 ? "\u2212" : "";
    return sign + plural(std::llabs(delta), "frame", "frames");
}

} // namespace

std::string CueStore::recutRipple(std::int64_t fromFrame, std::int64_t deltaFrames, bool allCues) {
    Scope scope(*this);
    const std::string delta = deltaText(deltaFrames);
    if (!allCues) {
        RippleResult r;
        update([&](Cue& c) { r = rippleCue(c, fromFrame, deltaFrames); });
        if (r.wholeCue) return "Whole cue slid " + delta + ". Timing intact, nothing to re-solve";
        return plural(r.shifted, "sync point", "sync points") + " moved " + delta + ". Check their landings";
    }
    int hits = 0, touched = 0, whole = 0;
    const RateKey rate = cue().rate;
    for (Cue& c : cues_) {
        // The edit point and the shift are picture time: each cue counts them in its own frames.
        const RippleResult r =
            rippleCue(c, framesAtRate(fromFrame, rate, c.rate), framesAtRate(deltaFrames, rate, c.rate));
        hits += r.shifted;
        if (r.shifted > 0 || r.wholeCue) ++touched;
        if (r.wholeCue) ++whole;
    }
    // A per-cue history cannot span a project-wide shift.
    undoStack_.clear();
    redoStack_.clear();
    dirty_ = true;
    contentChanged();
    return "Recut applied: " + plural(hits, "sync point", "sync points") + " in " + plural(touched, "cue", "cues") +
           " moved " + delta + " (" + std::to_string(whole) + " slid whole, timing intact)";
}

RespotCounts CueStore::applyRespotDiff(const RespotDiff& diff, const RespotOptions& options) {
    RespotCounts counts;
    update([&](Cue& c) { counts = applyRespot(c, diff, options, [this] { return makeId(); }); });
    return counts;
}

int CueStore::applyChangeList(const std::vector<ChangeShift>& shifts) {
    Scope scope(*this);
    beginProjectHistory();
    int moved = 0;
    for (Cue& c : cues_) {
        const double fps = rateInfo(c.rate).fps;
        // A cue that starts after a change moves with its picture: its bar 1 stays on the same frame of film.
        const double start = tcToSeconds(c.startTC, c.rate);
        if (const double shift = shiftForTime(shifts, start); std::abs(shift) >= 1e-6)
            c.startTC = framesToTC(std::max(0.0, roundHalfUp((start + shift) * fps)), c.rate);
        for (HitPoint& h : c.hits) {
            const double t = tcToSeconds(h.tc, c.rate);
            const double shift = shiftForTime(shifts, t);
            if (std::abs(shift) < 1e-6) continue;
            h.tc = framesToTC(std::max(0.0, roundHalfUp((t + shift) * fps)), c.rate);
            ++moved;
        }
    }
    dirty_ = true;
    contentChanged();
    return moved;
}

void CueStore::saveVersion(const std::string& name) {
    Scope scope(*this);
    const std::string kept = name.empty() ? "version " + std::to_string(versions_.size() + 1) : name;
    versions_.push_back(VersionSnapshot{kept, serializeProjectFile(cues_, activeIndex_, projectMeta_)});
    dirty_ = true;
    touch(ChangeGroup::Project);
    flash("Kept \u201c" + kept + "\u201d. Restore it any time from the Recut panel");
}

bool CueStore::restoreVersion(int index) {
    if (index < 0 || index >= static_cast<int>(versions_.size())) return false;
    ProjectRead read = deserializeProjectFile(versions_[static_cast<std::size_t>(index)].json);
    if (!read.project || read.project->cues.empty()) return false;
    Scope scope(*this);
    beginProjectHistory();
    cues_ = std::move(read.project->cues);
    fitScores();
    activeIndex_ = std::min(activeIndex_, static_cast<int>(cues_.size()) - 1);
    previewCue_.reset();
    dirty_ = true;
    touch(ChangeGroup::Selection);
    contentChanged();
    flash("Restored \u201c" + versions_[static_cast<std::size_t>(index)].name + "\u201d");
    return true;
}

} // namespace velvane
