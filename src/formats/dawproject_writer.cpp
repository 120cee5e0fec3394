/*
 * Builds two XML documents from a cue and packs them, with the click's audio when there is one,
 * into a zip held in memory. A single id counter runs through the project document: the tempo,
 * meter and tracks take their ids first, because the lanes and automation written after them refer
 * back to those ids. Places on the arrangement are quarter notes, while the media inside a clip
 * stays in seconds. A failure while zipping comes back as an error string with no bytes.
 */
#include "formats/dawproject_writer.h"

#include "formats/marker_files.h"
#include "timing-core/export_daw_timeline.h"

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <memory>
#include <sstream>

namespace velvane {

namespace {

constexpr const char* FORMAT_VERSION = "1.0";

// The shortest text that reads back as the same double.
std::string number(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always hold it. to_chars
    // writes a point as decimal sign whatever the locale, which the XML needs.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// Ids are the document's own: "id0", "id1", ... in the order elements ask for one.
class Ids {
  public:
    // Ids are unique only within one counter, so a document must pass the same Ids by reference to
    // everything it writes.
    std::string next() { return "id" + std::to_string(n_++); }

  private:
    int n_ = 0;
};

void setNumber(pugi::xml_node node, const char* name, double value) {
    node.append_attribute(name).set_value(number(value).c_str());
}

std::string documentText(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Must run before the root element is appended, since the declaration has to come first. With a
// declaration node present, pugixml's save does not write its own default one.
pugi::xml_node declared(pugi::xml_document& doc) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    return decl;
}

// Writes a track with its channel and volume, taking three ids, and hands the track's own id back
// through trackId so that mediaClip can tie a lane to it.
pugi::xml_node track(pugi::xml_node structure, Ids& ids, const char* name, const char* contentType, int channels,
                     std::string& trackId) {
    pugi::xml_node t = structure.append_child("Track");
    trackId = ids.next();
    t.append_attribute("id") = trackId.c_str();
    t.append_attribute("name") = name;
    t.append_attribute("contentType") = contentType;
    t.append_attribute("loaded") = true;
    pugi::xml_node channel = t.append_child("Channel");
    channel.append_attribute("id") = ids.next().c_str();
    channel.append_attribute("role") = "regular";
    channel.append_attribute("audioChannels") = channels;
    pugi::xml_node volume = channel.append_child("Volume");
    volume.append_attribute("id") = ids.next().c_str();
    volume.append_attribute("name") = "Volume";
    volume.append_attribute("unit") = "linear";
    volume.append_attribute("value") = "1";
    return t;
}

// A clip whose content is a media file running in seconds from fileStartSec (seconds from bar 1 of the
// file's first sample), placed on the arrangement in beats. What lies before bar 1 is trimmed off: the
// arrangement starts at bar 1.
void mediaClip(pugi::xml_node lanes, Ids& ids, const Cue& cue, const std::string& trackId, const char* clipName,
               const char* mediaElement, const std::string& path, bool external, double fileStartSec,
               double durationSec, int channels, int sampleRate) {
    // A click of 10 s with a 2 s count-off has fileStartSec -2: the clip starts at 0 and ends at
    // 8, playStart is 2 and playStop 10, so the count-off is skipped. A file starting at 5 is
    // placed at 5 with playStart 0.
    const double clipStartSec = std::max(0.0, fileStartSec);
    const double endSec = fileStartSec + durationSec;
    // Nothing is left to place when the file ends at or before bar 1, or has no length. Written as
    // a negated comparison, the test also stops a NaN time. The track then stays in the structure
    // without a lane.
    if (!(endSec > clipStartSec)) return;
    const double startQuarters = dawQuartersAtSeconds(cue, clipStartSec);
    pugi::xml_node lane = lanes.append_child("Lanes");
    lane.append_attribute("id") = ids.next().c_str();
    lane.append_attribute("track") = trackId.c_str();
    pugi::xml_node clips = lane.append_child("Clips");
    clips.append_attribute("id") = ids.next().c_str();
    pugi::xml_node clip = clips.append_child("Clip");
    clip.append_attribute("name") = clipName;
    setNumber(clip, "time", startQuarters);
    // The tempo may change under the clip, so its length in beats is the difference between two
    // converted positions; converting durationSec alone would measure from bar 1 instead.
    setNumber(clip, "duration", dawQuartersAtSeconds(cue, endSec) - startQuarters);
    clip.append_attribute("contentTimeUnit") = "seconds";
    setNumber(clip, "playStart", clipStartSec - fileStartSec);
    setNumber(clip, "playStop", durationSec);
    pugi::xml_node media = clip.append_child(mediaElement);
    media.append_attribute("id") = ids.next().c_str();
    media.append_attribute("timeUnit") = "seconds";
    setNumber(media, "duration", durationSec);
    media.append_attribute("channels") = channels;
    media.append_attribute("sampleRate") = sampleRate;
    pugi::xml_node file = media.append_child("File");
    file.append_attribute("path") = path.c_str();
    file.append_attribute("external") = external;
}

// Ids are given out in writing order: the tempo gets id0, the meter id1, and the first track, its
// channel and its volume id2 to id4. Moving a block renumbers the rest, which is harmless as long
// as references use the stored strings.
std::string projectXml(const DawProjectInput& input) {
    const Cue& cue = input.cue;
    const DawTimeline timeline = dawTimeline(cue);
    Ids ids;
    pugi::xml_document doc;
    declared(doc);
    pugi::xml_node project = doc.append_child("Project");
    project.append_attribute("version") = FORMAT_VERSION;
    pugi::xml_node app = project.append_child("Application");
    app.append_attribute("name") = "Velvane";
    app.append_attribute("version") = input.appVersion.c_str();

    // The transport holds the tempo and meter at bar 1, which a DAW that ignores automation still plays.
    pugi::xml_node transport = project.append_child("Transport");
    pugi::xml_node tempo = transport.append_child("Tempo");
    const std::string tempoId = ids.next();
    tempo.append_attribute("id") = tempoId.c_str();
    tempo.append_attribute("name") = "Tempo";
    tempo.append_attribute("unit") = "bpm";
    // front() relies on dawTimeline returning at least one tempo and one meter point; an empty
    // list would be undefined behaviour here.
    setNumber(tempo, "value", timeline.tempo.front().bpm);
    pugi::xml_node meter = transport.append_child("TimeSignature");
    const std::string meterId = ids.next();
    meter.append_attribute("id") = meterId.c_str();
    meter.append_attribute("numerator") = timeline.meters.front().numerator;
    meter.append_attribute("denominator") = timeline.meters.front().denominator;

    pugi::xml_node structure = project.append_child("Structure");
    std::string pictureTrack;
    std::string clickTrack;
    // Each track id is filled only when its input is given, and the lanes below test the same
    // optionals, so no lane is written with an empty track reference.
    if (input.picture) track(structure, ids, "Picture", "video", input.picture->channels, pictureTrack);
    if (input.click) track(structure, ids, "Click", "audio", input.click->channels, clickTrack);

    pugi::xml_node arrangement = project.append_child("Arrangement");
    arrangement.append_attribute("id") = ids.next().c_str();
    pugi::xml_node lanes = arrangement.append_child("Lanes");
    lanes.append_attribute("id") = ids.next().c_str();
    lanes.append_attribute("timeUnit") = "beats";
    if (input.picture) {
        const DawPicture& p = *input.picture;
        // The path is written as given and marked external, because the picture is not packed into
        // the archive.
        mediaClip(lanes, ids, cue, pictureTrack, "Picture", "Video", p.path, true, pictureStartSeconds(cue),
                  p.durationSec, p.channels, p.sampleRate);
    }
    if (input.click) {
        const DawClick& c = *input.click;
        // leadSec counts backwards from bar 1, hence the minus sign. The path must match the entry
        // name writeDawProject gives the audio, or the DAW will not find it.
        mediaClip(lanes, ids, cue, clickTrack, "Click", "Audio", "audio/" + c.fileName, false, -c.leadSec,
                  c.durationSec, c.channels, c.sampleRate);
    }

    pugi::xml_node markers = arrangement.append_child("Markers");
    markers.append_attribute("id") = ids.next().c_str();
    markers.append_attribute("timeUnit") = "beats";
    pugi::xml_node start = markers.append_child("Marker");
    start.append_attribute("name") = smpteStartMarkerName(cue).c_str();
    start.append_attribute("color") = "#ffffff";
    start.append_attribute("time") = "0";
    for (const DawMarker& m : timeline.markers) {
        pugi::xml_node marker = markers.append_child("Marker");
        marker.append_attribute("name") = m.name.c_str();
        marker.append_attribute("color") = m.colour.c_str();
        setNumber(marker, "time", m.quarters);
    }

    pugi::xml_node tempoLane = arrangement.append_child("TempoAutomation");
    tempoLane.append_attribute("id") = ids.next().c_str();
    tempoLane.append_attribute("timeUnit") = "beats";
    tempoLane.append_attribute("unit") = "bpm";
    // The target is the id of the transport's Tempo element, which makes these points automate
    // that parameter. The meter lane below does the same with meterId.
    tempoLane.append_child("Target").append_attribute("parameter") = tempoId.c_str();
    for (const DawTempoPoint& t : timeline.tempo) {
        pugi::xml_node point = tempoLane.append_child("RealPoint");
        setNumber(point, "time", t.quarters);
        setNumber(point, "value", t.bpm);
        point.append_attribute("interpolation") = t.hold ? "hold" : "linear";
    }

    pugi::xml_node meterLane = arrangement.append_child("TimeSignatureAutomation");
    meterLane.append_attribute("id") = ids.next().c_str();
    meterLane.append_attribute("timeUnit") = "beats";
    meterLane.append_child("Target").append_attribute("parameter") = meterId.c_str();
    for (const DawMeterPoint& m : timeline.meters) {
        pugi::xml_node point = meterLane.append_child("TimeSignaturePoint");
        setNumber(point, "time", m.quarters);
        point.append_attribute("numerator") = m.numerator;
        point.append_attribute("denominator") = m.denominator;
    }
    return documentText(doc);
}

std::string metadataXml(const DawProjectInput& input) {
    const Cue& cue = input.cue;
    pugi::xml_document doc;
    declared(doc);
    pugi::xml_node meta = doc.append_child("MetaData");
    // Number "1M2" and name "Chase" give "1M2 Chase"; without a number the name stands alone, with
    // no leading space.
    const std::string title = cue.cueNumber.empty() ? cue.name : cue.cueNumber + " " + cue.name;
    meta.append_child("Title").text() = title.c_str();
    if (!input.composer.empty()) meta.append_child("Composer").text() = input.composer.c_str();
    // substr(6) cuts the "SMPTE " prefix, leaving "Bar 1 at 01:00:00:00 (23.976 fps)". A change to
    // the marker's prefix must be matched here.
    meta.append_child("Comment").text() = ("Bar 1 at " + smpteStartMarkerName(cue).substr(6)).c_str();
    return documentText(doc);
}

// Discarding drops the archive without writing it, which is what every early return wants. After a
// successful close the pointer has to be released first, or the archive would be freed twice.
struct ZipDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
// Gives up one reference only; the source lives on while the archive holds another.
struct SourceDeleter {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

} // namespace

std::string smpteStartMarkerName(const Cue& cue) {
    const RateInfo& info = rateInfo(cue.rate);
    return "SMPTE " + formatTC(cue.startTC, cue.rate) + " (" + fpsText(exactRate(cue.rate)) + " fps" +
           (info.drop ? " drop-frame" : "") + ")";
}

DawProjectXml dawProjectXml(const DawProjectInput& input) { return {projectXml(input), metadataXml(input)}; }

DawProjectArchive writeDawProject(const DawProjectInput& input) {
    const DawProjectXml xml = dawProjectXml(input);
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceDeleter> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return {{}, "cannot make the archive: " + std::string(zip_error_strerror(&error))};
    zip_source_keep(buffer.get()); // the archive takes one reference; the buffer is read back after closing
    std::unique_ptr<zip_t, ZipDeleter> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(buffer.get());
        return {{}, "cannot make the archive: " + std::string(zip_error_strerror(&error))};
    }
    // The last argument of zip_source_buffer is 0, so libzip neither copies nor frees the data. It
    // reads it during zip_close, and the XML strings and the click's samples must stay alive and
    // unchanged until then.
    auto add = [&](const std::string& name, const void* data, std::size_t size) {
        zip_source_t* s = zip_source_buffer(archive.get(), data, size, 0);
        if (!s) return false;
        if (zip_file_add(archive.get(), name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it has
            // to be freed here.
            zip_source_free(s);
            return false;
        }
        return true;
    };
    bool ok = add("project.xml", xml.project.data(), xml.project.size()) &&
              add("metadata.xml", xml.metadata.data(), xml.metadata.size());
    if (ok && input.click) ok = add("audio/" + input.click->fileName, input.click->wav.data(), input.click->wav.size());
    if (!ok) return {{}, "cannot make the archive: " + std::string(zip_strerror(archive.get()))};
    // The entries are really written here, so this can fail even though every add succeeded. A
    // failed close leaves the archive open, and its deleter then discards it.
    if (zip_close(archive.get()) < 0)
        return {{}, "cannot make the archive: " + std::string(zip_strerror(archive.get()))};
    archive.release(); // closed: the archive freed itself

    DawProjectArchive out;
    zip_source_t* src = buffer.get();
    if (zip_source_open(src) < 0) return {{}, "cannot read the archive back"};
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    // The clamp keeps a negative size from turning into a huge one in the unsigned cast.
    out.bytes.resize(static_cast<std::size_t>(std::max<zip_int64_t>(0, size)));
    const zip_int64_t read = zip_source_read(src, out.bytes.data(), out.bytes.size());
    zip_source_close(src);
    // A short read counts as failure, so a truncated archive is never returned as bytes.
    if (read != size) return {{}, "cannot read the archive back"};
    return out;
}

} // namespace velvane
