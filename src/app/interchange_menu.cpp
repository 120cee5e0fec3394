/*
 * Turns the active cue into a file for another program and saves it through the shell's file
 * dialog and the host. Both menu entries make an InterchangeExport first and hand it to
 * writeInterchange, which shows an error, asks for a path, writes the bytes and then shows the
 * notice or the warnings. The batch export shares the DAWproject exporter and the picture probe
 * through dawProjectRenderer, which gathers problems in a list and writes no file itself.
 */
#include "app/interchange_menu.h"

#include "app/shell_menus.h"
#include "app/shell_window.h"
#include "host/app_version.h"
#include "host/base64.h"
#include "media/picture_decoder.h"
#include "model/cue_store.h"
#include "model/interchange_exports.h"
#include "ui/layers.h"

namespace velvane {
namespace {

// Gives nullopt when the picture can't be opened. `info` refers into the decoder, which `opened`
// keeps alive until the return.
std::optional<DawPicture> probeForDaw(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    const auto* decoder = std::get_if<std::unique_ptr<PictureDecoder>>(&opened);
    if (!decoder) return std::nullopt;
    const PictureInfo& info = (*decoder)->info();
    // A picture without sound has no sample rate to pass on and gets 2 as its channel count;
    // otherwise the first audio stream speaks for the file.
    if (info.audioStreams.empty()) return dawPictureOf(info.durationSeconds, std::nullopt, 2);
    return dawPictureOf(info.durationSeconds, info.audioStreams.front().sampleRate, info.audioStreams.front().channels);
}

} // namespace

CueArchiveRenderer dawProjectRenderer(const ProjectContent& project, int clickRate,
                                      std::vector<std::string>& warnings) {
    // The warning list is held by reference too, so it must live as long as the renderer. `index`
    // is used unchecked and must name a cue of the project.
    return [&project, clickRate, &warnings](std::size_t index) -> std::optional<std::vector<std::uint8_t>> {
        InterchangeExport made = exportDawProjectFile(project, index, clickRate, VELVANE_APP_VERSION, probeForDaw);
        const std::string& name = project.cues[index].name;
        for (const std::string& w : made.warnings) warnings.push_back(name + ": " + w);
        // The warnings are already in the list, so a cue that fails shows them ahead of its error.
        if (!made.error.empty()) {
            warnings.push_back(name + ": no DAWproject written: " + made.error);
            return std::nullopt;
        }
        return std::move(made.file.bytes);
    };
}

namespace {

void writeInterchange(ShellWindow& shell, const InterchangeExport& made, const std::string& filter,
                      const std::string& extension) {
    CueStore& store = shell.store();
    // A failed export stops here, before the composer is asked for a path.
    if (!made.error.empty()) {
        store.flash("Couldn't export: " + made.error, 8000);
        return;
    }
    const auto path = shell.pickExportFile(made.file.name, filter, {extension});
    if (!path) return;
    const HostReply r =
        shell.callHost("write_file_bytes", {{"path", *path}, {"contentsB64", encodeBase64(made.file.bytes)}});
    if (!r.ok()) {
        shell.reportGlitch(r.error);
        return;
    }
    if (made.warnings.empty()) {
        store.flash(made.notice);
        return;
    }
    store.flashReport(made.notice + " · ⚠ " + made.warnings.front() + " (show)",
                      ReadReport{"Exporting " + made.file.name, made.warnings});
}

struct MarkerFormat {
    const char* key;
    const char* name;
    const char* extension;
};

// The order matters: exportMarkers offers the names in this order and uses the answer as the index
// of the row.
constexpr MarkerFormat MARKER_FORMATS[] = {{"fcpxml", "Final Cut Pro (FCPXML)", "fcpxml"},
                                           {"xmeml", "Premiere Pro / Final Cut 7 (XML)", "xml"},
                                           {"edl", "Avid / Resolve (EDL)", "edl"},
                                           {"otio", "OpenTimelineIO", "otio"},
                                           {"csv", "Resolve marker list (CSV)", "csv"}};

void exportMarkers(ShellWindow& shell) {
    std::vector<std::string> options;
    for (const MarkerFormat& f : MARKER_FORMATS) options.emplace_back(f.name);
    options.emplace_back("Cancel");
    const int choice = shell.askChoice("Write the sync points as markers for which editor?", options);
    // With five formats, Cancel is answer 5 and fails the upper bound; a negative answer fails the
    // lower one.
    if (choice < 0 || choice >= static_cast<int>(std::size(MARKER_FORMATS))) return;
    const MarkerFormat& f = MARKER_FORMATS[choice];
    writeInterchange(shell, exportMarkerFile(shell.store().cue(), f.key), f.name, f.extension);
}

} // namespace

void addInterchangeEntries(ShellWindow& shell, Preferences* prefs, const MenuAdder& add) {
    add("DAWproject", ".dawproject · Cubase, Studio One, Bitwig: true ramps, meters, sync points, picture, click",
        [&shell, prefs] {
            shell.closeLayer(ShellLayer::ExportMenu);
            const CueStore& store = shell.store();
            // Gathered at the click, so the export starts from the store's state at that moment
            // and not from when the menu was built.
            const ProjectContent project{store.cues(), store.activeIndex(), store.projectMeta(), store.versions()};
            writeInterchange(shell,
                             exportDawProjectFile(project, static_cast<std::size_t>(store.activeIndex()),
                                                  clickSampleRate(prefs), VELVANE_APP_VERSION, probeForDaw),
                             "DAWproject", "dawproject");
        });
    add("Sync points as editor markers…", "FCPXML, Premiere XML, EDL, OTIO or CSV · back to the picture editor",
        [&shell] {
            shell.closeLayer(ShellLayer::ExportMenu);
            exportMarkers(shell);
        });
}

} // namespace velvane
