// velvane-cli export FILE.velvane --what WHAT [--cue N] [-o PATH] [--click-rate 44100|48000] [--ltc] [--json]
// velvane-cli export-all FILE.velvane FOLDER [--click-rate 44100|48000] [--json]
//
// The export menu without its dialogs: the same file names, bytes and notices as the application, each
// file written atomically through the host's file services.

#include "args.h"
#include "commands.h"
#include "files.h"
#include "host/app_version.h"
#include "media/picture_decoder.h"
#include "model/interchange_exports.h"
#include "output.h"
#include "project_io.h"

#include "audio/click_track.h"
#include "audio/ltc_track.h"
#include "host/file_services.h"
#include "timing-core/export_midi.h"
#include "timing-core/export_package.h"

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

constexpr const char* EXPORT_USAGE =
    "usage: velvane-cli export FILE.velvane --what WHAT [--cue N] [-o PATH] [--click-rate 44100|48000] "
    "[--ltc] [--format FORMAT] [--json]\n"
    "WHAT: skeleton, midi, click, ltc, timing-sheet, hits-csv, measures-csv, master-html, master-csv, dawproject, "
    "markers\n"
    "--ltc (with click): a stereo file, click left and the cue's timecode as LTC right\n"
    "--format (with markers): fcpxml, xmeml, edl, otio or csv";
constexpr const char* EXPORT_ALL_USAGE =
    "usage: velvane-cli export-all FILE.velvane FOLDER [--click-rate 44100|48000] [--json]";

// Searches the raw words, before parseArgs has run, so that a parse error can already be answered
// as JSON.
bool jsonWanted(const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (w == "--json") return true;
    return false;
}

// "-o" is the documented spelling; "--o" reads the same.
std::vector<std::string> spelledOut(const std::vector<std::string>& words) {
    // parseArgs takes only words that start with "--" as options, so an unchanged "-o" would
    // become a positional, and its path another, and the count check in runExport would fail.
    // Every word equal to "-o" is rewritten, wherever it stands.
    std::vector<std::string> spelled;
    for (const auto& w : words) spelled.push_back(w == "-o" ? "--o" : w);
    return spelled;
}

// The rate in samples per second, with 48000 as the default; a non-empty error means the rate must
// not be used.
struct ClickRate {
    int rate = 48000;
    std::string error;
};

// Compares the text itself instead of parsing a number, so "44100" passes while "44100.0" or
// "044100" is an error. A missing option gives the default, 48000.
ClickRate clickRate(const Args& args) {
    const std::optional<std::string> text = args.option("click-rate");
    if (!text || *text == "48000") return {};
    if (*text == "44100") return {44100, {}};
    return {48000, "--click-rate must be 44100 or 48000, got \"" + *text + "\""};
}

// Binds the sample rate into a renderer that takes only a cue and its report. The rate is captured
// by value, so the renderer stays valid after this function returns.
ClickTrackRenderer clickRenderer(int rate, bool withLtc = false) {
    if (withLtc)
        return [rate](const Cue& cue, const CueReport& report) { return renderCueClickLtcWav(cue, report, rate); };
    return [rate](const Cue& cue, const CueReport& report) { return renderCueClickWav(cue, report, rate); };
}

ClickTrackRenderer ltcRenderer(int rate) {
    return [rate](const Cue& cue, const CueReport& report) { return renderCueLtcWav(cue, report, rate); };
}

// The LTC track is not one of the export menu's items: it is the click file's companion, named beside it.
ExportFile exportLtc(const ProjectCue& loaded, int rate) {
    // The cue is borrowed from the loaded project, so that must stay alive for the whole call; the
    // returned file holds its own name and bytes.
    const Cue& cue = loaded.cue();
    return {cueBase(cue) + "-ltc.wav", renderCueLtcWav(cue, reportCue(cue), rate)};
}

// Names the code at the file's first sample, which is the count-off's, not the cue's start.
std::string ltcNotice(const Cue& cue, int rate) {
    // clickRate lets through only 44100 and 48000, so whatever is not 44100 can be worded as 48
    // kHz.
    return std::string("Exported LTC track: ") + (rate == 44100 ? "44.1" : "48") + " kHz, " +
           std::string(rateKeyText(cue.rate)) + " from " + formatTC(ltcCodeAtFileStart(cue, reportCue(cue)), cue.rate) +
           " at its first sample (bar 1 at " + formatTC(cue.startTC, cue.rate) + "), lined up with the click track";
}

// One file written as every export writes it, reported the same way.
int writeExport(const Args& a, const ExportFile& file, const std::string& notice,
                const std::vector<std::string>& warnings, bool json) {
    // Without -o the file's own name is used as a relative path, so the file lands in the current
    // directory. With -o the path is taken as given, and a folder is not completed with the file
    // name.
    const std::optional<std::string> out = a.option("o");
    const std::filesystem::path path = out ? std::filesystem::path(*out) : std::filesystem::path(file.name);
    // An export replaces only what it made: never the project it was made from.
    if (sameFile(path.string(), a.positional[0]))
        return fail(json, std::string(OUTPUT_IS_INPUT) + ": " + path.string());
    // An empty string means success here, so the test is for a non-empty error.
    if (const std::string error = writeFileAtomically(path.string(), file.bytes); !error.empty())
        return fail(json, error);
    // In JSON mode the warnings travel inside the one object on standard output, and nothing goes
    // to standard error from here.
    if (json) {
        std::cout << nlohmann::ordered_json{{"ok", true},
                                            {"path", path.string()},
                                            {"bytes", file.bytes.size()},
                                            {"notice", notice},
                                            {"warnings", warnings}}
                         .dump()
                  << "\n";
    } else {
        // Warnings go to standard error so that standard output carries just the path and then the
        // notice, which keeps the first line usable in a script.
        for (const auto& w : warnings) std::cerr << "warning: " << w << "\n";
        std::cout << path.string() << "\n" << notice << "\n";
    }
    return EXIT_OK;
}

// Describes a picture file for the DAWproject export, which receives this function as a callback.
// A file that cannot be opened gives nullopt instead of an error. Without sound, the duration is
// still passed on, with no sample rate and a channel count of 2; with several audio streams, the
// first one counts.
std::optional<DawPicture> probeForDaw(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    const auto* decoder = std::get_if<std::unique_ptr<PictureDecoder>>(&opened);
    if (!decoder) return std::nullopt;
    const PictureInfo& info = (*decoder)->info();
    if (info.audioStreams.empty()) return dawPictureOf(info.durationSeconds, std::nullopt, 2);
    return dawPictureOf(info.durationSeconds, info.audioStreams.front().sampleRate, info.audioStreams.front().channels);
}

// Handles the two kinds that parseExportWhat is not asked about, "markers" and "dawproject". The
// option checks come before the project is loaded, so a wrong combination is reported without
// reading the file. --format is required with markers and refused with dawproject.
int runInterchangeExport(const Args& a, const std::string& what, bool json) {
    if (a.has("ltc")) return fail(json, "--ltc goes with --what click (--what ltc writes the LTC track alone)");
    const std::optional<std::string> format = a.option("format");
    if (what == "markers" && !format) return fail(json, "--what markers needs --format fcpxml|xmeml|edl|otio|csv");
    if (what != "markers" && format) return fail(json, "--format goes with --what markers");
    // Checked for markers too, although only the DAWproject branch uses the rate: a wrong
    // --click-rate is an error in both cases.
    const ClickRate rate = clickRate(a);
    if (!rate.error.empty()) return fail(json, rate.error);
    const ProjectCue loaded = loadProjectCue(a.positional[0], a.option("cue"));
    if (!loaded.project) return fail(json, loaded.error);
    const InterchangeExport made = what == "markers" ? exportMarkerFile(loaded.cue(), *format)
                                                     : exportDawProjectFile(*loaded.project, loaded.index, rate.rate,
                                                                            VELVANE_APP_VERSION, probeForDaw);
    // Must come before the write, so that a failed export never replaces an existing file.
    if (!made.error.empty()) return fail(json, made.error);
    return writeExport(a, made.file, made.notice, made.warnings, json);
}

} // namespace

// Runs in three stages: check the words, load the project and its cue, then render and write one
// file. Nothing is written until the bytes are complete in memory, so an error in an earlier stage
// leaves the target untouched.
int runExport(const std::vector<std::string>& words) {
    const bool json = jsonWanted(words);
    // "o" is declared as a value option because spelledOut has turned "-o" into "--o"; the raw
    // words would not match it.
    const ArgsParse parsed =
        parseArgs(spelledOut(words), {"what", "cue", "o", "click-rate", "format"}, {"json", "ltc"});
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + EXPORT_USAGE);
    const Args& a = parsed.args;
    const std::optional<std::string> whatText = a.option("what");
    if (a.positional.size() != 1 || !whatText) return fail(json, EXPORT_USAGE);
    // These two leave before the --format check below, which would otherwise refuse the option
    // that markers needs.
    if (*whatText == "dawproject" || *whatText == "markers") return runInterchangeExport(a, *whatText, json);
    if (a.option("format")) return fail(json, "--format goes with --what markers");
    const bool ltcOnly = *whatText == "ltc";
    // "ltc" has no value of its own in ExportWhat, so click stands in to keep the optional filled.
    // Code below must therefore test ltcOnly before it trusts *what, or an LTC export would be
    // rendered and announced as a click track.
    const auto what = ltcOnly ? std::optional<ExportWhat>(ExportWhat::click) : parseExportWhat(*whatText);
    if (!what) return fail(json, "unknown export \"" + *whatText + "\"\n" + EXPORT_USAGE);
    const bool withLtc = a.has("ltc");
    // ltcOnly is tested separately because *what reads click in that case too, and "--what ltc
    // --ltc" would slip through.
    if (withLtc && (ltcOnly || *what != ExportWhat::click))
        return fail(json, "--ltc goes with --what click (--what ltc writes the LTC track alone)");
    const ClickRate rate = clickRate(a);
    if (!rate.error.empty()) return fail(json, rate.error);

    const ProjectCue loaded = loadProjectCue(a.positional[0], a.option("cue"));
    if (!loaded.project) return fail(json, loaded.error);

    // ltcOnly is decided first, since *what says click for both. The --ltc flag only changes which
    // renderer exportOne receives, so the stereo file goes through the same path as the plain
    // click.
    const ExportFile file =
        ltcOnly ? exportLtc(loaded, rate.rate)
                : exportOne(*what, *loaded.project, loaded.index, std::nullopt, clickRenderer(rate.rate, withLtc));
    std::vector<std::string> warnings;
    // Of the exports handled here, only MIDI collects warnings; the others pass an empty list on.
    if (*what == ExportWhat::midi) warnings = exportMidiTempoChecked(loaded.cue()).warnings;
    std::string notice = ltcOnly ? ltcNotice(loaded.cue(), rate.rate) : exportNotice(*what, rate.rate);
    if (withLtc)
        notice += ", LTC on the right channel from " +
                  formatTC(ltcCodeAtFileStart(loaded.cue(), reportCue(loaded.cue())), loaded.cue().rate);
    return writeExport(a, file, notice, warnings, json);
}

// Writes the files of every cue into an existing folder. A file that cannot be written ends the
// run with an error, while a DAWproject that cannot be made only adds a warning and leaves the
// status at EXIT_OK.
int runExportAll(const std::vector<std::string>& words) {
    const bool json = jsonWanted(words);
    const ArgsParse parsed = parseArgs(words, {"click-rate"}, {"json"});
    if (!parsed.error.empty()) return fail(json, parsed.error + "\n" + EXPORT_ALL_USAGE);
    const Args& a = parsed.args;
    if (a.positional.size() != 2) return fail(json, EXPORT_ALL_USAGE);
    const ClickRate rate = clickRate(a);
    if (!rate.error.empty()) return fail(json, rate.error);
    const std::filesystem::path folder = a.positional[1];
    // With an error code, is_directory answers false for a missing or unreadable path instead of
    // throwing, so both end in the message below.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return fail(json, "not a folder: " + folder.string());

    const LoadedProject loaded = loadProjectFile(a.positional[0]);
    if (!loaded.project) return fail(json, loaded.error);
    const ProjectContent& project = *loaded.project;

    std::vector<std::string> written;
    std::optional<std::string> failure;
    // Each cue's DAWproject beside its other files; what it could not carry is said after the list.
    std::vector<std::string> warnings;
    // Captures by reference and appends to warnings, so it may only be called while this
    // function's locals are alive. Each text is prefixed with the cue's name, because one list
    // collects the warnings of all cues.
    const CueArchiveRenderer dawProject = [&](std::size_t index) -> std::optional<std::vector<std::uint8_t>> {
        InterchangeExport made = exportDawProjectFile(project, index, rate.rate, VELVANE_APP_VERSION, probeForDaw);
        const std::string name = project.cues[index].name;
        for (const std::string& w : made.warnings) warnings.push_back(name + ": " + w);
        if (!made.error.empty()) {
            warnings.push_back(name + ": no DAWproject written: " + made.error);
            return std::nullopt;
        }
        return std::move(made.file.bytes);
    };
    forEachPackageFile(
        project, clickRenderer(rate.rate),
        [&](ExportFile&& file) {
            const std::filesystem::path path = folder / file.name;
            // The error is kept in failure because the callback can only answer with a bool; false
            // reports that this file was not written.
            if (std::string error = writeFileAtomically(path.string(), file.bytes); !error.empty()) {
                failure = std::move(error);
                return false;
            }
            written.push_back(path.string());
            return true;
        },
        ltcRenderer(rate.rate), dawProject);
    // The files written before a failure stay; the failure is still the answer.
    if (failure) return fail(json, *failure);
    // Counts the files actually written, so a DAWproject that was not made is missing from the
    // number, while the second number covers all cues of the project.
    const std::string notice = packageNotice(written.size(), project.cues.size());
    if (json) {
        std::cout << nlohmann::ordered_json{{"ok", true},
                                            {"files", written},
                                            {"notice", notice},
                                            {"warnings", warnings}}
                         .dump()
                  << "\n";
    } else {
        for (const auto& w : warnings) std::cerr << "warning: " << w << "\n";
        for (const auto& p : written) std::cout << p << "\n";
        std::cout << notice << "\n";
    }
    return EXIT_OK;
}

} // namespace velvane::cli
