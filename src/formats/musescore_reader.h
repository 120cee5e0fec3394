#pragma once
// Reads MuseScore's own files (versions 3 and 4): the .mscz zip archive and the .mscx XML inside it.
// Same result as the MusicXML reader, without the composer's spelling (MuseScore stores pitches only).

#include "formats/score_notes.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace velvane {

[[nodiscard]] ImportResult parseMsczStructure(std::span<const std::uint8_t> bytes);
[[nodiscard]] ImportResult parseMscxStructure(std::string_view text);

} // namespace velvane
