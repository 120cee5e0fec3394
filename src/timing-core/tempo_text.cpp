#include "timing-core/tempo_text.h"

#include "timing-core/numbers.h"

#include <cmath>

namespace velvane {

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
    return (denominator >= 8 && numerator > 3 && numerator % 3 == 0) ? 3 : 1;
}

FeltTempo feltTempo(double tempo, int numerator, int denominator, int beatUnit) {
    if (feltGroup(numerator, denominator) == 3 && beatUnit == denominator)
        return FeltTempo{tempo / 3, noteGlyph(denominator / 2) + "."};
    return FeltTempo{tempo, noteGlyph(beatUnit)};
}

std::string describeTempoMap(const Cue& cue) {
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    const std::string g = noteGlyph(cue.beatUnit);
    auto bpm = [](double t) { return formatRounded(t, 1); };
    auto bar = [](const TempoEvent& e) { return formatJsNumber(e.startBar); };
    if (events.size() == 1) return g + "=" + bpm(events[0].tempo);
    std::string out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TempoEvent& e = events[i];
        if (i > 0) out += ", ";
        if (i + 1 == events.size()) {
            out += g + "=" + bpm(e.tempo) + " (bar " + bar(e) + "+)";
            break;
        }
        const TempoEvent& next = events[i + 1];
        const std::string range = " (bars " + bar(e) + "–" + bar(next) + ")";
        if (e.ramp && std::abs(next.tempo - e.tempo) > 1e-9)
            out += std::string(next.tempo > e.tempo ? "accel. " : "rit. ") + g + "=" + bpm(e.tempo) + "→" +
                   bpm(next.tempo) + range;
        else
            out += g + "=" + bpm(e.tempo) + range;
    }
    return out;
}

} // namespace velvane
