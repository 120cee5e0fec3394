#pragma once
// Reading a composer's score into the open cue, once ("Check once"), and a sequencer's MIDI mock-up into
// the note lane. Files reach us through the host's commands; the open dialog comes in as a service so
// tests can choose a file without a window.

#include "host/host_reply.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velvane {

class CueStore;

inline constexpr const char* SCORE_FILTER = "Score (MuseScore / MusicXML)";
inline constexpr const char* MIDI_FILTER = "MIDI";
[[nodiscard]] const std::vector<std::string>& scoreExtensions(); // mscz, musicxml, xml
[[nodiscard]] const std::vector<std::string>& midiExtensions();  // mid, midi

struct ScoreServices {
    // A host command, answered on the caller's thread.
    std::function<HostReply(std::string_view, const nlohmann::json&)> host;
    // The open dialog for one file with one named filter: a path, or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& filterName, const std::vector<std::string>& exts)>
        openDialog;
    // A host failure the composer should hear about (the shell's error notice).
    std::function<void(const std::string&)> reportError;
};

// MuseScore's own file (any letter case of ".mscz") is read as bytes; anything else as MusicXML text.
[[nodiscard]] bool isMuseScorePath(std::string_view path);

// What a score file held, as the host gave it.
struct ScoreFile {
    bool native = false;             // bytes of a .mscz
    std::string text;                // MusicXML
    std::vector<std::uint8_t> bytes; // .mscz
};

// Reads the file through the host: bytes for a .mscz, text otherwise. An error text when the host fails.
struct ScoreFileRead {
    std::optional<ScoreFile> file;
    std::string error;
};
[[nodiscard]] ScoreFileRead readScoreFile(const ScoreServices& services, const std::string& path);

// Parses a read score and takes it into the open cue with the "Read {name}: ..." notice; an unreadable
// score leaves the cue as it was and says "Couldn't read that score: {error}". True when taken in.
bool takeScoreFile(CueStore& store, const std::string& name, const ScoreFile& file);

// "Check once": the dialog, one read, one take-in. A running watch is not affected.
void importFromMuseScore(CueStore& store, const ScoreServices& services);

// The note lane from a MIDI mock-up, placed on the cue's own meters; the cue and its history are untouched.
// True when notes were read.
bool takeMidiMockup(CueStore& store, std::span<const std::uint8_t> bytes);
// "Read a MIDI mockup": the dialog, the file's bytes, the note lane.
void importMidiMockup(CueStore& store, const ScoreServices& services);

} // namespace velvane
