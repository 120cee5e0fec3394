// The timeline's three context menus (a hit's, a bar's, the background's), its editors' opening, and the
// music lock badge's words.

#include "model/cue_store.h"
#include "timing-core/cue.h"
#include "ui/context_menu.h"
#include "ui/panels/hit_list_rules.h"
#include "ui/timeline/bar_editor.h"
#include "ui/timeline/hit_editor.h"
#include "ui/timeline/scrub_timeline.h"

#include <algorithm>

namespace velvane {

namespace {
CtxItem divider() {
    CtxItem d;
    d.divider = true;
    return d;
}
} // namespace

// The lock state picks the sentence, and only the unlocked one names a bar: the one a click would
// tie the music to, in display numbering.
QString ScrubTimeline::musicBadgeTip() const {
    return store_.cue().musicLocked
               ? QString("Tempo changes MOVE the music with its bar. Click to pin it to timecode instead")
               : QString("Tempo changes leave the music at this exact time. Click to make it ride bar %1")
                     .arg(store_.displayBar(store_.cue().musicStartBar));
}

// Opens the bar editor at the x of the bar's downbeat in the current frame. `bar` counts from 1,
// while the downbeat list counts from 0.
void ScrubTimeline::openBarEditor(int bar, bool fermata) {
    const auto& downs = store_.report().grid.downbeatTimes;
    // The test against 1 must come first: a negative bar cast to size_t would turn into a huge
    // number, and bar 0 would index before the list.
    if (bar < 1 || static_cast<std::size_t>(bar) > downs.size()) return;
    // The other editor is closed before this one opens, as openHitEditor does in reverse, so the
    // two don't stand open together.
    hitEditor_->close();
    barEditor_->openAt(bar, frame().xAt(downs[static_cast<std::size_t>(bar) - 1]), fermata);
    update();
}

void ScrubTimeline::openHitEditor(const std::string& id) {
    const auto& reports = store_.report().reports;
    const auto r = std::find_if(reports.begin(), reports.end(), [&](const HitReport& h) { return h.hitId == id; });
    // The id is looked up when the editor opens, not when the menu was built; a hit that has left
    // the report by then changes neither the selection nor the open editor.
    if (r == reports.end()) return;
    store_.selectHit(id);
    barEditor_->close();
    hitEditor_->openOn(id, frame().xAt(r->relSeconds));
    update();
}

void ScrubTimeline::openBarMenu(int bar, double windowX, double windowY) {
    if (!contextMenu_) return;
    // Labels carry the display number, while the actions capture the cue's own `bar`. Mixing the
    // two would edit the wrong bar whenever the numbering is offset.
    const std::string n = std::to_string(store_.displayBar(bar));
    std::vector<CtxItem> items;
    items.push_back({"Shape bar " + n + "…", "✎", false, false, [this, bar] { openBarEditor(bar); }});
    items.push_back({"Add a fermata…", "𝄐", false, false, [this, bar] { openBarEditor(bar, true); }});
    items.push_back(divider());
    // One of the two click items is offered, the one that reverses the click's present state at
    // this bar.
    if (clickOnAtBar(store_.cue(), bar))
        items.push_back(
            {"Free (no click) from bar " + n, "◌", false, false, [this, bar] { store_.setClickFromBar(bar, false); }});
    else
        items.push_back(
            {"Click returns at bar " + n, "◉", false, false, [this, bar] { store_.setClickFromBar(bar, true); }});
    if (store_.prefs().tempoLane)
        items.push_back({"Split the tempo curve here", "∿", false, false, [this, bar] { splitCurve(bar, false); }});
    contextMenu_->open(windowX, windowY, std::move(items));
}

void ScrubTimeline::openHitMenu(const std::string& id, double windowX, double windowY) {
    // Selection comes before the menu check, so the hit is selected even when there is no menu to
    // open. The rehearse item passes no id, unlike the others, which name their hit.
    store_.selectHit(id);
    if (!contextMenu_) return;
    const Cue& cue = store_.cue();
    const auto hit = std::find_if(cue.hits.begin(), cue.hits.end(), [&](const HitPoint& h) { return h.id == id; });
    if (hit == cue.hits.end()) return;
    const auto& reports = store_.report().reports;
    const auto r = std::find_if(reports.begin(), reports.end(), [&](const HitReport& h) { return h.hitId == id; });
    // A pinned hit shows the bar it is locked to, an unpinned one the target bar from its report.
    // Without a report the label gets a dash, and the item still toggles the pin by id.
    const std::string bar = hit->lock            ? std::to_string(store_.displayBar(hit->lock->bar))
                            : r != reports.end() ? std::to_string(store_.displayBar(r->target.bar))
                                                 : std::string("—");
    const std::string name = hitName(hit->label);
    std::vector<CtxItem> items;
    items.push_back({"Rehearse the approach", "▶", false, false, [this] { store_.requestRehearse(); }});
    items.push_back({"Edit…", "✎", false, false, [this, id] { openHitEditor(id); }});
    items.push_back({(hit->lock ? "Unpin from bar " : "Pin to bar ") + bar, "⌖", false, false,
                     [this, id] { store_.togglePin(id); }});
    items.push_back({hit->important ? "Not a must-land" : "Mark as must-land", "★", false, false,
                     [this, id] { store_.toggleImportant(id); }});
    items.push_back(divider());
    // The id and name are captured by copy, because the action runs after this function has
    // returned and still needs the name once the hit is removed.
    items.push_back({"Delete “" + name + "”", "✕", true, false, [this, id, name] {
                         store_.removeHit(id);
                         store_.flash("Removed “" + name + "”. Undo brings it back");
                     }});
    contextMenu_->open(windowX, windowY, std::move(items));
}

void ScrubTimeline::openBackgroundMenu(double seconds, double windowX, double windowY) {
    if (!contextMenu_) return;
    // Snapped once here, so every item that uses the time acts on the same one, even if the
    // snapping would differ when the item is chosen.
    const double sec = store_.snapTime(seconds);
    const auto seekHere = [this, sec] {
        store_.seek(sec);
        store_.markScrub();
    };
    std::vector<CtxItem> items;
    items.push_back({"Add sync point here", "◎", false, false, [this, seekHere] {
                         // The seek has to come first, since the mark is placed at the playhead
                         // and not at a time passed to it.
                         seekHere();
                         (void)store_.markAtPlayhead();
                     }});
    items.push_back({"Play from here", "▶", false, false, [this, seekHere] {
                         seekHere();
                         store_.setPlaying(true);
                     }});
    items.push_back(divider());
    const auto& loop = store_.loopRegion();
    // The loop is copied into the action, so it works from the region as it was when the menu
    // opened. The present end is kept if it lies at least a second after the new start: at 20 s a
    // loop of 5 to 12 becomes 20 to 21, and with no loop the result is 20 to 28.
    items.push_back({"Loop from here", "⟲", false, false, [this, sec, loop] {
                         const double end = loop ? loop->end : sec + 8;
                         store_.setLoopRegion(LoopRegion{sec, std::max(end, sec + 1)});
                     }});
    // The mirror case: at 20 s a loop of 30 to 40 becomes 19 to 20, and with no loop the region is
    // 12 to 20.
    items.push_back({"Loop to here", "⇥", false, false, [this, sec, loop] {
                         const double start = loop ? loop->start : std::max(0.0, sec - 8);
                         store_.setLoopRegion(LoopRegion{std::min(start, sec - 1), sec});
                     }});
    if (loop) items.push_back({"Clear the loop", "✕", false, false, [this] { store_.setLoopRegion(std::nullopt); }});
    items.push_back(divider());
    // The state is read once for both label and action, so choosing the item does what its words
    // said.
    const bool shown = store_.prefs().tempoLane;
    items.push_back({shown ? "Hide the tempo curve" : "Show the tempo curve", "∿", false, false,
                     [this, shown] { store_.setTempoLane(!shown); }});
    contextMenu_->open(windowX, windowY, std::move(items));
}

} // namespace velvane
