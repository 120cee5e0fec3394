/*
 * Works out which marker-file format a text is in, hands it to that format's reader and adds a
 * warning when the file's frame rate differs from the cue's. The rate helpers serve the same path:
 * relabelTimecode moves a timecode to another rate while keeping its moment in the picture, which
 * the EDL and CSV readers need for their labels, and rateDiffersText words the warning with
 * fpsText.
 */
#include "formats/marker_files.h"

#include "formats/marker_fcpxml.h"
#include "formats/marker_otio.h"
#include "formats/marker_resolve.h"
#include "formats/marker_resolve_csv.h"
#include "formats/marker_xmeml.h"

#include <cmath>

namespace velvane {

std::optional<MarkerFileRead> readMarkerFile(std::string_view text, RateKey rate) {
    return readMarkerFile(text, MarkerRates{rate, std::nullopt});
}

// The first format that recognises the text decides, and its result stands even when it carries an
// error. The EDL test accepts " |M:" on any line near the start of the text, so it has to come
// after the XML and JSON tests: a marker name holding those characters would otherwise claim the
// file.
std::optional<MarkerFileRead> readMarkerFile(std::string_view text, MarkerRates rates) {
    std::optional<MarkerFileRead> read;
    if (looksLikeFcpxml(text))
        read = readFcpxmlMarkers(text, rates.cue);
    else if (looksLikeXmeml(text))
        read = readXmemlMarkers(text, rates.cue);
    else if (looksLikeOtio(text))
        read = readOtioMarkers(text, rates.cue);
    else if (looksLikeResolveMarkerEdl(text))
        read = readResolveMarkerEdl(text, rates);
    else if (looksLikeResolveMarkerCsv(text))
        read = readResolveMarkerCsv(text, rates);
    if (read && read->fileRate && !read->hits.empty())
        if (auto differs = rateDiffersText(*read->fileRate, rates.cue)) read->warnings.push_back(std::move(*differs));
    return read;
}

Timecode relabelTimecode(const Timecode& tc, RateKey from, RateKey to) {
    if (from == to) return tc;
    const ExactRate a = exactRate(from);
    const ExactRate b = exactRate(to);
    // One hour at 25 fps is 90000 frames; at 24000/1001 that is 90000 * 24000 / 25025 = 86313.69,
    // rounded to 86314, which reads 00:59:56:10.
    const long double frames = static_cast<long double>(tcToFrames(tc, from)) * b.num * a.den / (b.den * a.num);
    return framesToTC(static_cast<double>(std::floor(frames + 0.5L)), to);
}

std::string fpsText(ExactRate rate) {
    if (rate.den <= 0) return "?";
    if (rate.num % rate.den == 0) return std::to_string(rate.num / rate.den);
    // Three decimals tell every real rate apart (23.976, 29.97, 59.94); trailing zeros are dropped.
    std::string text = std::to_string(std::llround(static_cast<double>(rate.num) * 1000 / rate.den));
    while (text.size() < 4) text.insert(text.begin(), '0');
    // 30000/1001 arrives here as 29970, becomes 29.970 and ends as 29.97.
    text.insert(text.end() - 3, '.');
    while (text.back() == '0') text.pop_back();
    return text;
}

std::optional<std::string> rateDiffersText(ExactRate file, RateKey cue) {
    const ExactRate own = exactRate(cue);
    // Equal as fractions: 24000/1001 and 48000/2002 are one rate.
    if (static_cast<long double>(file.num) * own.den == static_cast<long double>(own.num) * file.den)
        return std::nullopt;
    return "The markers were made at " + fpsText(file) + " fps and the cue runs at " + fpsText(own) +
           " fps: each keeps its place in the picture, so its timecode here differs from the file's";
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
