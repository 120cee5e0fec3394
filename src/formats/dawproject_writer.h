#pragma once
// A cue as a DAWproject 1.0 file (the open exchange format Bitwig Studio, Cubase and Studio One read): a zip
// holding project.xml and metadata.xml, and the click track's audio when one is given.
//
// The arrangement counts in beats (quarter notes) from bar 1's downbeat, which is the cue's start timecode.
// The format's transport holds a tempo and a meter but no timecode, so the start timecode travels as the
// first marker, at bar 1: "SMPTE 01:00:00:00 (23.976 fps)", which every DAW that reads DAWproject lists in its
// marker track; the music editor sets the session start from it. The tempo map, meters and sync points are
// those of dawTimeline (timing-core/export_daw_timeline.h, where the interpolation is described); the picture
// and the click are clips whose content runs in seconds, so the DAW plays them at their own speed whatever
// the tempo.

#include "timing-core/cue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

// The picture file, referenced where it lies (never copied into the archive).
struct DawPicture {
    std::string path;
    double durationSec = 0;
    int channels = 2; // of its sound, which the format asks for
    int sampleRate = 48000;
};

// The click track's file as the click export renders it: its first sample lies leadSec before bar 1 (the
// count-off), and it goes into the archive beside project.xml.
struct DawClick {
    std::string fileName; // inside the archive's audio folder
    std::vector<std::uint8_t> wav;
    double durationSec = 0;
    double leadSec = 0;
    int channels = 1;
    int sampleRate = 48000;
};

struct DawProjectInput {
    Cue cue;
    std::string composer;
    std::string appVersion;
    std::optional<DawPicture> picture;
    std::optional<DawClick> click;
};

struct DawProjectXml {
    std::string project;
    std::string metadata;
};

struct DawProjectArchive {
    std::vector<std::uint8_t> bytes;
    std::string error; // set when the archive could not be made; bytes are then empty
};

// "SMPTE 01:00:00:00 (23.976 fps)": the marker that tells the DAW where bar 1 lies on the picture.
[[nodiscard]] std::string smpteStartMarkerName(const Cue& cue);
[[nodiscard]] DawProjectXml dawProjectXml(const DawProjectInput& input);
[[nodiscard]] DawProjectArchive writeDawProject(const DawProjectInput& input);

} // namespace velvane
