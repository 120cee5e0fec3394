#pragma once
// How much tree a text would make pugixml build, counted before it is parsed. pugixml spends 64 bytes on
// each element, text and CDATA node and 40 on each attribute, so a long run of tiny tags (<a/> is 4 bytes)
// parses into sixteen times its size: a small archive inflating to such a run would cost hundreds of
// megabytes to read. Real scores are written by programs that indent and name things in words: 40 to 95
// nodes to the KB, and under 100 even with every indent stripped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velvane::xml {

// Nodes a real score never packs more densely than (per 1,024 bytes of its text).
inline constexpr std::size_t MAX_NODES_PER_KB = 160;
// However sparse the text, no score holds more: about 70 MB of MusicXML as exporters write it, twice any
// MuseScore file under its 32 MB cap.
inline constexpr std::size_t MAX_NODES = 4'000'000;
// A text making fewer nodes than this is read whatever its density (4 MB of tree at most): hand-written
// and generated test scores are written without indents.
inline constexpr std::size_t FREE_NODES = 65'536;

// The nodes pugixml's default parse makes of the text: elements, attributes, CDATA sections and runs of
// text that are not only white space (comments, declarations and processing instructions make none). One
// linear pass; a text cut off inside a tag counts what came before the cut.
[[nodiscard]] std::size_t countNodes(std::string_view text);

// Why the text is refused before parsing, after `subject` ("This MuseScore file's score"), or nothing when
// it is within both bounds.
[[nodiscard]] std::optional<std::string> nodeBudgetRefusal(std::string_view text, std::string_view subject);

} // namespace velvane::xml
