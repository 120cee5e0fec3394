/*
 * Converts what is typed into the tempo and meter fields into values in range, and words the lines
 * that describe meters, tempi, ramps and holds. The functions keep no state; only fieldBar needs
 * the store, for its bar numbering.
 */
#include "ui/panels/meter_tempo_rules.h"

#include "model/cue_store.h"
#include "timing-core/numbers.h"
#include "timing-core/rounding.h"
#include "ui/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velvane {

// The whole text between the outer blanks must be a number: " 120 " gives 120, while "120bpm" and
// "+120" give none. from_chars also accepts "inf" and "nan", which the last test turns away.
std::optional<double> fieldNumber(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    const char* b = text.data() + first;
    const char* e = text.data() + last + 1;
    double v = 0;
    const auto [end, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || end != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

int fieldBar(const CueStore& store, const std::string& text) {
    // Text that is not a number also reads as 1. Clamping comes before the conversion to int, and
    // the final max holds the result at 1 even if the pickup numbering leads below it.
    const double typed = fieldNumber(text).value_or(1);
    const int display = saturatingInt(roundHalfUp(std::clamp(typed, -1e6, 1e6)));
    return std::max(1, store.actualBar(display));
}

double typedTempo(double tempo) {
    // Rounding comes before the limits: 123.456 becomes 1234.56, then 1235, then 123.5, and 1000
    // ends at 400.
    return std::clamp(roundHalfUp(tempo * 10.0) / 10.0, MIN_TYPED_TEMPO, MAX_TYPED_TEMPO);
}

// The lower limit is applied after rounding, so 0.2 becomes 0 and then 1.
int typedMeterValue(double value) { return std::max(1, saturatingInt(roundHalfUp(std::min(value, 1e6)))); }

RampLine rampLine(const std::string& glyph, const std::string& fromBar, const std::string& toBar, double start,
                  double end) {
    // Both tempi are rounded before they are compared, so the wording agrees with the numbers:
    // 100.01 to 100.04 is "no change".
    const double a = typedTempo(start);
    const double b = typedTempo(end);
    RampLine out;
    out.direction = b > a ? "up" : b < a ? "down" : "flat";
    const char* words = b > a ? "speeding up" : b < a ? "slowing down" : "no change";
    out.text =
        std::string(words) + ": " + glyph + "=" + fmtBpm(a) + "→" + fmtBpm(b) + " over bars " + fromBar + "–" + toBar;
    return out;
}

std::string meterChangeText(int displayBar, const TimeSignature& sig) {
    return "bar " + std::to_string(displayBar) + " · " + formatJsNumber(sig.numerator) + "/" +
           formatJsNumber(sig.denominator);
}

std::string holdText(int displayBar, const Hold& hold) {
    const bool caesura = hold.kind == HoldKind::Caesura;
    return std::string(caesura ? "// " : "𝄐 ") + "bar " + std::to_string(displayBar) + ", beat " +
           formatJsNumber(hold.beat) + " · " + (caesura ? "break " : "hold ") + formatJsNumber(hold.seconds) + "s";
}

std::string rampCandidateText(int fromDisplay, int toDisplay, const std::string& glyph, const RampCandidate& run) {
    return "bars " + std::to_string(fromDisplay) + "–" + std::to_string(toDisplay) + " step " + glyph + "=" +
           fmtBpm(run.from) + "→" + fmtBpm(run.to) + " in " + std::to_string(run.steps) + " moves. Written " +
           (run.to < run.from ? "rit." : "accel.") + "?";
}

TempoChangeText tempoChangeText(int displayBar, const std::string& glyph, const TempoEvent& event,
                                const std::optional<double>& endTempo) {
    TempoChangeText out;
    out.head = "bar " + std::to_string(displayBar) + " · " + glyph + "=" + fmtBpm(event.tempo);
    // A ramp with no tempo to run to is worded like a plain change.
    if (event.ramp && endTempo) {
        out.head += " → " + fmtBpm(*endTempo);
        if (*endTempo != event.tempo) out.word = *endTempo > event.tempo ? "accel." : "rit.";
    }
    return out;
}

} // namespace velvane
