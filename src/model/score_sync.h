#pragma once
// Taking a score into the open cue: its structure replaces the cue's meters and tempos (keeping solved
// ramps the score can only write as steps), rehearsal marks pin the sync points they name, its notes
// feed the note lane, and the composer is told which sync points moved.

#include "formats/score_notes.h"
#include "model/cue_store.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct ScoreSyncResult {
    std::string notice;             // "Read {name}: {bars} bars · sync points re-checked ..."
    std::vector<std::string> pins;  // "“door” → bar 5"
    std::vector<std::string> moves; // "door: spot-on → 2 frames late"
};

// One recorded step. musicXml is the score's text when it was MusicXML (the score view then shows the
// composer's own engraving), none for a notation-app file.
ScoreSyncResult takeScoreIn(CueStore& store, const std::string& name, const ImportedStructure& score,
                            std::optional<std::string> musicXml);

} // namespace velvane
