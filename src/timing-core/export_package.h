#pragma once
// The export commands without their windows: what each export item produces and under which name, the
// master cue list rows, and the delivery package (four files per cue, then the master list). The caller
// writes the files (through an atomic write) and shows the notice; the click track's audio is rendered by
// the audio layer, handed in as a function so this stays pure.

#include "timing-core/export_sheets.h"
#include "timing-core/project_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

enum class ExportWhat { skeleton, midi, click, timingSheet, hitsCsv, measuresCsv, masterHtml, masterCsv };

struct ExportFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The cue number and name (whichever are set) joined by a space, or "cue", made file-safe:
// "1m01 Chase" gives 1m01_Chase.
[[nodiscard]] std::string cueBase(const Cue& cue);
// "{m}:{ss.s}" of the duration rounded to a tenth: 65.25 s reads 1:05.3, 59.96 s reads 1:00.0.
[[nodiscard]] std::string formatCueDuration(double seconds);
// From the end timecode when set, else the time of the report grid's last downbeat.
[[nodiscard]] double cueDurationSec(const Cue& cue, const CueReport& report);
[[nodiscard]] MasterCueRow masterCueRow(const Cue& cue, const CueReport& report);
// One row per cue in project order, each from the cue's own report.
[[nodiscard]] std::vector<MasterCueRow> masterCueRows(const std::vector<Cue>& cues);

// The parsed forms of the command-line and menu names ("skeleton", "midi", "click", "timing-sheet",
// "hits-csv", "measures-csv", "master-html", "master-csv").
[[nodiscard]] std::optional<ExportWhat> parseExportWhat(std::string_view text);
// The suggested file name of a single export: "{base}-tempo.mid", "{list} cue list.html", ...
[[nodiscard]] std::string suggestedFileName(ExportWhat what, const Cue& cue, const ProjectMeta& meta);
// The file-dialog filter's extensions: {"musicxml", "xml"}, {"mid", "midi"}, ...
[[nodiscard]] std::vector<std::string> exportExtensions(ExportWhat what);
// What the composer is told once the file is written. sampleRate only matters for the click track.
[[nodiscard]] std::string exportNotice(ExportWhat what, int sampleRate = 48000);

// Renders a cue's click track (policy, count-off, start time reference) from the given report.
using ClickTrackRenderer = std::function<std::vector<std::uint8_t>(const Cue& cue, const CueReport& report)>;

// A single export of one cue of the project. report: the store's report of that cue (its grid may reach the
// end of a read score); none computes the cue's own. The master lists use every cue of the project.
[[nodiscard]] ExportFile exportOne(ExportWhat what, const ProjectContent& project, std::size_t cueIndex,
                                   const std::optional<CueReport>& report, const ClickTrackRenderer& renderClick);

struct ExportPackage {
    std::vector<ExportFile> files; // in writing order
    std::string notice;            // "Exported {n} files for {m} cue(s)"
};
// Every cue's timing sheet, tempo map, score template and click track (and, when a renderer is given, an
// LTC-only track "{base}-ltc.wav" beside the click), each cue from a plain copy with its own report, then the
// master cue list. Cues sharing a base name get "_2", "_3", ... so no cue's files replace another's.
[[nodiscard]] ExportPackage exportPackage(const ProjectContent& project, const ClickTrackRenderer& renderClick,
                                          const ClickTrackRenderer& renderLtc = {});
// One cue's DAWproject archive, by the index of the cue in the project (the caller reads the picture and
// zips the archive); none when it cannot be made, which the caller names to the composer.
using CueArchiveRenderer = std::function<std::optional<std::vector<std::uint8_t>>(std::size_t cueIndex)>;
// A generator form for callers that write each file as it is made (the files before a failed write stay).
// visit answers false to stop. Answers the number of files handed over. With `renderDawProject`, each cue's
// "{base}.dawproject" follows its score template.
std::size_t forEachPackageFile(const ProjectContent& project, const ClickTrackRenderer& renderClick,
                               const std::function<bool(ExportFile&&)>& visit, const ClickTrackRenderer& renderLtc = {},
                               const CueArchiveRenderer& renderDawProject = {});
[[nodiscard]] std::string packageNotice(std::size_t files, std::size_t cues);

} // namespace velvane
