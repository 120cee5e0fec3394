/*
 * Finds tempos that put a downbeat on a sync point. For each candidate meter and bar count it
 * solves the constant tempo that fills the stretch, adds whole and half roundings of it, and in
 * the meter in force also tries a ramp from the incoming tempo. The pool is then scored, sorted,
 * thinned to one entry per meter, bar count and kind, and handed to varietyOrder, which applies
 * the limit last.
 */
#include "timing-core/suggest.h"

#include "timing-core/report.h"
#include "timing-core/rounding.h"
#include "timing-core/solver.h"
#include "timing-core/tempo_text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace velvane {
namespace {

std::string barsText(int k) { return std::to_string(k) + (k == 1 ? " bar" : " bars"); }

std::string signedFrames(long long f) {
    if (f == 0) return "0";
    return (f > 0 ? "+" : "") + std::to_string(f);
}

// Cost of leaving the incoming tempo, as the cheapest of three readings: distance from it, from
// its half or from its double. With 120 incoming, 60 costs 0.6 as half time instead of 0.9 as
// plain distance, and 240 costs 0.45 as double.
double kinship(double tempoBU, double incoming) {
    const double r = incoming > 0 ? tempoBU / incoming : 1;
    return std::min({std::abs(tempoBU - incoming) * 0.015, 0.6 + std::abs(r - 0.5) * incoming * 0.02,
                     0.45 + std::abs(r - 2) * incoming * 0.01});
}

// Missing the tolerance adds 1000 and a fractional constant tempo 100, with a ramp in between at
// 50. On the finer scale a frame of error costs 3 and a step of penalty class 4.
double score(const Suggestion& s, int penaltyClass, double incoming) {
    const double tier = s.withinTolerance ? 0 : 1;
    const double wholeTier = s.kind == SuggestionKind::Ramp ? 0.5 : (s.isWhole ? 0 : 1);
    return tier * 1000 + wholeTier * 100 + std::abs(s.exactFramesOff) * 0.5 * 6 + penaltyClass * 4 +
           std::abs(s.bars - 4) * 0.06 + kinship(s.tempoBU, incoming);
}

} // namespace

std::vector<Suggestion> suggestSegment(const Cue& cue, const SegmentTarget& target, const SuggestOptions& options) {
    const double d = target.toSec - target.fromSec;
    // Written as a negation so that a NaN length returns empty too, like a zero or negative one; d
    // is a divisor below.
    if (!(d > 0)) return {};
    const double fps = rateInfo(cue.rate).fps;
    const double incoming =
        tempoAtBeat(compileCueTempo(cue), downbeatBeatIndex(target.fromBar, cue.timeSignatures, cue.beatUnit));

    std::vector<Suggestion> all;
    std::vector<int> penalties;
    for (const CandidateMeter& m : candidateMeters(cue.timeSignatures, target.fromBar, options.includeOdd)) {
        const int n = m.numerator;
        const int den = m.denominator;
        const std::string head = std::to_string(n) + "/" + std::to_string(den) + " · " + noteGlyph(den) + "=";
        for (int k = 1; k <= options.maxBars; ++k) {
            const double beats = static_cast<double>(k) * n;
            const double exact = 60 * beats / d;
            const double qe = quarterEquivalent(exact, den);
            if (qe < options.minTempo || qe > options.maxTempo) continue;
            std::vector<double> tempos;
            // Four bars of 4/4 over 7 s need 137.14: both roundings give 137, which is kept once,
            // and the exact value follows.
            for (double t : {roundHalfUp(exact), roundToHalf(exact), exact})
                if (std::find(tempos.begin(), tempos.end(), t) == tempos.end()) tempos.push_back(t);
            for (double t : tempos) {
                const double tq = quarterEquivalent(t, den);
                // Rounding can carry a tempo just past the limits, hence the slack. With a very
                // low minTempo it can even reach 0, which would be a divisor below.
                if (!(t > 0) || tq < 0.8 * options.minTempo || tq > 1.2 * options.maxTempo) continue;
                Suggestion s;
                s.numerator = n;
                s.denominator = den;
                s.bars = k;
                s.landsBar = target.fromBar + k;
                s.tempo = t;
                s.tempoBU = t * cue.beatUnit / den;
                s.exactFramesOff = (target.toSec - (target.fromSec + 60 * beats / t)) * fps;
                s.framesOff = saturatingInt64(roundHalfUp(s.exactFramesOff));
                s.isWhole = isWholeTempo(t);
                s.withinTolerance = withinToleranceFrames(s.exactFramesOff, cue.toleranceFrames);
                s.label = head + fmtT(t) + " · " + barsText(k) + " → " + std::to_string(s.landsBar) + ":1 (" +
                          signedFrames(s.framesOff) + "f)";
                all.push_back(std::move(s));
                penalties.push_back(m.penaltyClass);
            }
            if (m.penaltyClass != 0) continue;
            // A ramp continuing from the incoming tempo, only in the meter already in force.
            const double startTempo = incoming * den / cue.beatUnit;
            const std::optional<double> end = solveRampT1(beats, startTempo, d, 20, 400);
            if (!end || !(std::abs(*end - startTempo) > 0.5)) continue;
            const double eq = quarterEquivalent(*end, den);
            if (eq < 0.6 * options.minTempo || eq > 1.4 * options.maxTempo) continue;
            Suggestion s;
            s.numerator = n;
            s.denominator = den;
            s.bars = k;
            s.landsBar = target.fromBar + k;
            // framesOff and exactFramesOff stay at their default 0, because the end tempo was
            // solved to fill d.
            s.kind = SuggestionKind::Ramp;
            s.tempo = startTempo;
            s.endTempo = *end;
            s.tempoBU = startTempo * cue.beatUnit / den;
            s.endTempoBU = *end * cue.beatUnit / den;
            s.withinTolerance = withinToleranceFrames(0, cue.toleranceFrames);
            s.label = std::to_string(n) + "/" + std::to_string(den) + " · " +
                      (*end > startTempo ? "accel. " : "rit. ") + noteGlyph(den) + "=" + fmtT(startTempo) + "→" +
                      fmtT(*end) + " · " + barsText(k) + " → " + std::to_string(s.landsBar) + ":1 (0f)";
            all.push_back(std::move(s));
            penalties.push_back(m.penaltyClass);
        }
    }
    // penalties is matched to all by index, so scoring has to come before the sort, which reorders
    // all alone.
    for (std::size_t i = 0; i < all.size(); ++i) all[i].score = score(all[i], penalties[i], incoming);
    std::stable_sort(all.begin(), all.end(),
                     [](const Suggestion& a, const Suggestion& b) { return a.score < b.score; });

    // The whole, half and exact variants of one musical outcome collapse to the best.
    std::vector<Suggestion> unique;
    std::set<std::tuple<int, int, int, SuggestionKind>> seen;
    // With the list already sorted, the first entry to claim a key is the one with the lowest
    // score.
    for (const Suggestion& s : all)
        if (seen.insert(std::tuple(s.numerator, s.denominator, s.bars, s.kind)).second) unique.push_back(s);
    return varietyOrder(std::move(unique), options.limit);
}

} // namespace velvane
