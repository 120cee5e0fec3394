// The text marker files: DaVinci Resolve's marker EDL and marker CSV, and OpenTimelineIO's JSON.
#include "formats/marker_writers.h"

#include "timing-core/exact_rate.h"
#include "timing-core/export_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace velvane {

namespace {

// The EDL and CSV writers share this mapping. White goes out as Cream, and whatever the tests
// above the last line don't name, plain "blue" included, ends as Blue, so a new colour word needs
// its own line here.
std::string resolveColour(const std::string& colour) {
    if (colour == "red") return "Red";
    if (colour == "green") return "Green";
    if (colour == "yellow") return "Yellow";
    if (colour == "white") return "Cream";
    return "Blue";
}

// An EDL line ends where the label would break it.
std::string oneLine(std::string text) {
    // Each break character becomes one space, so a label with "\r\n" inside gets two spaces and
    // the text keeps its length.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// Goes through the frame count instead of raising the timecode's last field, so the carry is left
// to framesToTC: at 25 fps 00:00:01:24 is frame 49, and frame 50 is 00:00:02:00.
std::string nextFrameTC(const Timecode& tc, RateKey rate) {
    return formatTC(framesToTC(static_cast<double>(tcToFrames(tc, rate) + 1), rate), rate);
}

// The braces hold key and value pairs, which nlohmann turns into an object, and ordered_json keeps
// them in the order written, schema first. The value is a double, so a count of 48 is written as
// 48.0.
nlohmann::ordered_json rationalTime(double value, double rate) {
    return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}};
}

} // namespace

// Works from each marker's own timecode, not from its frame, because an EDL states absolute places
// and has no sequence start to add.
std::string writeResolveEdlMarkers(const Cue& cue, const MarkerSequence& seq) {
    std::string out = "TITLE: " + oneLine(cue.name) + "\n";
    out += rateInfo(cue.rate).drop ? "FCM: DROP FRAME\n\n" : "FCM: NON-DROP FRAME\n\n";
    int event = 0;
    for (const WrittenMarker& m : seq.markers) {
        char number[16];
        // Numbers start at 001 and simply grow wider past 999; the buffer has room for any int.
        std::snprintf(number, sizeof number, "%03d", ++event);
        const std::string in = formatTC(m.tc, cue.rate);
        const std::string outTc = nextFrameTC(m.tc, cue.rate);
        // Source and record carry the same pair of timecodes, an event one frame long.
        out += std::string(number) + "  001      V     C        " + in + " " + outTc + " " + in + " " + outTc + "  \n";
        out += " |C:ResolveColor" + resolveColour(m.colour) + " |M:" + oneLine(m.label) + " |D:1\n\n";
    }
    return out;
}

// The row must keep the header's nine columns in order; the two commas after the duration leave
// Notes empty. Only the label is free text, so it alone goes through csvField.
std::string writeResolveCsvMarkers(const Cue& cue, const MarkerSequence& seq) {
    std::string out = "#,Name,Source In,Source Out,Record In,Record Out,Duration,Notes,Color\n";
    const std::string oneFrame = formatTC(framesToTC(1, cue.rate), cue.rate);
    int row = 0;
    for (const WrittenMarker& m : seq.markers) {
        const std::string in = formatTC(m.tc, cue.rate);
        const std::string next = nextFrameTC(m.tc, cue.rate);
        out += std::to_string(++row) + "," + csvField(m.label) + "," + in + "," + next + "," + in + "," + next + "," +
               oneFrame + ",," + resolveColour(m.colour) + "\n";
    }
    return out;
}

// Markers sit on an otherwise empty video track and count from the sequence's start, while the
// timeline's global_start_time carries that start. With a start at frame 90000, a hit at frame
// 90250 is written as 250.
std::string writeOtioMarkers(const Cue& cue, const MarkerSequence& seq) {
    const ExactRate exact = exactRate(cue.rate);
    // Both halves are cast before dividing; as integers 24000 / 1001 would come out as 23.
    const double rate = static_cast<double>(exact.num) / static_cast<double>(exact.den);
    nlohmann::ordered_json markers = nlohmann::ordered_json::array();
    for (const WrittenMarker& m : seq.markers) {
        std::string colour = m.colour;
        // Shifts "red" to "RED" by plain arithmetic, which holds only for lower-case ASCII
        // letters. The colour words set by markerSequence are all of that kind.
        for (char& c : colour) c = static_cast<char>(c - 'a' + 'A');
        markers.push_back({{"OTIO_SCHEMA", "Marker.2"},
                           {"name", m.label},
                           {"color", colour},
                           {"metadata", nlohmann::ordered_json::object()},
                           {"marked_range",
                            {{"OTIO_SCHEMA", "TimeRange.1"},
                             {"start_time", rationalTime(static_cast<double>(m.frame), rate)},
                             {"duration", rationalTime(0, rate)}}}});
    }
    nlohmann::ordered_json track{{"OTIO_SCHEMA", "Track.1"},
                                 {"name", "V1"},
                                 {"kind", "Video"},
                                 {"metadata", nlohmann::ordered_json::object()},
                                 {"children", nlohmann::ordered_json::array()},
                                 {"markers", markers}};
    // The explicit array call makes the stack's children a list of one track; bare braces around a
    // single JSON value can be taken as a copy of it instead.
    nlohmann::ordered_json timeline{{"OTIO_SCHEMA", "Timeline.1"},
                                    {"name", cue.name},
                                    {"metadata", nlohmann::ordered_json::object()},
                                    {"global_start_time", rationalTime(static_cast<double>(seq.startFrame), rate)},
                                    {"tracks",
                                     {{"OTIO_SCHEMA", "Stack.1"},
                                      {"name", "tracks"},
                                      {"metadata", nlohmann::ordered_json::object()},
                                      {"children", nlohmann::ordered_json::array({track})}}}};
    // dump throws when a string is not valid UTF-8, so a bad cue name or label yields an exception
    // and no text.
    return timeline.dump(4) + "\n";
}

} // namespace velvane
