#include "model/score_sync.h"

#include "model/landing_text.h"

#include <map>

namespace velvane {
namespace {

// Each hit's verdict words, by hit id: graded against its own target (its pinned beat, else the nearest), as
// the list grades it.
std::map<std::string, std::string> landings(const CueReport& report) {
    std::map<std::string, std::string> out;
    for (const HitReport& r : report.reports) out[r.hitId] = hitVerdict(r).phrase;
    return out;
}

std::string firstTwo(const std::vector<std::string>& items, const std::string& joint, const std::string& moreWord) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < 2; ++i) text += (i ? joint : "") + items[i];
    if (items.size() > 2) text += " +" + std::to_string(items.size() - 2) + moreWord;
    return text;
}

} // namespace

ScoreSyncResult takeScoreIn(CueStore& store, const std::string& name, const ImportedStructure& score,
                            std::optional<std::string> musicXml) {
    ScoreSyncResult result;
    store.setScoreXml(std::move(musicXml));
    const std::map<std::string, std::string> before = landings(store.report());

    ScoreStructure structure;
    structure.timeSignatures = score.timeSignatures;
    structure.tempoEvents = score.tempoEvents;
    structure.beatUnit = score.beatUnit;
    structure.marks = score.marks;
    structure.fermataBars = score.fermataBars;
    result.pins = store.importStructure(structure);
    store.setScoreNotes(score.notes.empty() ? std::nullopt : std::optional(score.notes));

    const std::map<std::string, std::string> after = landings(store.report());
    for (const HitPoint& h : store.cue().hits) {
        const auto b = before.find(h.id);
        const auto a = after.find(h.id);
        if (b == before.end() || a == after.end()) continue;
        // Only a landing the composer would read differently has moved: a rounding change within the
        // tolerance is spot-on before and after.
        const std::string& was = b->second;
        const std::string& now = a->second;
        if (was == now) continue;
        result.moves.push_back((h.label.empty() ? std::string("sync point") : h.label) + ": " + was + " \u2192 " + now);
    }

    result.notice = "Read " + name + ": " + std::to_string(score.measureCount) + " bars \u00b7 sync points re-checked";
    if (!result.pins.empty()) result.notice += " \u00b7 \u2316 pinned " + firstTwo(result.pins, ", ", "");
    if (!result.moves.empty())
        result.notice += " \u00b7 moved: " + firstTwo(result.moves, " \u00b7 ", " more");
    else if (!store.cue().hits.empty())
        result.notice += " \u00b7 nothing moved";
    if (score.warnings.empty()) {
        store.flash(result.notice);
    } else {
        // What the reader had to assume or flatten is said, each item by name behind "(show)".
        result.notice += " \u00b7 \u26a0 " + std::to_string(score.warnings.size()) +
                         (score.warnings.size() == 1 ? " warning (show)" : " warnings (show)");
        store.flashReport(result.notice, ReadReport{"Reading " + name, score.warnings});
    }
    return result;
}

} // namespace velvane
