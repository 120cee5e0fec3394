#pragma once
// The DAW and editor interchange exports of velvane-cli: a DAWproject of the cue (tempo map, meters, sync
// points, picture and click) and the sync points as an editor's marker file.

#include "timing-core/export_package.h"

#include <string>
#include <vector>

namespace velvane::cli {

struct InterchangeExport {
    ExportFile file;
    std::string notice;
    std::vector<std::string> warnings;
    std::string error; // set when nothing can be written
};

// "{base}.dawproject". The click track (at clickRate) goes into the archive; the picture is referenced where
// the cue points to it, its length read from the file (or, when the file does not open, up to the cue's end,
// with a warning).
[[nodiscard]] InterchangeExport exportDawProjectFile(const ProjectContent& project, std::size_t cueIndex,
                                                     int clickRate);
// "{base}-markers.{ext}" for "fcpxml", "xmeml", "edl", "otio" or "csv"; an error naming the formats otherwise.
[[nodiscard]] InterchangeExport exportMarkerFile(const Cue& cue, const std::string& format);

} // namespace velvane::cli
