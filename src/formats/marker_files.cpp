#include "formats/marker_files.h"

#include "formats/marker_fcpxml.h"
#include "formats/marker_otio.h"
#include "formats/marker_resolve.h"
#include "formats/marker_resolve_csv.h"
#include "formats/marker_xmeml.h"

namespace velvane {

std::optional<MarkerFileRead> readMarkerFile(std::string_view text, RateKey rate) {
    if (looksLikeFcpxml(text)) return readFcpxmlMarkers(text, rate);
    if (looksLikeXmeml(text)) return readXmemlMarkers(text, rate);
    if (looksLikeOtio(text)) return readOtioMarkers(text, rate);
    if (looksLikeResolveMarkerEdl(text)) return readResolveMarkerEdl(text, rate);
    if (looksLikeResolveMarkerCsv(text)) return readResolveMarkerCsv(text, rate);
    return std::nullopt;
}

std::string noMarkersText(std::string_view fileName) { return "No markers found in " + std::string(fileName); }

const char* markerFileFormatName(MarkerFileFormat format) {
    switch (format) {
    case MarkerFileFormat::fcpxml:
        return "FCPXML";
    case MarkerFileFormat::xmeml:
        return "Premiere Pro / Final Cut Pro 7 XML";
    case MarkerFileFormat::resolveEdl:
        return "DaVinci Resolve marker EDL";
    case MarkerFileFormat::resolveCsv:
        return "DaVinci Resolve marker CSV";
    case MarkerFileFormat::otio:
        return "OpenTimelineIO";
    }
    return "marker file";
}

} // namespace velvane
