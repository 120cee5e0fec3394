#pragma once
// The bar editor's values: what opening it on a bar fills in (the meter there, the tempo at its downbeat,
// a ramp that starts there), how choosing accel. or rit. nudges the target, and what "Set" does to the cue.

#include "timing-core/cue.h"

#include <string>

namespace velvane {

class CueStore;

enum class BarEditorMode { Steady, Accel, Rit, Fermata };

struct BarEditorFields {
    BarEditorMode mode = BarEditorMode::Steady;
    double numerator = 4;
    double denominator = 4;
    double tempo = 120;
    double target = 120;
    double endBar = 5; // as the composer numbers bars
    double holdBeat = 1;
    double holdSeconds = 2;
    HoldKind holdKind = HoldKind::Fermata;
    friend bool operator==(const BarEditorFields&, const BarEditorFields&) = default;
};

// `bar` counts from the cue's first bar; `fermata`: opened to add a fermata.
[[nodiscard]] BarEditorFields barEditorFieldsAt(const CueStore& store, int bar, bool fermata = false);
// Choosing a mode: accel. lifts a target that is not above the tempo by a quarter, rit. lowers one that is not
// below it by a fifth.
[[nodiscard]] BarEditorFields withMode(BarEditorFields fields, BarEditorMode mode);
// "Bar 5", "Bar 0 · pickup".
[[nodiscard]] std::string barEditorHeading(int displayBar);
// Whether "Remove" is offered: a tempo event or a meter change starts at the bar, and it is not the first.
[[nodiscard]] bool barHasOwnChange(const Cue& cue, int bar);
// "Set": the fields applied to the bar, each as one undo step of the store.
void applyBarEditor(CueStore& store, int bar, const BarEditorFields& fields);
// "Remove": the bar's tempo event and its meter change (never the first meter).
void removeBarChanges(CueStore& store, int bar);

} // namespace velvane
