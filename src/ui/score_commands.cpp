/*
 * Brings outside files into the open cue: scores as MuseScore bytes or MusicXML text, and MIDI as
 * notes for the score lane. The import functions run the dialog and the host read, then hand the
 * content to the take functions, which parse it and change the store only if parsing succeeds.
 * Host failures go to reportError, while parse failures are flashed by the store. Reading and
 * taking in are separate steps, so a caller that already has a path can skip the dialog.
 */
#include "ui/score_commands.h"

#include "formats/midi_reader.h"
#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"
#include "model/cue_store.h"
#include "model/score_sync.h"
#include "ui/documents.h"

#include <algorithm>
#include <cctype>

namespace velvane {

const std::vector<std::string>& scoreExtensions() {
    static const std::vector<std::string> exts{"mscz", "musicxml", "xml"};
    return exts;
}

const std::vector<std::string>& midiExtensions() {
    static const std::vector<std::string> exts{"mid", "midi"};
    return exts;
}

// The size test comes first because the subtraction is unsigned and would wrap on a path shorter
// than five characters. Only the path's side is lowered, so ext must stay lower case: "Theme.MSCZ"
// matches, "Theme.xml" does not.
bool isMuseScorePath(std::string_view path) {
    constexpr std::string_view ext = ".mscz";
    if (path.size() < ext.size()) return false;
    const std::string_view tail = path.substr(path.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The extension alone picks the host command and the field that gets filled. A reply can succeed
// and still carry the wrong kind of content, so the kind is checked before use. On failure the
// file is empty and the error holds the reason.
ScoreFileRead readScoreFile(const ScoreServices& services, const std::string& path) {
    ScoreFile file;
    file.native = isMuseScorePath(path);
    const HostReply reply = services.host(file.native ? "read_media_bytes" : "read_file_text", {{"path", path}});
    if (!reply.ok()) return {std::nullopt, reply.error};
    if (file.native) {
        if (reply.kind != HostReply::Kind::Bytes) return {std::nullopt, "the host gave no bytes for " + path};
        file.bytes = reply.bytes;
    } else {
        if (!reply.json.is_string()) return {std::nullopt, "the host gave no text for " + path};
        file.text = reply.json.get<std::string>();
    }
    return {std::move(file), {}};
}

bool takeScoreFile(CueStore& store, const std::string& name, const ScoreFile& file) {
    // Must read the same field that readScoreFile filled for this value of native.
    const ImportResult read = file.native ? parseMsczStructure(file.bytes) : parseMusicXmlStructure(file.text);
    if (!read.ok()) {
        store.flash("Couldn't read that score: " + read.error);
        return false;
    }
    // The composer's own engraving is kept for MusicXML; a MuseScore file shows the program's skeleton.
    (void)takeScoreIn(store, name, *read.data, file.native ? std::nullopt : std::optional(file.text));
    return true;
}

void importFromMuseScore(CueStore& store, const ScoreServices& services) {
    const auto path = services.openDialog(SCORE_FILTER, scoreExtensions());
    if (!path) return;
    const ScoreFileRead read = readScoreFile(services, *path);
    if (!read.file) {
        if (services.reportError) services.reportError(read.error);
        return;
    }
    // The result can be dropped, since a parse failure has already been flashed by takeScoreFile.
    takeScoreFile(store, baseName(*path), *read.file);
}

bool takeMidiMockup(CueStore& store, std::span<const std::uint8_t> bytes) {
    const Cue& cue = store.cue();
    auto read = parseMidiNotes(bytes, cue.timeSignatures, cue.beatUnit);
    if (!read) {
        store.flash("Couldn't read that MIDI file");
        return false;
    }
    // The counts are taken before the notes are moved into the store, because the closing message
    // still needs them.
    const std::size_t n = read->notes.size();
    const int tracks = read->tracks;
    store.setScoreNotes(std::move(read->notes));
    store.setShowNotes(true);
    store.flash("Read " + std::to_string(n) + " notes from " + std::to_string(tracks) +
                (tracks == 1 ? " track" : " tracks") + ". The ♪ score lane shows where they fall on the solved timing");
    return true;
}

void importMidiMockup(CueStore& store, const ScoreServices& services) {
    const auto path = services.openDialog(MIDI_FILTER, midiExtensions());
    if (!path) return;
    const HostReply reply = services.host("read_media_bytes", {{"path", *path}});
    // A failed reply and a successful one without bytes end the same way, but only the first
    // brings its own error text.
    if (!reply.ok() || reply.kind != HostReply::Kind::Bytes) {
        if (services.reportError)
            services.reportError(reply.ok() ? "the host gave no bytes for " + *path : reply.error);
        return;
    }
    takeMidiMockup(store, reply.bytes);
}

} // namespace velvane
