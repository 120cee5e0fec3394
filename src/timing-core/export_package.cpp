/*
 * Turns one cue, or the whole project, into named byte buffers and leaves the writing of files to
 * the caller. A single export looks up one cue, takes the report it was given or computes one, and
 * sends both to the matching exporter. The package walk does this for each cue in project order,
 * hands every finished file to a callback that can stop it, and ends with the master cue list. The
 * in-memory package is a thin wrapper around that walk. Both routes share the naming helpers and
 * the rows of the master list.
 */
#include "timing-core/export_package.h"

#include "timing-core/export_lists.h"
#include "timing-core/export_midi.h"
#include "timing-core/export_musicxml.h"
#include "timing-core/export_text.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace velvane {

namespace {

// Copies the characters one for one, adding neither a byte order mark nor a terminating zero, so
// the text's own encoding is what reaches the file.
std::vector<std::uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Only a real title goes through safeFileBase; the untitled fallback is used as it stands, so
// callers must pass one that is already fit for a file name.
std::string listBase(const ProjectMeta& meta, const char* untitled) {
    return meta.title.empty() ? untitled : safeFileBase(meta.title);
}

// The array size must match the number of rows: a size raised without a new row would leave an
// entry with an empty name that maps to skeleton, the enum's first value.
constexpr std::array<std::pair<std::string_view, ExportWhat>, 8> WHAT_NAMES{{
    {"skeleton", ExportWhat::skeleton},
    {"midi", ExportWhat::midi},
    {"click", ExportWhat::click},
    {"timing-sheet", ExportWhat::timingSheet},
    {"hits-csv", ExportWhat::hitsCsv},
    {"measures-csv", ExportWhat::measuresCsv},
    {"master-html", ExportWhat::masterHtml},
    {"master-csv", ExportWhat::masterCsv},
}};

} // namespace

std::string cueBase(const Cue& cue) {
    std::string joined = cue.cueNumber;
    // The space goes in only after a cue number, so a cue with just a name gets no leading
    // separator.
    if (!cue.name.empty()) joined += (joined.empty() ? "" : " ") + cue.name;
    return safeFileBase(joined.empty() ? "cue" : joined);
}

std::string formatCueDuration(double seconds) {
    // Rounding to whole tenths comes before the split into minutes, so seconds can never read
    // 60.0: 119.97 s becomes 1200 tenths, which gives 2:00.0. Negative and non-finite input counts
    // as zero.
    const double tenths = roundHalfUp((std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0) * 10);
    const auto minutes = static_cast<long long>(std::floor(tenths / 600));
    const double rest = (tenths - static_cast<double>(minutes) * 600) / 10;
    // Padding to four characters keeps two digits before the point: 5.3 becomes 05.3.
    std::string secs = toFixed(rest, 1);
    while (secs.size() < 4) secs.insert(secs.begin(), '0');
    return std::to_string(minutes) + ":" + secs;
}

// With an end timecode the report is not read at all, and masterCueRows relies on that when it
// passes an empty one. An end before the start gives 0, as does a grid without downbeats.
double cueDurationSec(const Cue& cue, const CueReport& report) {
    if (cue.endTC) return std::max(0.0, tcToSeconds(*cue.endTC, cue.rate) - tcToSeconds(cue.startTC, cue.rate));
    return report.grid.downbeats.empty() ? 0.0 : report.grid.downbeats.back().timeSec;
}

MasterCueRow masterCueRow(const Cue& cue, const CueReport& report) {
    MasterCueRow row;
    row.cueNumber = cue.cueNumber;
    row.name = cue.name;
    row.startTC = formatTC(cue.startTC, cue.rate);
    const double duration = cueDurationSec(cue, report);
    // Without an end of its own, the cue ends where its length does: the list's OUT is never left blank.
    row.endTC = formatTC(cue.endTC ? *cue.endTC : secondsToTC(tcToSeconds(cue.startTC, cue.rate) + duration, cue.rate),
                         cue.rate);
    row.duration = formatCueDuration(duration);
    row.syncPoints = static_cast<int>(cue.hits.size());
    row.notes = cue.notes;
    return row;
}

std::vector<MasterCueRow> masterCueRows(const std::vector<Cue>& cues) {
    std::vector<MasterCueRow> rows;
    rows.reserve(cues.size());
    // With an end timecode the duration needs no grid, so the report is only built when it is read.
    for (const Cue& c : cues) rows.push_back(masterCueRow(c, c.endTC ? CueReport{} : reportCue(c)));
    return rows;
}

// The match is exact and case-sensitive, so "MIDI" gives no value.
std::optional<ExportWhat> parseExportWhat(std::string_view text) {
    for (const auto& [name, what] : WHAT_NAMES)
        if (name == text) return what;
    return std::nullopt;
}

// The two master lists take their name from the project alone and ignore the cue. There is no
// default case, and the return after the switch is reached only by a value outside the enum.
std::string suggestedFileName(ExportWhat what, const Cue& cue, const ProjectMeta& meta) {
    switch (what) {
    case ExportWhat::skeleton:
        return cueBase(cue) + "-template.musicxml";
    case ExportWhat::midi:
        return cueBase(cue) + "-tempo.mid";
    case ExportWhat::click:
        return cueBase(cue) + "-click.wav";
    case ExportWhat::timingSheet:
        return cueBase(cue) + "-timing.html";
    case ExportWhat::hitsCsv:
        return cueBase(cue) + "-hits.csv";
    case ExportWhat::measuresCsv:
        return cueBase(cue) + "-measures.csv";
    case ExportWhat::masterHtml:
        return listBase(meta, "master-cue-list") + " cue list.html";
    case ExportWhat::masterCsv:
        return listBase(meta, "master-cue-list") + " cue list.csv";
    }
    return cueBase(cue);
}

std::vector<std::string> exportExtensions(ExportWhat what) {
    switch (what) {
    case ExportWhat::skeleton:
        return {"musicxml", "xml"};
    case ExportWhat::midi:
        return {"mid", "midi"};
    case ExportWhat::click:
        return {"wav"};
    case ExportWhat::timingSheet:
    case ExportWhat::masterHtml:
        return {"html"};
    case ExportWhat::hitsCsv:
    case ExportWhat::measuresCsv:
    case ExportWhat::masterCsv:
        return {"csv"};
    }
    return {};
}

// Only 44100 reads as 44.1; every other rate reads as 48.
std::string exportNotice(ExportWhat what, int sampleRate) {
    switch (what) {
    case ExportWhat::skeleton:
        return "Exported score skeleton";
    case ExportWhat::midi:
        return "Exported MIDI tempo track";
    case ExportWhat::click:
        return std::string("Exported click track: ") + (sampleRate == 44100 ? "44.1" : "48") +
               " kHz, 2-bar count-off, timestamped to the cue (spot to TC in your DAW)";
    case ExportWhat::timingSheet:
        return "Exported printable timing sheet. Open it and print to PDF";
    case ExportWhat::hitsCsv:
        return "Exported hits CSV";
    case ExportWhat::measuresCsv:
        return "Exported measures CSV";
    case ExportWhat::masterHtml:
        return "Exported the master cue list. Open it and print to PDF";
    case ExportWhat::masterCsv:
        return "Exported the master cue list (CSV)";
    }
    return {};
}

ExportFile exportOne(ExportWhat what, const ProjectContent& project, std::size_t cueIndex,
                     const std::optional<CueReport>& given, const ClickTrackRenderer& renderClick) {
    ExportFile file;
    // The master lists return before cueIndex is looked at, so they work for an empty project and
    // with any index. The fallback cue only fills a parameter that their file names do not use.
    if (what == ExportWhat::masterHtml || what == ExportWhat::masterCsv) {
        const Cue fallback = project.cues.empty() ? defaultCue() : project.cues.front();
        file.name = suggestedFileName(what, fallback, project.meta);
        const std::vector<MasterCueRow> rows = masterCueRows(project.cues);
        file.bytes = textBytes(what == ExportWhat::masterHtml ? exportMasterCueListHtml(rows, project.meta)
                                                              : exportMasterCueListCsv(rows));
        return file;
    }
    // An index past the last cue throws std::out_of_range here, before anything is rendered.
    const Cue& cue = project.cues.at(cueIndex);
    const CueReport report = given ? *given : reportCue(cue);
    file.name = suggestedFileName(what, cue, project.meta);
    switch (what) {
    case ExportWhat::skeleton:
        file.bytes = textBytes(exportMusicXml(cue, report));
        break;
    case ExportWhat::midi:
        // The tempo map is built from the cue alone, so a report passed in has no effect on it.
        file.bytes = exportMidiTempo(cue);
        break;
    case ExportWhat::click:
        // The renderer must be set for this case, since calling an empty std::function throws; the
        // other cases never touch it.
        file.bytes = renderClick(cue, report);
        break;
    case ExportWhat::timingSheet:
        file.bytes = textBytes(exportTimingSheetHtml(cue, report));
        break;
    case ExportWhat::hitsCsv:
        file.bytes = textBytes(exportHitsCSV(cue, report));
        break;
    case ExportWhat::measuresCsv:
        file.bytes = textBytes(exportMeasuresCSV(cue, report));
        break;
    default:
        break;
    }
    return file;
}

std::size_t forEachPackageFile(const ProjectContent& project, const ClickTrackRenderer& renderClick,
                               const std::function<bool(ExportFile&&)>& visit, const ClickTrackRenderer& renderLtc,
                               const CueArchiveRenderer& renderDawProject) {
    std::size_t handed = 0;
    std::set<std::string> taken;
    for (std::size_t index = 0; index < project.cues.size(); ++index) {
        const Cue cue = project.cues[index]; // a plain copy: nothing edited later reaches this export
        const CueReport report = reportCue(cue);
        const std::string plain = cueBase(cue);
        std::string base = plain;
        // The search checks every base already used, including suffixed ones: cues with the bases
        // A, A and A_2 get A, A_2 and A_2_2.
        for (int n = 2; taken.count(base) > 0; ++n) base = plain + "_" + std::to_string(n);
        taken.insert(base);
        // A file counts only once visit has accepted it. A refusal ends the whole walk, so neither
        // the later cues nor the master list are built.
        if (!visit({base + "-timing.html", textBytes(exportTimingSheetHtml(cue, report))})) return handed;
        ++handed;
        if (!visit({base + "-tempo.mid", exportMidiTempo(cue)})) return handed;
        ++handed;
        if (!visit({base + "-template.musicxml", textBytes(exportMusicXml(cue, report))})) return handed;
        ++handed;
        // A cue whose archive cannot be made is passed over without being counted, and its
        // remaining files still follow.
        if (renderDawProject)
            if (std::optional<std::vector<std::uint8_t>> archive = renderDawProject(index)) {
                if (!visit({base + ".dawproject", std::move(*archive)})) return handed;
                ++handed;
            }
        if (!visit({base + "-click.wav", renderClick(cue, report)})) return handed;
        ++handed;
        if (renderLtc) {
            if (!visit({base + "-ltc.wav", renderLtc(cue, report)})) return handed;
            ++handed;
        }
    }
    const std::vector<MasterCueRow> rows = masterCueRows(project.cues);
    // The list is handed over even when the project has no cues. As it is the last file, a refusal
    // here only leaves it out of the count.
    if (visit({listBase(project.meta, "master") + " cue list.html",
               textBytes(exportMasterCueListHtml(rows, project.meta))}))
        ++handed;
    return handed;
}

ExportPackage exportPackage(const ProjectContent& project, const ClickTrackRenderer& renderClick,
                            const ClickTrackRenderer& renderLtc) {
    ExportPackage package;
    forEachPackageFile(
        project, renderClick,
        [&](ExportFile&& f) {
            package.files.push_back(std::move(f));
            // Never stopping means the walk always reaches the master list, with every file's
            // bytes held in memory together.
            return true;
        },
        renderLtc);
    package.notice = packageNotice(package.files.size(), project.cues.size());
    return package;
}

// Two cues without timecode tracks give four files each plus the list: "Exported 9 files for 2
// cues".
std::string packageNotice(std::size_t files, std::size_t cues) {
    return "Exported " + std::to_string(files) + " files for " + std::to_string(cues) + (cues == 1 ? " cue" : " cues");
}

} // namespace velvane
