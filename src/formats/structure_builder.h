#pragma once
// The meter and tempo reading state shared by the MusicXML and MuseScore readers. Both walk the first
// part's (staff's) measures in order and tell the builder what each bar says; the builder records only
// changes and, at the end, fills the defaults a score without markings needs.

#include "formats/score_notes.h"

namespace velvane {

class StructureBuilder {
  public:
    // A meter written in this bar. The first one sets the beat unit.
    void meterWritten(int bar, int numerator, int denominator);
    // No meter written in this bar: after a short bar the running meter is written again.
    void noMeterWritten(int bar);
    // A bar whose real length differs from its meter (a pickup or an irregular bar): recorded for this
    // bar alone, with the running meter restored at the next bar.
    void barOverride(int bar, int numerator, int denominator);
    // A constant tempo at this bar's downbeat, in quarter notes per minute.
    void quarterTempo(int bar, double quartersPerMinute);
    // The last recorded tempo ramps toward the next one (a written accel. or rit.).
    void rampLastTempo();
    void fermata(int bar);
    void mark(int bar, std::string text);

    [[nodiscard]] int beatUnit() const { return beatUnit_; }
    [[nodiscard]] bool hasMeter() const { return meter_.has_value(); }
    [[nodiscard]] TimeSignature currentMeter() const { return meter_.value_or(DEFAULT_TIME_SIGNATURE); }

    // Fills the defaults (4/4 and 120 at bar 1) and returns the structure without notes.
    [[nodiscard]] ImportedStructure finish(int measureCount, bool readsTempoAsSteps) &&;

  private:
    ImportedStructure out_;
    int beatUnit_ = 4;
    bool beatUnitSet_ = false;
    std::optional<TimeSignature> meter_;
    std::optional<double> lastTempo_;
    bool restore_ = false;
};

} // namespace velvane
