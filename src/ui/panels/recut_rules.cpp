/*
 * Holds the counting, unit conversion and wording behind the recut dialog, apart from its widgets:
 * questions, previews and notices come back as strings, and nothing here changes a cue. Timecodes
 * become frames at a given rate, and become seconds where change lists are compared. The results
 * depend only on the arguments, so a caller has to ask again after a cue, rate or edit point
 * changes.
 */
#include "ui/panels/recut_rules.h"

#include "ui/format.h"

#include <algorithm>
#include <cstdio>

namespace velvane {

namespace {

// Only exactly 1 takes the singular, so zero reads "0 sync points".
std::string counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first three names (an unnamed entry by its timecode), "…" when there are more.
template <typename T> std::string firstNames(const std::vector<T>& items, RateKey rate) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
        if (i) out += ", ";
        out += items[i].label.empty() ? formatTC(items[i].tc, rate) : items[i].label;
    }
    // Five items thus read as three names followed by "…", while exactly three get no ellipsis.
    if (items.size() > 3) out += "…";
    return out;
}

} // namespace

// The edit point is given at the viewing cue's rate and converted to each cue's own rate before
// counting, so cues at different rates are measured from the same moment.
ShiftPreview shiftPreview(const std::vector<const Cue*>& cues, const Timecode& editTC, RateKey rate) {
    ShiftPreview out;
    for (const Cue* cue : cues) {
        const RipplePreview p = ripplePreview(*cue, framesAtRate(tcToFrames(editTC, rate), rate, cue->rate));
        out.hits += p.affected;
        // A cue sliding whole is counted if it has points that move or has no points at all.
        if (p.wholeCue && (p.affected > 0 || cue->hits.empty())) ++out.wholeCues;
    }
    out.text = counted(out.hits, "sync point", "sync points") + " on or after " + formatTC(editTC, rate) + " will move";
    if (out.wholeCues > 0)
        out.text += " · " + counted(out.wholeCues, "cue slides whole", "cues slide whole") +
                    " (timing intact, nothing to re-solve)";
    return out;
}

bool mixedRates(const std::vector<Cue>& cues) {
    // With no cues the test never runs, so front() is not reached on an empty list.
    return std::any_of(cues.begin(), cues.end(), [&](const Cue& c) { return c.rate != cues.front().rate; });
}

std::string shiftAcrossQuestion(int hits, int cues, long long deltaFrames, RateKey rate, bool mixedRates) {
    std::string text = "Shift " + counted(hits, "sync point", "sync points") + " across " + std::to_string(cues) +
                       " cues by " + signedFrames(deltaFrames) + " frames?";
    if (mixedRates) {
        char seconds[32];
        // The sign is always printed: -12 frames at 24 fps become "-0.500".
        std::snprintf(seconds, sizeof seconds, "%+.3f", static_cast<double>(deltaFrames) / rateInfo(rate).fps);
        text += "\n\nThe frames are this cue's, at " + std::string(rateKeyText(rate)) + " fps (" + seconds +
                " s of picture); cues at other rates move by the same picture time, to the nearest frame.";
    }
    return text + "\n\nThis moves sync points in every cue, and undo only covers this one. Your last save is kept "
                  "as a backup you can reopen.";
}

// Trims the ends and keeps inner spaces: "  v2 " has b = 2 and e = 3, giving "v2". A blank name is
// numbered one past the versions kept, so with two kept it becomes "before recut (3)".
std::string keptVersionName(const std::string& typed, std::size_t keptSoFar) {
    const auto b = typed.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "before recut (" + std::to_string(keptSoFar + 1) + ")";
    const auto e = typed.find_last_not_of(" \t\r\n");
    return typed.substr(b, e - b + 1);
}

std::string restoreQuestion(const std::string& name) {
    return "Restore “" + name + "”? The current state stays one undo away.";
}

std::string respotAddText(const std::vector<SpottedHit>& added, RateKey rate) {
    return "Add " + std::to_string(added.size()) + (added.size() == 1 ? " new sync point (" : " new sync points (") +
           firstNames(added, rate) + ")";
}

std::string respotRemoveText(const std::vector<MissingHit>& missing, RateKey rate) {
    return "Remove " + counted(static_cast<long long>(missing.size()), "sync point", "sync points") +
           " not in the new list (" + firstNames(missing, rate) + ")";
}

std::string respotAmbiguousText(const std::vector<std::string>& names) {
    std::string out = "Left alone (name appears more than once): ";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// The moved count is given even at zero; added and removed appear only when they aren't zero.
std::string respotNotice(const RespotCounts& counts) {
    std::string out = "Respotted: " + std::to_string(counts.moved) + " moved";
    if (counts.added) out += ", " + std::to_string(counts.added) + " added";
    if (counts.removed) out += ", " + std::to_string(counts.removed) + " removed";
    return out + ". Check the landings";
}

// Frames are divided by the rate to give seconds: 48 frames at 24 fps become 2.0. Order and labels
// are kept.
std::vector<ChangeEvent> changeEventsOf(const std::vector<SpottedHit>& entries, RateKey rate) {
    std::vector<ChangeEvent> out;
    out.reserve(entries.size());
    for (const SpottedHit& e : entries)
        out.push_back({static_cast<double>(tcToFrames(e.tc, rate)) / rateInfo(rate).fps, e.label});
    return out;
}

// Lists at most five shifts, in the order given and rounded to hundredths, so 0.0417 shows as
// "+0.04s". The leading count still covers them all.
std::string changeListSummary(const std::vector<ChangeShift>& shifts) {
    std::string out = counted(static_cast<long long>(shifts.size()), "matched event", "matched events") + " · shifts ";
    for (std::size_t i = 0; i < shifts.size() && i < 5; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%+.2fs", shifts[i].deltaSec);
        out += (i ? ", " : "") + std::string(buf);
    }
    if (shifts.size() > 5) out += "…";
    return out;
}

std::string conformNotice(int moved) {
    return "Conformed to the change list: " + counted(moved, "sync point", "sync points") + " moved across all cues";
}

} // namespace velvane
