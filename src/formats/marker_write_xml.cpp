// The XML marker files: FCPXML (1.9, read by Final Cut Pro 10.4.7 and later) and xmeml version 4.
#include "formats/marker_writers.h"

#include "timing-core/exact_rate.h"

#include <pugixml.hpp>

#include <sstream>

namespace velvane {

namespace {

// A frame count as FCPXML's rational seconds: frames x den / num, "s" after.
std::string rationalSeconds(std::int64_t frames, ExactRate rate) {
    // The fraction is exact and left unreduced: 30 frames at 30000/1001 give "30030/30000s".
    return std::to_string(frames * rate.den) + "/" + std::to_string(rate.num) + "s";
}

// The document already holds the declaration that declare added, so pugixml does not put a default
// one in front.
std::string text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Call this before adding the root element: append_child keeps the order of calls, and the
// declaration and doctype have to stand ahead of the root.
void declare(pugi::xml_document& doc, const char* doctype) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype).set_value(doctype);
}

// xmeml states a whole timebase and a flag in place of a fraction: 24000/1001 becomes timebase 24
// with ntsc TRUE. rateOf in the xmeml reader turns the pair back into 24 x 1000 / 1001.
void xmemlRate(pugi::xml_node parent, RateKey key) {
    pugi::xml_node rate = parent.append_child("rate");
    rate.append_child("timebase").text() = rateInfo(key).nominal;
    rate.append_child("ntsc").text() = exactRate(key).den == 1001 ? "TRUE" : "FALSE";
}

} // namespace

// Times here are absolute: the sequence, the gap and the markers all count from timecode zero, so
// the sequence's start goes into each of them.
std::string writeFcpxmlMarkers(const Cue& cue, const MarkerSequence& seq) {
    const ExactRate rate = exactRate(cue.rate);
    const std::string duration = rationalSeconds(seq.durationFrames, rate);
    const std::string start = rationalSeconds(seq.startFrame, rate);
    pugi::xml_document doc;
    declare(doc, "fcpxml");
    pugi::xml_node root = doc.append_child("fcpxml");
    root.append_attribute("version") = "1.9";
    // append_child returns the new child, so the format lands inside resources. Its id "r1" is
    // what the sequence's format attribute refers to, and the two must stay equal.
    pugi::xml_node format = root.append_child("resources").append_child("format");
    format.append_attribute("id") = "r1";
    // pugixml copies the characters on assignment, so the temporary string may end with the
    // statement.
    format.append_attribute("frameDuration") = rationalSeconds(1, rate).c_str();
    format.append_attribute("width") = 1920;
    format.append_attribute("height") = 1080;
    // The handle points at the event element first and moves down to the project element once the
    // event has its name.
    pugi::xml_node project = root.append_child("library").append_child("event");
    project.append_attribute("name") = "Velvane";
    project = project.append_child("project");
    project.append_attribute("name") = cue.name.c_str();
    pugi::xml_node sequence = project.append_child("sequence");
    sequence.append_attribute("format") = "r1";
    sequence.append_attribute("duration") = duration.c_str();
    sequence.append_attribute("tcStart") = start.c_str();
    sequence.append_attribute("tcFormat") = rateInfo(cue.rate).drop ? "DF" : "NDF";
    // A gap as long as the sequence carries the markers: the editor lays the picture over it.
    pugi::xml_node gap = sequence.append_child("spine").append_child("gap");
    gap.append_attribute("name") = "Sync points";
    // The offset places the gap on the sequence's clock and the start sets the gap's own inner
    // clock. Giving both the same value makes the two clocks agree, so a marker's start inside the
    // gap reads as sequence time.
    gap.append_attribute("offset") = start.c_str();
    gap.append_attribute("start") = start.c_str();
    gap.append_attribute("duration") = duration.c_str();
    for (const WrittenMarker& m : seq.markers) {
        pugi::xml_node marker = gap.append_child("marker");
        // The marker's frame counts from the sequence's start, so the start is added back: start
        // 90000 and frame 250 at 25 fps give "90250/25s". Without it the marker would fall before
        // the gap begins.
        marker.append_attribute("start") = rationalSeconds(seq.startFrame + m.frame, rate).c_str();
        marker.append_attribute("duration") = rationalSeconds(1, rate).c_str();
        marker.append_attribute("value") = m.label.c_str();
        // Final Cut colours a to-do marker red: the important hits.
        if (m.colour == "red") marker.append_attribute("completed") = "0";
    }
    return text(doc);
}

// Unlike FCPXML, marker times stay relative to the sequence's start, and the timecode element
// alone carries that start. Adding it to the markers too would count it twice when
// readXmemlMarkers reads the file.
std::string writeXmemlMarkers(const Cue& cue, const MarkerSequence& seq) {
    pugi::xml_document doc;
    declare(doc, "xmeml");
    pugi::xml_node root = doc.append_child("xmeml");
    root.append_attribute("version") = "4";
    pugi::xml_node sequence = root.append_child("sequence");
    sequence.append_attribute("id") = "sequence-1";
    sequence.append_child("name").text() = cue.name.c_str();
    // The cast picks one fixed pugixml overload, whichever integer type std::int64_t is on the
    // platform.
    sequence.append_child("duration").text() = static_cast<long long>(seq.durationFrames);
    xmemlRate(sequence, cue.rate);
    pugi::xml_node timecode = sequence.append_child("timecode");
    xmemlRate(timecode, cue.rate);
    // The same start is written as a label and as a frame count, and both must agree: startFrames
    // in the reader takes the count and turns to the label only without one.
    timecode.append_child("string").text() =
        formatTC(framesToTC(static_cast<double>(seq.startFrame), cue.rate), cue.rate).c_str();
    timecode.append_child("frame").text() = static_cast<long long>(seq.startFrame);
    timecode.append_child("displayformat").text() = rateInfo(cue.rate).drop ? "DF" : "NDF";
    for (const WrittenMarker& m : seq.markers) {
        pugi::xml_node marker = sequence.append_child("marker");
        // Left empty, since the label goes under name.
        marker.append_child("comment");
        marker.append_child("name").text() = m.label.c_str();
        marker.append_child("in").text() = static_cast<long long>(m.frame);
        // An out of -1 says the marker is a point with no end of its own.
        marker.append_child("out").text() = -1;
    }
    return text(doc);
}

} // namespace velvane
