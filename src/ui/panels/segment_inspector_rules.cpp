/*
 * Holds the inspector's widget-free rules: which suggestions a stretch gets, how markings and
 * verdicts are worded, and how a chosen result becomes the options the store applies. Suggestions
 * flow from stretchSuggestions() to the text functions for display, and through applyOptionsOf()
 * or regionFitOf() for previewing and applying. The functions keep no state and work only from
 * their arguments.
 */
#include "ui/panels/segment_inspector_rules.h"

#include "timing-core/bars.h"
#include "timing-core/tempo_text.h"
#include "timing-core/verdict.h"
#include "ui/format.h"

#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

// Rounds before formatting, so 92.46 is shown from 92.5.
std::string oneDecimal(double v) { return fmtBpm(std::round(v * 10) / 10); }

// Also false when there is no end tempo, so callers test for one before choosing between the
// slowing and speeding words.
bool slowing(double from, const std::optional<double>& to) { return to && *to < from; }

} // namespace

// Held time is taken off the end, as no beats pass during it: a stretch from 10 s to 20 s with 2 s
// held is fitted to 18 s. With a pin, the search limit becomes PINNED_DEPTH because the filter
// then drops every suggestion landing in another bar. The result can be empty.
std::vector<Suggestion> stretchSuggestions(const Cue& cue, const Segment& seg, double heldSec,
                                           std::optional<int> lockedBar) {
    SuggestOptions options;
    if (lockedBar) options.limit = PINNED_DEPTH;
    std::vector<Suggestion> all =
        suggestSegment(cue, SegmentTarget{seg.fromBar, seg.fromSec, seg.toSec - heldSec}, options);
    if (lockedBar) std::erase_if(all, [&](const Suggestion& s) { return s.landsBar != *lockedBar; });
    return all;
}

std::string tempoMark(const std::string& glyph, double tempo, const std::optional<double>& endTempo) {
    std::string out = glyph + "=" + oneDecimal(tempo);
    if (endTempo) out += "→" + oneDecimal(*endTempo);
    return out;
}

// Writes the meter and tempo for a score, adding a pivot when the denominator changes but the felt
// pulse stays nearly the same. The meter before is taken from the previous bar, or from bar 1
// itself at the start.
std::string markingText(const Cue& cue, const TempoSegments& tempo, int fromBar, const Suggestion& s) {
    const std::string meter = std::to_string(s.numerator) + "/" + std::to_string(s.denominator);
    const std::string glyph = noteGlyph(s.denominator);
    std::string text = s.endTempo ? meter + " · " + (slowing(s.tempo, s.endTempo) ? "rit. " : "accel. ") +
                                        tempoMark(glyph, s.tempo, s.endTempo)
                                  : meter + " · " + glyph + " = " + oneDecimal(s.tempo);
    const TimeSignature prev = timeSignatureAtBar(cue.timeSignatures, std::max(1, fromBar - 1));
    if (prev.denominator == s.denominator) return text;
    const double beat = downbeatBeatIndex(fromBar, cue.timeSignatures, cue.beatUnit);
    // Sampled just before the downbeat, so a tempo change on the bar line isn't read as the old
    // tempo: beat 16 is read at 15.99, and beat 0 stays at 0.
    const double prevTempo = tempoAtBeat(tempo, std::max(0.0, beat - 0.01));
    if (!std::isfinite(prevTempo)) return text;
    const FeltTempo before = feltTempo(prevTempo, prev.numerator, prev.denominator, cue.beatUnit);
    const FeltTempo after = feltTempo(s.tempo, s.numerator, s.denominator, s.denominator);
    // Felt tempos of 120 and 119.5 differ by 0.5 and count as one pulse; 120 and 119 don't. The
    // new note value is written first, then the old.
    if (std::abs(before.bpm - after.bpm) < 0.6) text += " (pivot: " + after.glyph + "=" + before.glyph + ")";
    return text;
}

std::string regionMarkingText(const RegionSuggestion& fit) {
    const std::string meter = std::to_string(fit.numerator) + "/" + std::to_string(fit.denominator);
    const std::string glyph = noteGlyph(fit.denominator);
    if (fit.endTempo)
        return meter + " · " + (slowing(fit.tempo, fit.endTempo) ? "rit. " : "accel. ") +
               tempoMark(glyph, fit.tempo, fit.endTempo);
    return meter + " · " + glyph + " = " + oneDecimal(fit.tempo);
}

// The head ends with a space because the landing phrase is joined straight onto it, in its own
// colour.
SummaryLine suggestionSummary(const Suggestion& s, const std::string& toName, double toleranceFrames) {
    SummaryLine line;
    line.head = std::to_string(s.bars) + (s.bars == 1 ? " bar" : " bars");
    if (s.endTempo) line.head += slowing(s.tempo, s.endTempo) ? " · slowing down" : " · speeding up";
    line.head += " · catches “" + toName + "” ";
    const FramesOff off = gradeFrames(s.exactFramesOff, toleranceFrames);
    line.landing = landingPhrase(off);
    line.good = off.withinTolerance;
    return line;
}

SummaryLine regionSummary(const RegionSuggestion& fit, std::size_t hits, double toleranceFrames) {
    SummaryLine line;
    if (fit.allWithinTolerance) {
        line.landing = "all " + std::to_string(hits) + " land spot-on";
        line.good = true;
        return line;
    }
    // The worst hit, graded as the list grades it: the words and the colour come from its unrounded distance.
    double worst = 0;
    // The sign is dropped so early and late hits compare alike: -1.5 and 0.8 give 1.5.
    for (const RegionHitFit& h : fit.perHit) worst = std::max(worst, std::fabs(h.exactFramesOff));
    const FramesOff off = gradeFrames(worst, toleranceFrames);
    line.landing = "worst is " + distanceWords(off) + " off";
    line.good = off.withinTolerance;
    return line;
}

// The tempoBU and endTempoBU values go to the store, while the texts above show tempo and
// endTempo; swapping them would apply a different figure.
ApplySegmentOpts applyOptionsOf(const Segment& seg, const Suggestion& s) {
    ApplySegmentOpts o;
    o.fromBar = seg.fromBar;
    o.landsBar = s.landsBar;
    o.tempo = s.tempoBU;
    o.endTempo = s.endTempoBU;
    o.numerator = s.numerator;
    o.denominator = s.denominator;
    return o;
}

RegionFit regionFitOf(const RegionTarget& region, const RegionSuggestion& fit) {
    RegionFit r;
    r.fromBar = region.fromBar;
    // Starts at the first bar and grows to the furthest hit, whatever their order: from bar 5 with
    // hits in bars 7, 12 and 9 it reaches 12. Without hits it stays at the first bar.
    r.throughBar = region.fromBar;
    for (const RegionHitFit& h : fit.perHit) r.throughBar = std::max(r.throughBar, h.bar);
    r.tempo = fit.tempoBU;
    r.numerator = fit.numerator;
    r.denominator = fit.denominator;
    r.endTempo = fit.endTempoBU;
    return r;
}

} // namespace velvane
