/*
 * Turns a cue's hits into the text of a marker file. A format word is parsed into a
 * MarkerFileFormat, and writeMarkerFile builds one MarkerSequence from the cue and hands it to
 * that format's writer. Start, order, colours and length are thus settled once, before the formats
 * part ways, and the writers only spell them out.
 */
#include "formats/marker_writers.h"

#include <algorithm>

namespace velvane {

namespace {

// A streamer colour wins over importance: an important hit with a green streamer is "green". Only
// a hit without one falls to red or blue.
std::string colourOf(const HitPoint& hit) {
    if (hit.streamerColor) {
        switch (*hit.streamerColor) {
        case StreamerColor::White:
            return "white";
        case StreamerColor::Green:
            return "green";
        case StreamerColor::Yellow:
            return "yellow";
        case StreamerColor::Red:
            return "red";
        }
    }
    return hit.important ? "red" : "blue";
}

} // namespace

// The match is exact, capitals included, so "FCPXML" gives nullopt.
std::optional<MarkerFileFormat> parseMarkerWriteFormat(std::string_view text) {
    if (text == "fcpxml") return MarkerFileFormat::fcpxml;
    if (text == "xmeml") return MarkerFileFormat::xmeml;
    if (text == "edl") return MarkerFileFormat::resolveEdl;
    if (text == "csv") return MarkerFileFormat::resolveCsv;
    if (text == "otio") return MarkerFileFormat::otio;
    return std::nullopt;
}

// The word and the extension differ for xmeml, which is saved as "xml". With no default case,
// compilers can warn when a new format is left out of the switch.
const char* markerFileExtension(MarkerFileFormat format) {
    switch (format) {
    case MarkerFileFormat::fcpxml:
        return "fcpxml";
    case MarkerFileFormat::xmeml:
        return "xml";
    case MarkerFileFormat::resolveEdl:
        return "edl";
    case MarkerFileFormat::resolveCsv:
        return "csv";
    case MarkerFileFormat::otio:
        return "otio";
    }
    return "txt";
}

MarkerSequence markerSequence(const Cue& cue) {
    MarkerSequence seq;
    seq.startFrame = cueStartFrames(cue);
    // The start has to be final before any frame is taken from it, hence two passes. With the cue
    // at 90000 and the earliest hit at 89900, the start is 89900 and no marker's frame is
    // negative.
    for (const HitPoint& h : cue.hits) seq.startFrame = std::min(seq.startFrame, tcToFrames(h.tc, cue.rate));
    std::int64_t last = 0;
    for (const HitPoint& h : cue.hits) {
        const std::int64_t frame = tcToFrames(h.tc, cue.rate) - seq.startFrame;
        last = std::max(last, frame);
        seq.markers.push_back({frame, h.tc, h.label, colourOf(h)});
    }
    // Stable, so hits on the same frame keep the cue's order.
    std::stable_sort(seq.markers.begin(), seq.markers.end(),
                     [](const WrittenMarker& a, const WrittenMarker& b) { return a.frame < b.frame; });
    // The 1 counts the last marker's own frame: last at 250 with 25 frames a second gives 276. A
    // cue without hits still gets 26.
    seq.durationFrames = last + 1 + rateInfo(cue.rate).nominal;
    return seq;
}

std::string writeMarkerFile(const Cue& cue, MarkerFileFormat format) {
    const MarkerSequence seq = markerSequence(cue);
    switch (format) {
    case MarkerFileFormat::fcpxml:
        return writeFcpxmlMarkers(cue, seq);
    case MarkerFileFormat::xmeml:
        return writeXmemlMarkers(cue, seq);
    case MarkerFileFormat::resolveEdl:
        return writeResolveEdlMarkers(cue, seq);
    case MarkerFileFormat::resolveCsv:
        return writeResolveCsvMarkers(cue, seq);
    case MarkerFileFormat::otio:
        return writeOtioMarkers(cue, seq);
    }
    return {};
}

} // namespace velvane
