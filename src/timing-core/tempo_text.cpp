/*
 * Turns tempos into marking text. A tempo is stored in the cue's beat unit, and feltTempo converts
 * it to the dotted pulse where the meter calls for one. describeTempoMap applies that to each
 * event in sorted order and joins the phrases with commas.
 */
#include "timing-core/tempo_text.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/numbers.h"

#include <cmath>

namespace velvane {

// The half and sixteenth notes are a notehead followed by combining stem and flag characters, so
// one glyph can span several code points.
std::string noteGlyph(int beatUnit) {
    switch (beatUnit) {
    case 1:
        return "\U0001D15D";
    case 2:
        return "\U0001D157\U0001D165";
    case 4:
        return "♩";
    case 8:
        return "♪";
    case 16:
        return "\U0001D158\U0001D165\U0001D16F";
    default:
        return "1/" + std::to_string(beatUnit);
    }
}

int feltGroup(int numerator, int denominator) {
    // The numerator > 3 test keeps 3/8 at 1, and the denominator test does the same for 6/4.
    return (denominator >= 8 && numerator > 3 && numerator % 3 == 0) ? 3 : 1;
}

FeltTempo feltTempoAtBar(const Cue& cue, double bar, double tempo) {
    const TimeSignature meter =
        timeSignatureAtBar(normalizeTimeSignatures(cue.timeSignatures), static_cast<int>(std::lround(bar)));
    return feltTempo(tempo, static_cast<int>(meter.numerator), static_cast<int>(meter.denominator), cue.beatUnit);
}

FeltTempo feltTempo(double tempo, int numerator, int denominator, int beatUnit) {
    // Dividing by 3 is right only when the tempo counts the meter's written beats; a cue counted
    // in quarters keeps its tempo in 6/8.
    if (feltGroup(numerator, denominator) == 3 && beatUnit == denominator)
        return FeltTempo{tempo / 3, noteGlyph(denominator / 2) + "."};
    return FeltTempo{tempo, noteGlyph(beatUnit)};
}

std::string describeTempoMap(const Cue& cue) {
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    // Each marking in the pulse its meter is felt in, at the bar the composer reads.
    const auto mark = [&](const TempoEvent& e) {
        const FeltTempo felt = feltTempoAtBar(cue, e.startBar, e.tempo);
        return felt.glyph + "=" + formatRounded(felt.bpm, 1);
    };
    const int firstBar = firstCountedBar(cue);
    // If firstCountedBar gives 3, an event at bar 5 is printed as bar 3.
    auto bar = [&](const TempoEvent& e) { return formatJsNumber(e.startBar - firstBar + 1); };
    if (events.size() == 1) return mark(events[0]);
    std::string out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TempoEvent& e = events[i];
        if (i > 0) out += ", ";
        // The last event has no successor to ramp towards, so it is printed as a steady tempo even
        // if its ramp flag is set.
        if (i + 1 == events.size()) {
            out += mark(e) + " (bar " + bar(e) + "+)";
            break;
        }
        const TempoEvent& next = events[i + 1];
        const std::string range = " (bars " + bar(e) + "–" + bar(next) + ")";
        if (e.ramp && std::abs(next.tempo - e.tempo) > 1e-9) {
            const FeltTempo from = feltTempoAtBar(cue, e.startBar, e.tempo);
            const FeltTempo to = feltTempoAtBar(cue, next.startBar, next.tempo);
            // The target's glyph is printed only when the pulse changes along the ramp, as from
            // 6/8 to 4/4 in a cue counted in eighths.
            out += std::string(next.tempo > e.tempo ? "accel. " : "rit. ") + mark(e) + "→" +
                   (to.glyph == from.glyph ? std::string() : to.glyph + "=") + formatRounded(to.bpm, 1) + range;
        } else {
            out += mark(e) + range;
        }
    }
    return out;
}

} // namespace velvane
