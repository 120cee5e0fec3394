#pragma once
// The meter and tempo reading state shared by the MusicXML and MuseScore readers. Both walk the first
// part's (staff's) measures in order and tell the builder what each bar says; the builder records only
// changes and, at the end, fills the defaults a score without markings needs.

#include "formats/bar_length.h"
#include "formats/bar_tempo.h"
#include "formats/score_notes.h"

namespace velvane {

// A rehearsal mark names a moment ("A", "Door slam"); a bar holds one or two. These bound what a damaged
// or hostile file can make the readers gather.
inline constexpr std::size_t MAX_MARKS_PER_BAR = 16;
inline constexpr std::size_t MAX_MARK_TEXT_BYTES = 256;

class StructureBuilder {
  public:
    // A meter written in this bar. The first one sets the beat unit.
    void meterWritten(int bar, int numerator, int denominator);
    // No meter written in this bar: after a short bar the running meter is written again.
    void noMeterWritten(int bar);
    // A bar whose real length differs from its meter (a pickup or an irregular bar): recorded for this
    // bar alone, with the running meter restored at the next bar. Before any written meter it is measured
    // against the assumed 4/4, which is then what returns.
    void barOverride(int bar, int numerator, int denominator);
    // A bar whose notes run past its meter: it lasts as long as it holds (a one-bar override, as above), and
    // the composer is told, since such a bar is more often a slip than a wish.
    void overfullBar(int bar, const Meter& held);
    // A constant tempo at this bar's downbeat, in quarter notes per minute.
    void quarterTempo(int bar, double quartersPerMinute);
    // The last recorded tempo ramps toward the next one (a written accel. or rit.).
    void rampLastTempo();
    // This bar's tempo changed part-way and was read as the bar's average; the composer is told which.
    void averagedTempo(int bar);
    // One bar's reduced tempo marks (bar_tempo.h) written into the structure; answers the tempo in force after
    // the bar. `inForce` is the tempo carried in from the bars before.
    std::optional<double> stepTempo(int bar, const BarTempo& tempo, std::optional<double> inForce);
    void fermata(int bar);
    // Beyond MAX_MARKS_PER_BAR in one bar, marks are left out and the composer is told where.
    void mark(int bar, std::string text);

    [[nodiscard]] int beatUnit() const { return beatUnit_; }
    [[nodiscard]] TimeSignature currentMeter() const { return meter_.value_or(DEFAULT_TIME_SIGNATURE); }

    // Fills the defaults (4/4, and quarter = 120 in the beat unit, at bar 1) and returns the structure
    // without notes.
    [[nodiscard]] ImportedStructure finish(int measureCount, bool readsTempoAsSteps) &&;

  private:
    ImportedStructure out_;
    int beatUnit_ = 4;
    bool beatUnitSet_ = false;
    std::optional<TimeSignature> meter_;
    std::optional<double> lastTempo_;
    bool restore_ = false;
    bool meterSeen_ = false; // a meter was written (not only assumed for a short bar)
    std::vector<int> averagedBars_;
    int marksBar_ = 0;
    std::size_t marksInBar_ = 0;
    std::vector<int> crowdedBars_; // bars with marks left out
    std::vector<std::string> overfullBars_;
};

} // namespace velvane
