#pragma once
// The score's notes drawn by hand on simple staves, stretched in time to the timeline's window: used
// when no engraving of the composer's score is at hand (a MIDI mock-up, or the engraver failed).

#include "ui/score/score_geometry.h"

class QPainter;

namespace velvane {

class CueStore;

// The panel height the staves need.
[[nodiscard]] double handStavesHeight(const CueStore& store);
// The hint under an empty staff, or empty when there are notes.
[[nodiscard]] bool handStavesEmpty(const CueStore& store);
inline constexpr const char* HAND_STAVES_HINT = "sync a MusicXML score or read a MIDI mockup (Score ▾) and the notes "
                                                "land on these staves, stretched to the picture";

// Paints the staves, notes, beams and rests of the bars in the window.
void paintHandStaves(QPainter& p, const CueStore& store, const AlignedMap& map);

} // namespace velvane
