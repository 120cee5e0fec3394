#pragma once
// The DAW and editor interchange exports, for the window's Export menu and velvane-cli alike: a DAWproject
// of the cue (tempo map, meters, sync points, picture and click) and the sync points as an editor's marker
// file.

#include "formats/dawproject_writer.h"
#include "timing-core/export_package.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

// What the picture file says of itself (its length and its sound), read by the caller, which can open media;
// none when it does not open.
using PictureProbe = std::function<std::optional<DawPicture>(const std::string& path)>;

// The clip the DAW is given for a picture of this length whose first sound stream has this rate and these
// channels (none: the format still asks for them, so the usual 48 kHz stereo).
[[nodiscard]] DawPicture dawPictureOf(double durationSec, std::optional<int> sampleRate, int channels);

struct InterchangeExport {
    ExportFile file;
    std::string notice;
    std::vector<std::string> warnings;
    std::string error; // set when nothing can be written
};

// "{base}.dawproject". The click track (at clickRate) goes into the archive; the picture is referenced where
// the cue points to it, its length read from the file (or, when the file does not open, up to the cue's end,
// with a warning).
[[nodiscard]] InterchangeExport exportDawProjectFile(const ProjectContent& project, std::size_t cueIndex, int clickRate,
                                                     const std::string& appVersion, const PictureProbe& probe);
// "{base}-markers.{ext}" for "fcpxml", "xmeml", "edl", "otio" or "csv"; an error naming the formats otherwise.
[[nodiscard]] InterchangeExport exportMarkerFile(const Cue& cue, const std::string& format);

} // namespace velvane
