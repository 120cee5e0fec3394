#pragma once
// Reads the tempo and meter scaffold, rehearsal marks, fermata bars and notes back from an uncompressed
// part-wise MusicXML export. Only reads: nothing of the composer's score is ever changed.

#include "formats/score_notes.h"

#include <string_view>

namespace velvane {

// Never throws; a failure is one of the fixed error texts the composer sees after "Couldn't read that score:
// ".
[[nodiscard]] ImportResult parseMusicXmlStructure(std::string_view text);

} // namespace velvane
