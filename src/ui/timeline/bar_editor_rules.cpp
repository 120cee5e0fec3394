/*
 * Translates between the cue and the bar editor's plain field values. Opening a bar reads its
 * meter, tempo and any ramp into a BarEditorFields, withMode adjusts a copy, and applying one
 * writes it back through the store. Rounding and limits are enforced again when applying, so the
 * caller need not have checked the fields. End bars are held in display numbering and converted on
 * the way in and out.
 */
#include "ui/timeline/bar_editor_rules.h"

#include "model/cue_store.h"
#include "model/tempo_edits.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

double wholeTempo(double t) { return std::clamp(roundHalfUp(t), 20.0, 400.0); }

} // namespace

BarEditorFields barEditorFieldsAt(const CueStore& store, int bar, bool fermata) {
    const Cue& cue = store.cue();
    BarEditorFields f;
    const TimeSignature sig = timeSignatureAtBar(cue.timeSignatures, bar);
    f.numerator = sig.numerator;
    f.denominator = sig.denominator;
    const double beat = downbeatBeatIndex(bar, cue.timeSignatures, cue.beatUnit);
    const double tempo = tempoAtBeat(store.tempoSegments(), beat);
    f.tempo = std::isfinite(tempo) ? roundHalfUp(tempo) : DEFAULT_TEMPO;
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    bool ramp = false;
    // The last event is left out because a ramp needs a following event to aim at. With 100 at bar
    // 5 ramping to 140 at bar 9, bar 5 gives tempo 100, target 140, Accel and bar 9's display
    // number.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const TempoEvent& e = events[i];
        if (e.startBar != bar || e.beat.value_or(1) > 1 || !e.ramp || events[i + 1].tempo == e.tempo) continue;
        f.tempo = roundHalfUp(e.tempo);
        f.target = roundHalfUp(events[i + 1].tempo);
        f.endBar = store.displayBar(static_cast<int>(std::lround(events[i + 1].startBar)));
        f.mode = events[i + 1].tempo > e.tempo ? BarEditorMode::Accel : BarEditorMode::Rit;
        ramp = true;
        break;
    }
    if (!ramp) {
        f.mode = BarEditorMode::Steady;
        f.target = f.tempo;
        f.endBar = store.displayBar(bar) + 4;
    }
    // Applied last so the tempo, target and end bar stay filled in for a later switch to another
    // mode.
    if (fermata) f.mode = BarEditorMode::Fermata;
    return f;
}

BarEditorFields withMode(BarEditorFields f, BarEditorMode mode) {
    f.mode = mode;
    // From 120, accel. proposes 150 and rit. 96; a target already on the right side is kept.
    if (mode == BarEditorMode::Accel && !(f.target > f.tempo)) f.target = roundHalfUp(f.tempo * 1.25);
    if (mode == BarEditorMode::Rit && !(f.target < f.tempo)) f.target = roundHalfUp(f.tempo * 0.8);
    return f;
}

std::string barEditorHeading(int displayBar) {
    return "Bar " + std::to_string(displayBar) + (displayBar <= 0 ? " · pickup" : "");
}

bool barHasOwnChange(const Cue& cue, int bar) {
    if (bar <= 1) return false;
    const bool tempo = std::any_of(cue.tempo.events.begin(), cue.tempo.events.end(),
                                   [&](const TempoEvent& e) { return e.startBar == bar; });
    const bool meter = std::any_of(cue.timeSignatures.begin(), cue.timeSignatures.end(),
                                   [&](const TimeSignature& s) { return s.startBar == bar; });
    return tempo || meter;
}

void applyBarEditor(CueStore& store, int bar, const BarEditorFields& f) {
    if (f.mode == BarEditorMode::Fermata) {
        const TimeSignature sig = timeSignatureAtBar(store.cue().timeSignatures, bar);
        const double beats = std::max(1.0, sig.numerator);
        // A beat of 5 in a 4/4 bar becomes 4.
        const double beat = std::clamp(roundHalfUp(f.holdBeat), 1.0, beats);
        store.addHold(bar, beat, std::max(0.5, f.holdSeconds), f.holdKind);
        return;
    }
    const double tempo = wholeTempo(f.tempo);
    const double num = std::max(1.0, roundHalfUp(f.numerator));
    const double den = std::max(1.0, roundHalfUp(f.denominator));
    if (f.mode == BarEditorMode::Steady) {
        store.editMeasure(bar, tempo, num, den);
        return;
    }
    // The end must lie after the bar: for bar 5, an end that converts to 3 becomes 6.
    const int end = std::max(bar + 1, store.actualBar(saturatingInt(roundHalfUp(f.endBar))));
    const double target = wholeTempo(f.target);
    // The meter and the ramp are one change to the composer: one undo step.
    store.update([&](Cue& c) {
        setMeterAt(c, bar, num, den);
        // The mode is not passed on: tempo and target alone carry the direction.
        setTempoRampOver(c, bar, tempo, end, target);
    });
}

void removeBarChanges(CueStore& store, int bar) {
    // Returning here avoids a store update that would change nothing.
    if (!barHasOwnChange(store.cue(), bar)) return;
    store.update([&](Cue& c) {
        (void)removeTempoEventsAtBar(c, bar);
        // Never the first meter: the cue always has one at bar 1.
        std::erase_if(c.timeSignatures, [&](const TimeSignature& s) { return s.startBar == bar && bar > 1; });
    });
}

} // namespace velvane
