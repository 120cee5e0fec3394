#include "timing-core/export_musicxml.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/export_meters.h"
#include "timing-core/export_text.h"
#include "timing-core/numbers.h"
#include "timing-core/rounding.h"
#include "timing-core/score_playback.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velvane {

namespace {

struct Marker {
    int bar = 1;
    int beat = 1;
    std::string text;
};

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::string words(const std::string& text) {
    return "<direction placement=\"above\"><direction-type><words>" + text + "</words></direction-type></direction>";
}

} // namespace

std::string exportMusicXml(const Cue& cue, const std::optional<CueReport>& given) {
    const CueReport report = given ? *given : reportCue(cue);
    const std::vector<TimeSignature> sigs = normalizeTimeSignatures(cue.timeSignatures);
    // A time signature is printed only where the meter changes: a restated 4/4 (an applied stretch keeps
    // one) would read as a change the composer must make.
    const std::vector<TimeSignature> changes = meterChanges(cue.timeSignatures);
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    const double unit = cue.beatUnit;

    int lastBar =
        std::max({report.grid.maxBar, saturatingInt(events.back().startBar), saturatingInt(sigs.back().startBar), 8});
    std::vector<Marker> markers;
    for (const HitReport& r : report.reports) {
        lastBar = std::max(lastBar, r.nearestDownbeat.bar);
        // An empty or blank label would make an invisible rehearsal mark.
        std::string text = trimmed(r.label);
        markers.push_back({r.target.bar, std::max(1, r.target.beat), text.empty() ? "sync point" : text});
    }
    const int measures = lastBar + 2;

    std::map<int, std::size_t> tempoAtBar; // the later event wins a bar
    for (std::size_t i = 0; i < events.size(); ++i) tempoAtBar[saturatingInt(events[i].startBar)] = i;
    const auto quarterTempo = [&](double tempo) { return formatRounded(tempo * 4 / unit, 2); };
    std::map<int, double> printed;
    for (const auto& [bar, i] : tempoAtBar) printed[bar] = roundHalfUp(events[i].tempo * 4 / unit * 100) / 100;
    const std::vector<BarPlayback> playback = skeletonPlayback(cue, printed, measures);
    // Four decimals pin a playback tempo to well under a microsecond per quarter note.
    const auto playedTempo = [](double quarterTempo) { return formatRounded(quarterTempo, 4); };

    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                    "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
                    "<score-partwise version=\"4.0\">\n";
    x += "  <work><work-title>" + escapeMarkup(cue.name) + "</work-title></work>\n";
    x += "  <identification><encoding><software>Velvane</software></encoding></identification>\n";
    // The score-instrument is not required by the format, but MuseScore reports a part without one as an
    // import error; naming it keeps the composer's first open of the template clean.
    x += "  <part-list><score-part id=\"P1\"><part-name>Timing</part-name><score-instrument id=\"P1-I1\">"
         "<instrument-name>Timing</instrument-name></score-instrument></score-part></part-list>\n";
    x += "  <part id=\"P1\">\n";
    // A pickup goes out as the score had it: a short bar numbered 0 under the meter written over it, so the
    // meter the music continues in is not printed again at the first full bar.
    const std::optional<TimeSignature> pickup = pickupWrittenMeter(cue.timeSignatures);
    TimeSignature shown = pickup ? *pickup : changes.front();
    for (int bar = 1; bar <= measures; ++bar) {
        x += "    <measure number=\"" + std::to_string(pickup ? bar - 1 : bar) + "\"" +
             (pickup && bar == 1 ? " implicit=\"yes\"" : "") + ">\n";
        auto sig =
            std::find_if(changes.begin(), changes.end(), [&](const TimeSignature& s) { return s.startBar == bar; });
        if (bar > 1 && sig != changes.end() && sig->numerator == shown.numerator &&
            sig->denominator == shown.denominator)
            sig = changes.end();
        if (bar == 1 || sig != changes.end()) {
            const TimeSignature t = bar == 1 ? shown : *sig;
            shown = t;
            x += "      <attributes>\n";
            if (bar == 1) x += "        <divisions>480</divisions>\n        <key><fifths>0</fifths></key>\n";
            x += "        <time><beats>" + formatJsNumber(t.numerator) + "</beats><beat-type>" +
                 formatJsNumber(t.denominator) + "</beat-type></time>\n";
            if (bar == 1) x += "        <clef><sign>G</sign><line>2</line></clef>\n";
            x += "      </attributes>\n";
        }
        if (auto it = tempoAtBar.find(bar); it != tempoAtBar.end()) {
            const std::size_t i = it->second;
            const TempoEvent& e = events[i];
            if (e.ramp && i + 1 < events.size() && events[i + 1].tempo != e.tempo)
                x += "      " + words(events[i + 1].tempo > e.tempo ? "accel." : "rit.") + "\n";
            const std::string q = quarterTempo(e.tempo);
            const std::optional<double> played = playback[std::size_t(bar)].markQuarterTempo;
            x += "      <direction "
                 "placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                 "<per-minute>" +
                 q + "</per-minute></metronome></direction-type><sound tempo=\"" + (played ? playedTempo(*played) : q) +
                 "\"/></direction>\n";
        }
        for (const Marker& m : markers) {
            if (m.bar != bar) continue;
            const double offset = roundHalfUp((m.beat - 1) * 4 / unit * 480);
            x += "      <direction placement=\"above\"><direction-type><rehearsal>" + escapeMarkup(m.text) +
                 "</rehearsal></direction-type>" +
                 (offset > 0 ? "<offset>" + formatJsNumber(offset) + "</offset>" : std::string()) + "</direction>\n";
        }
        // Unprinted playback tempos at their beats: the cursor moves forward to each and back to the bar's
        // start for the rest, since MusicXML's offset element moves only what is printed. Their words are
        // one zero-width space: MuseScore 3.2 prints a tempo it imports without words as "♩ = 76.5709", and
        // keeps these as blank tempo texts instead.
        std::int64_t at = 0;
        for (const PlaybackTempo& p : playback[std::size_t(bar)].tempos) {
            if (p.offsetDivisions > at)
                x += "      <forward><duration>" + std::to_string(p.offsetDivisions - at) + "</duration></forward>\n";
            at = std::max(at, p.offsetDivisions);
            x += "      <direction><direction-type><words>&#8203;</words></direction-type><sound tempo=\"" +
                 playedTempo(p.quarterTempo) + "\"/></direction>\n";
        }
        if (at > 0) x += "      <backup><duration>" + std::to_string(at) + "</duration></backup>\n";
        const TimeSignature t = timeSignatureAtBar(sigs, bar);
        const double duration = roundHalfUp(t.numerator * 4 / t.denominator * 480);
        x += "      <note><rest measure=\"yes\"/><duration>" + formatJsNumber(duration) + "</duration><voice>1</voice>";
        const auto hold =
            std::find_if(cue.holds.begin(), cue.holds.end(), [&](const Hold& h) { return roundHalfUp(h.bar) == bar; });
        if (hold != cue.holds.end())
            x += hold->kind == HoldKind::Caesura ? "<notations><articulations><caesura/></articulations></notations>"
                                                 : "<notations><fermata type=\"upright\"/></notations>";
        x += "</note>\n";
        x += "    </measure>\n";
    }
    x += "  </part>\n</score-partwise>\n";
    return x;
}

} // namespace velvane
