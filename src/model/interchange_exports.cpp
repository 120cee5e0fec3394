/*
 * Builds export files in memory and returns them with a notice, warnings and an error text;
 * nothing here writes to disk. The DAWproject path reports on the cue once, uses that report for
 * both the picture clip and the rendered click, then hands everything to the archive writer. The
 * marker path only parses the format name and writes the cue's sync points as text. A failure
 * comes back in the error field, with file and notice left empty.
 */
#include "model/interchange_exports.h"

#include "audio/click_policy.h"
#include "audio/click_track.h"
#include "formats/dawproject_writer.h"
#include "formats/marker_writers.h"
#include "timing-core/export_daw_timeline.h"

#include <algorithm>

namespace velvane {

namespace {

// The seconds of a PCM WAV's data chunk; 0 when the bytes are not one.
double wavSeconds(const std::vector<std::uint8_t>& wav, int sampleRate, int channels) {
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(wav[at]) | static_cast<std::uint32_t>(wav[at + 1]) << 8 |
               static_cast<std::uint32_t>(wav[at + 2]) << 16 | static_cast<std::uint32_t>(wav[at + 3]) << 24;
    };
    // Chunks start after the 12-byte RIFF header. Each has a 4-byte name, a little-endian 4-byte
    // size and its body, plus a pad byte when the size is odd: a 16-byte chunk at 12 puts the next
    // at 36. The loop bound keeps the 8 header bytes inside the buffer.
    for (std::size_t at = 12; at + 8 <= wav.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        // The length comes from the chunk's size field at 2 bytes a sample: 88200 bytes of mono at
        // 44100 Hz is 1 second.
        if (std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                       "data"))
            return static_cast<double>(u32(at + 4)) / (2.0 * channels * sampleRate);
    }
    return 0;
}

DawClick clickFor(const Cue& cue, const CueReport& report, int rate) {
    DawClick click;
    click.fileName = cueBase(cue) + "-click.wav";
    click.wav = renderCueClickWav(cue, report, rate);
    click.sampleRate = rate;
    click.channels = 1;
    click.durationSec = wavSeconds(click.wav, rate, 1);
    const std::vector<ClickEvent> countOff = countOffClicks(report);
    // The first count-off click's time is negated to give the lead: a click at -2 s means the
    // audio starts 2 s ahead of the cue's zero.
    click.leadSec = countOff.empty() ? 0 : -countOff.front().time;
    return click;
}

std::optional<DawPicture> pictureFor(const Cue& cue, const CueReport& report, const PictureProbe& probe,
                                     std::vector<std::string>& warnings) {
    if (!cue.videoPath || cue.videoPath->empty()) return std::nullopt;
    // An empty std::function throws when called, so a caller without a probe goes straight to the
    // fallback below.
    if (probe)
        if (std::optional<DawPicture> probed = probe(*cue.videoPath)) {
            // The probe's path is overwritten with the cue's own, since a picture built by
            // dawPictureOf carries none.
            probed->path = *cue.videoPath;
            return probed;
        }
    DawPicture picture;
    picture.path = *cue.videoPath;
    // A 60 s cue whose picture starts at 10 s gets a 50 s clip. The floor of 1 keeps the length
    // positive when the picture starts at or after the cue's end.
    picture.durationSec = std::max(1.0, cueDurationSec(cue, report) - pictureStartSeconds(cue));
    warnings.push_back("The picture " + *cue.videoPath +
                       " did not open: its clip is placed by the cue and runs to the cue's end");
    return picture;
}

} // namespace

DawPicture dawPictureOf(double durationSec, std::optional<int> sampleRate, int channels) {
    DawPicture picture;
    picture.durationSec = durationSec;
    // Without a positive rate the channel count is ignored too, and both keep DawPicture's
    // defaults.
    if (sampleRate && *sampleRate > 0) {
        picture.sampleRate = *sampleRate;
        picture.channels = std::max(1, channels);
    }
    return picture;
}

InterchangeExport exportDawProjectFile(const ProjectContent& project, std::size_t cueIndex, int clickRate,
                                       const std::string& appVersion, const PictureProbe& probe) {
    InterchangeExport out;
    // at() throws std::out_of_range for an index past the last cue; that case does not come back
    // through the error field.
    const Cue& cue = project.cues.at(cueIndex);
    const CueReport report = reportCue(cue);
    DawProjectInput input{cue, project.meta.composer, appVersion, std::nullopt, std::nullopt};
    input.picture = pictureFor(cue, report, probe, out.warnings);
    input.click = clickFor(cue, report, clickRate);
    DawProjectArchive archive = writeDawProject(input);
    // Warnings gathered by pictureFor stay in the result even when the archive fails.
    if (!archive.error.empty()) {
        out.error = archive.error;
        return out;
    }
    out.file = {cueBase(cue) + ".dawproject", std::move(archive.bytes)};
    // The notice names the picture also when it did not open, because the fallback clip fills
    // input.picture as well.
    out.notice = "Exported DAWproject: tempo map, meters, " + std::to_string(cue.hits.size()) +
                 (cue.hits.size() == 1 ? " sync point" : " sync points") + (input.picture ? ", picture" : "") +
                 " and click; bar 1 at " + smpteStartMarkerName(cue);
    return out;
}

InterchangeExport exportMarkerFile(const Cue& cue, const std::string& format) {
    InterchangeExport out;
    const std::optional<MarkerFileFormat> parsed = parseMarkerWriteFormat(format);
    if (!parsed) {
        out.error = "unknown marker format \"" + format + "\": fcpxml, xmeml, edl, otio or csv";
        return out;
    }
    const std::string text = writeMarkerFile(cue, *parsed);
    out.file = {cueBase(cue) + "-markers." + markerFileExtension(*parsed), {text.begin(), text.end()}};
    out.notice = "Exported " + std::to_string(cue.hits.size()) + (cue.hits.size() == 1 ? " marker" : " markers") +
                 " (" + markerFileFormatName(*parsed) + ")";
    return out;
}

} // namespace velvane
