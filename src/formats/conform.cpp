/*
 * Moves a cue's hits to follow a changed picture, in three separate ways. rippleCue shifts what
 * lies at or after a frame, and ripplePreview reports the same outcome without changing the cue.
 * respotDiff compares the hits with a new list by name, and applyRespot then carries out that
 * result. changeListShifts pairs old and new events into time offsets, which shiftForTime looks
 * up.
 */
#include "formats/conform.h"

#include "formats/text_scan.h"

#include <algorithm>
#include <map>

namespace velvane {

namespace {

// Names match regardless of letter case and surrounding blanks.
std::string nameKey(std::string_view label) { return scan::lower(scan::trim(label)); }

std::int64_t frameOf(const Timecode& tc, RateKey rate) { return tcToFrames(tc, rate); }

// Stops at frame 0: a hit at frame 30 moved by -50 lands on 0, so hits near the start can lose
// their spacing.
Timecode shifted(const Timecode& tc, std::int64_t delta, RateKey rate) {
    return framesToTC(double(std::max<std::int64_t>(0, frameOf(tc, rate) + delta)), rate);
}

// True when the start and the hits all lie at or after the frame; a cue without hits is decided by
// its start alone.
bool slidesWhole(const Cue& cue, std::int64_t fromFrame) {
    if (frameOf(cue.startTC, cue.rate) < fromFrame) return false;
    return std::all_of(cue.hits.begin(), cue.hits.end(),
                       [&](const HitPoint& h) { return frameOf(h.tc, cue.rate) >= fromFrame; });
}

} // namespace

RippleResult rippleCue(Cue& cue, std::int64_t fromFrame, std::int64_t deltaFrames) {
    RippleResult result;
    // Decided before anything moves, because shifting the start or a hit would change the answer.
    if (slidesWhole(cue, fromFrame)) {
        cue.startTC = shifted(cue.startTC, deltaFrames, cue.rate);
        for (HitPoint& h : cue.hits) h.tc = shifted(h.tc, deltaFrames, cue.rate);
        result.shifted = int(cue.hits.size());
        result.wholeCue = true;
        return result;
    }
    // Here the cue's start stays where it is, and only the later hits move.
    for (HitPoint& h : cue.hits) {
        if (frameOf(h.tc, cue.rate) < fromFrame) continue;
        h.tc = shifted(h.tc, deltaFrames, cue.rate);
        ++result.shifted;
    }
    return result;
}

RipplePreview ripplePreview(const Cue& cue, std::int64_t fromFrame) {
    RipplePreview preview;
    preview.affected = int(std::count_if(cue.hits.begin(), cue.hits.end(),
                                         [&](const HitPoint& h) { return frameOf(h.tc, cue.rate) >= fromFrame; }));
    preview.wholeCue = slidesWhole(cue, fromFrame);
    return preview;
}

RespotDiff respotDiff(const Cue& cue, const std::vector<SpottedHit>& entries, RateKey rate) {
    RespotDiff diff;
    // Unnamed hits are left out, so they are never reported as moved or missing. The pointers
    // refer into cue.hits, which stays unchanged here.
    std::map<std::string, std::vector<const HitPoint*>> current;
    for (const HitPoint& h : cue.hits)
        if (!nameKey(h.label).empty()) current[nameKey(h.label)].push_back(&h);

    // The map sorts by name, so the order of the entries has to be kept separately.
    std::vector<std::string> order; // new names in order of first appearance
    std::map<std::string, std::vector<const SpottedHit*>> fresh;
    for (const SpottedHit& e : entries) {
        const std::string key = nameKey(e.label);
        // An entry without a name cannot be matched to a hit, so it counts as new.
        if (key.empty()) {
            diff.added.push_back(e);
            continue;
        }
        auto& list = fresh[key];
        if (list.empty()) order.push_back(key);
        list.push_back(&e);
    }

    for (const std::string& key : order) {
        const auto& newOnes = fresh[key];
        const auto it = current.find(key);
        if (it == current.end()) {
            for (const SpottedHit* e : newOnes) diff.added.push_back(*e);
            continue;
        }
        // With a repeated name on either side there is no telling which hit became which, so the
        // name is reported once and no move is proposed.
        if (newOnes.size() > 1 || it->second.size() > 1) {
            diff.ambiguous.push_back(newOnes.front()->label);
        } else {
            const HitPoint& hit = *it->second.front();
            const SpottedHit& entry = *newOnes.front();
            const std::int64_t delta = frameOf(entry.tc, rate) - frameOf(hit.tc, rate);
            if (delta == 0)
                ++diff.unchanged;
            else
                diff.moved.push_back(RespotMove{hit.id, hit.label, hit.tc, entry.tc, delta});
        }
        // Names still in the map after this loop had no new entry. Ambiguous ones are erased as
        // well, so they are not listed as missing.
        current.erase(it);
    }
    // Left-over named hits are missing, in the cue's order.
    for (const HitPoint& h : cue.hits)
        if (current.count(nameKey(h.label))) diff.missing.push_back(MissingHit{h.id, h.label, h.tc});
    return diff;
}

// Moves are applied regardless of the options; ambiguous names are left alone. Hits are found by
// id, and a move whose hit is no longer in the cue is skipped and not counted.
RespotCounts applyRespot(Cue& cue, const RespotDiff& diff, const RespotOptions& options,
                         const std::function<std::string()>& makeId) {
    RespotCounts counts;
    for (const RespotMove& m : diff.moved) {
        const auto it = std::find_if(cue.hits.begin(), cue.hits.end(), [&](const HitPoint& h) { return h.id == m.id; });
        if (it == cue.hits.end()) continue;
        it->tc = m.newTC;
        ++counts.moved;
    }
    if (options.addNew)
        for (const SpottedHit& e : diff.added) {
            // Additions come before the removal below, so makeId must not return the id of a
            // missing hit, or the new hit would be erased with it.
            cue.hits.push_back(makeHit(makeId(), e.tc, e.label));
            ++counts.added;
        }
    if (options.removeMissing) {
        const auto before = cue.hits.size();
        std::erase_if(cue.hits, [&](const HitPoint& h) {
            return std::any_of(diff.missing.begin(), diff.missing.end(),
                               [&](const MissingHit& m) { return m.id == h.id; });
        });
        counts.removed = int(before - cue.hits.size());
    }
    return counts;
}

// Pairs each old event with the first unused new one of the same name, else with the unused one at
// the same index, whatever its name. Old events with no partner give no shift.
std::vector<ChangeShift> changeListShifts(const std::vector<ChangeEvent>& oldEvents,
                                          const std::vector<ChangeEvent>& newEvents) {
    std::vector<bool> used(newEvents.size(), false);
    std::vector<ChangeShift> shifts;
    for (std::size_t i = 0; i < oldEvents.size(); ++i) {
        const ChangeEvent& old = oldEvents[i];
        const std::string key = nameKey(old.label);
        std::optional<std::size_t> partner;
        if (!key.empty())
            for (std::size_t j = 0; j < newEvents.size() && !partner; ++j)
                if (!used[j] && nameKey(newEvents[j].label) == key) partner = j;
        if (!partner && i < newEvents.size() && !used[i]) partner = i;
        if (!partner) continue;
        used[*partner] = true;
        // An unnamed event is labelled by its place in the old list, counted from 1.
        const std::string label = key.empty() ? "event " + std::to_string(i + 1) : std::string(scan::trim(old.label));
        shifts.push_back(ChangeShift{old.seconds, newEvents[*partner].seconds - old.seconds, label});
    }
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](const ChangeShift& a, const ChangeShift& b) { return a.atSec < b.atSec; });
    return shifts;
}

// Needs the shifts sorted by time, as changeListShifts returns them, since the search stops at the
// first later one. With +2 at 10 s and -1 at 60 s, 30 s gives +2 and 60 s gives -1; 5 s, before
// the first event, also takes +2.
double shiftForTime(const std::vector<ChangeShift>& shifts, double seconds) {
    if (shifts.empty()) return 0;
    double shift = shifts.front().deltaSec;
    for (const ChangeShift& s : shifts) {
        if (s.atSec > seconds) break;
        shift = s.deltaSec;
    }
    return shift;
}

} // namespace velvane
