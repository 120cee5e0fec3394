/*
 * Finds the sync point that a key names, trying all ids before any label, so an id wins over an
 * equal label elsewhere. The result points into the cue's own hits, so it is valid only while they
 * stay unchanged.
 */
#include "hit_lookup.h"

#include <vector>

namespace velvane::cli {

HitLookup findHit(const Cue& cue, const std::string& key) {
    for (const HitPoint& h : cue.hits)
        if (h.id == key) return {&h, {}};
    std::vector<const HitPoint*> byLabel;
    for (const HitPoint& h : cue.hits)
        if (h.label == key) byLabel.push_back(&h);
    if (byLabel.size() == 1) return {byLabel.front(), {}};
    if (byLabel.empty()) return {nullptr, "no sync point with id or label \"" + key + "\""};
    std::string list;
    for (const HitPoint* h : byLabel) list += "\n  " + h->id + " at " + formatTC(h->tc, cue.rate);
    return {nullptr, "the label \"" + key + "\" names " + std::to_string(byLabel.size()) +
                         " sync points; give one of their ids:" + list};
}

} // namespace velvane::cli
