// Tempo events, ramps and bends, meters, the measure editor, holds, click switches, applying suggestions
// and taking over a score's structure. The transforms themselves are the pure functions of tempo_edits.h.
#include "model/cue_store.h"

#include "model/store_scope.h"
#include "timing-core/rounding.h"

#include <algorithm>

namespace velvane {

// ---- Tempo events

void CueStore::setTempoEventAtBar(double bar, double tempo, bool ramp, double beat) {
    update([&](Cue& c) { upsertTempoEvent(c, bar, tempo, ramp, beat); });
}

void CueStore::removeTempoEventAtBar(double bar) {
    // The tempo at bar 1 cannot be removed, and asking for it returns before any edit is made.
    if (bar <= 1) return;
    update([&](Cue& c) { (void)removeTempoEventsAtBar(c, bar); });
}

void CueStore::setTempoRamp(double fromBar, double startTempo, double toBar, double endTempo) {
    update([&](Cue& c) { setTempoRampOver(c, fromBar, startTempo, toBar, endTempo); });
}

void CueStore::applyRampOver(int fromBar, int toBar) {
    // The ramp is tried on a copy, so a span that cannot be coalesced returns before update and
    // leaves the open cue untouched.
    Cue trial = cue();
    if (!coalesceRamp(trial, fromBar, toBar)) return;
    update([&](Cue& c) { c = std::move(trial); });
}

void CueStore::liveTuneTempoEventAtBar(double bar, double tempo) {
    // Bars are compared exactly: an event at 4.5 is found only by 4.5. Without a match no live
    // edit is started.
    const bool exists = std::any_of(cue().tempo.events.begin(), cue().tempo.events.end(),
                                    [&](const TempoEvent& e) { return e.startBar == bar; });
    if (!exists) return;
    live([&](Cue& c) { (void)tuneTempoEventAtBar(c, bar, tempo); });
}

void CueStore::liveSetConstTempoAtBar(double bar, double tempo) {
    live([&](Cue& c) { setConstTempoAtBar(c, bar, tempo); });
}

void CueStore::liveBendTempoEventAtBar(double bar, double control) {
    live([&](Cue& c) { (void)bendTempoEventAtBar(c, bar, control); });
}

void CueStore::solidifyTempo() {
    Scope scope(*this);
    // Worked out in full before the events are replaced, because the segments and the report it
    // reads describe the current ones.
    std::vector<TempoEvent> events = solidifiedEvents(cue(), tempoSegments(), report());
    mutableCue().tempo.events = std::move(events);
    dirty_ = true;
    contentChanged();
}

// ---- Meters

void CueStore::setTimeSignature(int index, const TimeSignature& sig) {
    update([&](Cue& c) {
        if (index < 0 || index >= static_cast<int>(c.timeSignatures.size())) return;
        c.timeSignatures[static_cast<std::size_t>(index)] = sig;
        // The first meter also sets the cue's beat unit, so 6/8 there gives 8. Changing a later
        // meter leaves the beat unit alone.
        if (index == 0) c.beatUnit = std::max(1, saturatingInt(roundHalfUp(sig.denominator)));
    });
}

void CueStore::removeTimeSignature(int index) {
    // The bar-1 meter is mandatory; the refusal is still a step, as the composer pressed something.
    update([&](Cue& c) {
        if (index <= 0 || index >= static_cast<int>(c.timeSignatures.size())) return;
        c.timeSignatures.erase(c.timeSignatures.begin() + index);
    });
}

void CueStore::setMeterAtBar(double bar, double numerator, double denominator) {
    update([&](Cue& c) { setMeterAt(c, bar, numerator, denominator); });
}

void CueStore::editMeasure(double bar, double tempo, double numerator, double denominator) {
    update([&](Cue& c) { editMeasureOf(c, bar, tempo, numerator, denominator); });
}

// ---- Holds and click

void CueStore::addHold(double bar, double beat, double seconds, HoldKind kind) {
    update([&](Cue& c) { addHoldAt(c, bar, beat, seconds, kind); });
}

void CueStore::removeHold(double bar, double beat) {
    update([&](Cue& c) { removeHoldAt(c, bar, beat); });
}

void CueStore::setClickFromBar(double bar, bool on) {
    Scope scope(*this);
    // Rounded once here, so that the edit and the message speak of the same bar.
    const int b = std::max(1, saturatingInt(roundHalfUp(bar)));
    update([&](Cue& c) { setClickFrom(c, b, on); });
    const std::string n = std::to_string(displayBar(b));
    flash(on ? "Click returns at bar " + n + ". Warning clicks the bar before"
             : "Free (conducted) from bar " + n + ". Click off");
}

// ---- Applying suggestions

std::optional<std::string> CueStore::applySegment(const ApplySegmentOpts& opts) {
    Scope scope(*this);
    const std::optional<Segment> target = selectedSegment();
    // A manual apply, or one without a selected segment, pins nothing. Otherwise the hit the
    // segment leads to is locked to beat 1 of the landing bar, which is held to at least 1.
    const auto apply = [&](Cue& c) {
        applySegmentTo(c, opts);
        if (!target || opts.manual) return;
        for (HitPoint& h : c.hits)
            if (h.id == target->toHitId) h.lock = HitLock{std::max(1, opts.landsBar), 1};
    };
    // The change runs first on a copy, whose report is compared with the present one to find a pin
    // it would break. If there is one, its message is returned and the open cue stays as it was;
    // nullopt means the change was applied. The same lambda does both runs, so what was checked is
    // what is applied.
    Cue trial = cue();
    apply(trial);
    if (std::optional<std::string> broken =
            brokenPin(report(), trial, reportCue(trial), target ? target->toHitId : std::string()))
        return broken;
    update(apply);
    previewCue_.reset();
    touch(ChangeGroup::Selection);
    return std::nullopt;
}

// Applies the segment alone, on a copy: the preview does not add the pin applySegment may set, nor
// does it check existing pins.
Cue CueStore::previewOf(const ApplySegmentOpts& opts) const {
    Cue copy = cue();
    applySegmentTo(copy, opts);
    return copy;
}

void CueStore::applyRegion(const RegionFit& fit) {
    Scope scope(*this);
    // Computed before update, so the events handed to the fit come from the tempo as it stood
    // before the region changed.
    const std::vector<TempoEvent> outside = solidifiedEvents(cue(), tempoSegments(), report());
    update([&](Cue& c) { applyRegionTo(c, fit, outside); });
    previewCue_.reset();
    selectedHitIds_.clear();
    regionStale_ = true;
    touch(ChangeGroup::Selection);
}

// Passes the same solidified events as applyRegion, so preview and edit start from the same
// tempos, but the open cue and the selection are left alone.
Cue CueStore::previewRegionOf(const RegionFit& fit) const {
    Cue copy = cue();
    applyRegionTo(copy, fit, solidifiedEvents(cue(), tempoSegments(), report()));
    return copy;
}

// ---- Score structure

std::vector<std::string> CueStore::importStructure(const ScoreStructure& score) {
    Scope scope(*this);
    std::vector<std::string> pins;
    update([&](Cue& c) { pins = importStructureInto(c, score); });
    // The preview and the selected segment index were made for the old structure, so both are
    // dropped once the new one is in.
    previewCue_.reset();
    selectedSegmentIndex_.reset();
    touch(ChangeGroup::Selection);
    return pins;
}

} // namespace velvane
