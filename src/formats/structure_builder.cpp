/*
 * Collects meters, tempos, fermatas and rehearsal marks into out_ bar by bar; finish then adds
 * missing openings and warnings and moves the result out. Calls have to come in rising bar order,
 * because the repeat checks for meters, tempos and warned bars look no further back than the
 * latest value. Within a bar the meter goes first: tempos are converted with beatUnit_ as it
 * stands at the call, and an overfull bar is described against the running meter.
 */
#include "formats/structure_builder.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velvane {

namespace {
// Absorbs the rounding of the beat-unit conversion, so a restated tempo adds no event.
constexpr double TEMPO_EPSILON = 1e-6;
}

void StructureBuilder::meterWritten(int bar, int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) return;
    meterSeen_ = true;
    // A later meter with another denominator leaves the unit alone, so the tempos recorded from
    // here on share one unit.
    if (!beatUnitSet_) {
        beatUnit_ = denominator;
        beatUnitSet_ = true;
    }
    const TimeSignature sig{double(bar), double(numerator), double(denominator)};
    // After an override the latest entry in the list is the irregular bar, so the running meter is
    // pushed even when unchanged: 4/4, a 2/4 override at bar 5, then a written 4/4 at bar 6 gives
    // an entry at 6.
    if (!meter_ || meter_->numerator != sig.numerator || meter_->denominator != sig.denominator || restore_)
        out_.timeSignatures.push_back(sig);
    meter_ = sig;
    restore_ = false;
}

void StructureBuilder::noMeterWritten(int bar) {
    if (!restore_) return;
    restore_ = false;
    const TimeSignature m = currentMeter();
    out_.timeSignatures.push_back(TimeSignature{double(bar), m.numerator, m.denominator});
}

void StructureBuilder::barOverride(int bar, int numerator, int denominator) {
    // A short first bar before any written meter is short against the assumed 4/4, which must stand before
    // it (a later one gets it from the defaults).
    if (!meter_ && out_.timeSignatures.empty() && bar <= 1)
        out_.timeSignatures.push_back(
            TimeSignature{double(bar), DEFAULT_TIME_SIGNATURE.numerator, DEFAULT_TIME_SIGNATURE.denominator});
    // meter_ stays untouched, so currentMeter still answers the running meter that restore_ asks
    // for at the next bar.
    out_.timeSignatures.push_back(TimeSignature{double(bar), double(numerator), double(denominator)});
    restore_ = true;
}

void StructureBuilder::overfullBar(int bar, const Meter& held) {
    // Kept apart until finish, which puts these texts after the other warnings.
    overfullBars_.push_back(overfullBarText(bar, held, currentMeter()));
    barOverride(bar, held.numerator, held.denominator);
}

void StructureBuilder::quarterTempo(int bar, double quartersPerMinute) {
    if (!std::isfinite(quartersPerMinute) || quartersPerMinute <= 0) return;
    // With a beat unit of 8, 96 quarters per minute is stored as 96 * 8 / 4 = 192.
    const double t = quartersPerMinute * beatUnit_ / 4.0;
    // A huge finite input can still overflow in the multiplication.
    if (!std::isfinite(t)) return;
    if (lastTempo_ && std::abs(t - *lastTempo_) <= TEMPO_EPSILON) return;
    TempoEvent e;
    e.startBar = bar;
    e.tempo = t;
    out_.tempoEvents.push_back(e);
    lastTempo_ = t;
}

void StructureBuilder::rampLastTempo() {
    if (!out_.tempoEvents.empty()) out_.tempoEvents.back().ramp = true;
}

void StructureBuilder::averagedTempo(int bar) {
    if (averagedBars_.empty() || averagedBars_.back() != bar) averagedBars_.push_back(bar);
}

void StructureBuilder::fermata(int bar) {
    if (std::find(out_.fermataBars.begin(), out_.fermataBars.end(), bar) == out_.fermataBars.end())
        out_.fermataBars.push_back(bar);
}

void StructureBuilder::mark(int bar, std::string text) {
    // The count covers one bar at a time; going back to an earlier bar would start it afresh.
    if (bar != marksBar_) {
        marksBar_ = bar;
        marksInBar_ = 0;
    }
    if (marksInBar_ >= MAX_MARKS_PER_BAR) {
        if (crowdedBars_.empty() || crowdedBars_.back() != bar) crowdedBars_.push_back(bar);
        return;
    }
    ++marksInBar_;
    out_.marks.push_back(ScoreMark{bar, std::move(text)});
}

namespace {
std::string barList(const std::vector<int>& bars) {
    std::string text;
    for (std::size_t i = 0; i < bars.size(); ++i) text += (i ? ", " : "") + std::to_string(bars[i]);
    return text;
}
} // namespace

// Needs an rvalue, since it moves out_ away and leaves the builder spent.
ImportedStructure StructureBuilder::finish(int measureCount, bool readsTempoAsSteps) && {
    // A short first bar may already have put the assumed 4/4 in the list, so this goes by
    // meterSeen_ and not by an empty list.
    if (!meterSeen_) out_.warnings.emplace_back("No time signature found. Assumed 4/4.");
    if (out_.timeSignatures.empty()) {
        out_.timeSignatures.push_back(DEFAULT_TIME_SIGNATURE);
    } else if (out_.timeSignatures.front().startBar > 1) {
        out_.timeSignatures.insert(out_.timeSignatures.begin(), DEFAULT_TIME_SIGNATURE);
    }
    if (out_.tempoEvents.empty()) {
        TempoEvent e;
        e.startBar = 1;
        // The assumption is a quarter at 120, as notation programs play an unmarked score, whatever
        // note value the meter counts in (a half at 60 in 2/2, an eighth at 240 in 6/8).
        e.tempo = DEFAULT_TEMPO * beatUnit_ / 4.0;
        out_.tempoEvents.push_back(e);
        out_.warnings.emplace_back("No tempo marking found. Assumed ♩=120.");
    } else if (out_.tempoEvents.front().startBar > 1) {
        // The first marking holds from the start: a score rarely restates its opening tempo.
        TempoEvent first = out_.tempoEvents.front();
        first.startBar = 1;
        // If the first marking is a ramp at bar 9, the copy at bar 1 must hold steady until bar 9,
        // where the original event starts the ramp.
        first.ramp = false;
        out_.tempoEvents.insert(out_.tempoEvents.begin(), first);
    }
    if (readsTempoAsSteps)
        out_.warnings.emplace_back(
            "Tempo changes are read as steps; convert any to ramps in Velvane if you wrote accel./rit.");
    if (!averagedBars_.empty()) {
        const std::string bars = barList(averagedBars_);
        const bool one = averagedBars_.size() == 1;
        out_.warnings.push_back(
            (one ? "Bar " : "Bars ") + bars +
            (one ? " changes tempo within the bar; it is" : " change tempo within the bar; each is") +
            " read as one steady tempo that keeps the bar's length, and the next bar takes the "
            "last marking.");
    }
    if (!crowdedBars_.empty())
        out_.warnings.push_back("Only the first " + std::to_string(MAX_MARKS_PER_BAR) +
                                " rehearsal marks of a bar are read; more were left out in " +
                                (crowdedBars_.size() == 1 ? "bar " : "bars ") + barList(crowdedBars_) + ".");
    out_.warnings.insert(out_.warnings.end(), overfullBars_.begin(), overfullBars_.end());
    out_.beatUnit = beatUnit_;
    out_.measureCount = measureCount;
    return std::move(out_);
}

// The result serves as inForce for the next bar. If bar 5 is averaged to 100 and carries 140, an
// unmarked bar 6 gets 140 through inForce and so a new event; in steady bars quarterTempo drops
// the repeat.
std::optional<double> StructureBuilder::stepTempo(int bar, const BarTempo& tempo, std::optional<double> inForce) {
    if (tempo.downbeatQuarterTempo)
        quarterTempo(bar, *tempo.downbeatQuarterTempo);
    else if (inForce)
        quarterTempo(bar, *inForce); // after an averaged bar, the last marking resumes here
    if (tempo.averaged) averagedTempo(bar);
    return tempo.carriedQuarterTempo;
}

} // namespace velvane
