#include "formats/structure_builder.h"

#include <algorithm>
#include <cmath>

namespace velvane {

namespace {
constexpr double TEMPO_EPSILON = 1e-6;
}

void StructureBuilder::meterWritten(int bar, int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) return;
    if (!beatUnitSet_) {
        beatUnit_ = denominator;
        beatUnitSet_ = true;
    }
    const TimeSignature sig{double(bar), double(numerator), double(denominator)};
    if (!meter_ || meter_->numerator != sig.numerator || meter_->denominator != sig.denominator || restore_)
        out_.timeSignatures.push_back(sig);
    meter_ = sig;
    restore_ = false;
}

void StructureBuilder::noMeterWritten(int bar) {
    if (!restore_) return;
    restore_ = false;
    if (!meter_) return;
    out_.timeSignatures.push_back(TimeSignature{double(bar), meter_->numerator, meter_->denominator});
}

void StructureBuilder::barOverride(int bar, int numerator, int denominator) {
    out_.timeSignatures.push_back(TimeSignature{double(bar), double(numerator), double(denominator)});
    restore_ = true;
}

void StructureBuilder::quarterTempo(int bar, double quartersPerMinute) {
    if (!std::isfinite(quartersPerMinute) || quartersPerMinute <= 0) return;
    const double t = quartersPerMinute * beatUnit_ / 4.0;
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

void StructureBuilder::fermata(int bar) {
    if (std::find(out_.fermataBars.begin(), out_.fermataBars.end(), bar) == out_.fermataBars.end())
        out_.fermataBars.push_back(bar);
}

void StructureBuilder::mark(int bar, std::string text) { out_.marks.push_back(ScoreMark{bar, std::move(text)}); }

ImportedStructure StructureBuilder::finish(int measureCount, bool readsTempoAsSteps) && {
    if (out_.timeSignatures.empty()) {
        out_.timeSignatures.push_back(DEFAULT_TIME_SIGNATURE);
        out_.warnings.emplace_back("No time signature found. Assumed 4/4.");
    } else if (out_.timeSignatures.front().startBar > 1) {
        out_.timeSignatures.insert(out_.timeSignatures.begin(), DEFAULT_TIME_SIGNATURE);
    }
    if (out_.tempoEvents.empty()) {
        TempoEvent e;
        e.startBar = 1;
        e.tempo = DEFAULT_TEMPO;
        out_.tempoEvents.push_back(e);
        out_.warnings.emplace_back("No tempo marking found. Assumed ♩=120.");
    } else if (out_.tempoEvents.front().startBar > 1) {
        // The first marking holds from the start: a score rarely restates its opening tempo.
        TempoEvent first = out_.tempoEvents.front();
        first.startBar = 1;
        first.ramp = false;
        out_.tempoEvents.insert(out_.tempoEvents.begin(), first);
    }
    if (readsTempoAsSteps)
        out_.warnings.emplace_back(
            "Tempo changes are read as steps; convert any to ramps in Velvane if you wrote accel./rit.");
    out_.beatUnit = beatUnit_;
    out_.measureCount = measureCount;
    return std::move(out_);
}

} // namespace velvane
