#include "timing-core/region.h"

#include "timing-core/report.h"
#include "timing-core/rounding.h"
#include "timing-core/solver.h"
#include "timing-core/suggest_common.h"
#include "timing-core/tempo.h"
#include "timing-core/tempo_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>

namespace velvane {
namespace {

constexpr double MAX_RAMP_RATIO = 2.2; // beyond this a ramp is not conductable

struct SortedHit {
    double sec;
    std::optional<int> pin;
};

struct Context {
    const Cue& cue;
    const RegionTarget& target;
    std::vector<SortedHit> hits;
    double fps;
};

// Per-hit fits against a list of downbeat times (downbeat k is k bars after the anchor); nothing when
// two hits share a bar or a pinned hit misses its bar.
std::optional<RegionSuggestion> accept(const Context& c, const std::vector<int>& barsAfterAnchor,
                                       const std::vector<double>& downbeatSec) {
    RegionSuggestion s;
    s.perHit.reserve(c.hits.size());
    double worst = 0;
    double total = 0;
    s.allWithinTolerance = true;
    for (std::size_t i = 0; i < c.hits.size(); ++i) {
        const int bar = c.target.fromBar + barsAfterAnchor[i];
        // Hits are in time order and downbeats ascend, so two hits on one bar are neighbours.
        if (i > 0 && s.perHit.back().bar == bar) return std::nullopt;
        if (c.hits[i].pin && *c.hits[i].pin != bar) return std::nullopt;
        RegionHitFit f;
        f.exactFramesOff = (c.hits[i].sec - downbeatSec[i]) * c.fps;
        f.framesOff = saturatingInt64(roundHalfUp(f.exactFramesOff));
        f.bar = bar;
        f.withinTolerance = withinToleranceFrames(f.exactFramesOff, c.cue.toleranceFrames);
        s.allWithinTolerance = s.allWithinTolerance && f.withinTolerance;
        worst = std::max(worst, std::abs(f.exactFramesOff));
        total += std::abs(f.exactFramesOff);
        s.perHit.push_back(f);
    }
    s.worstFramesOff = saturatingInt64(roundHalfUp(worst));
    s.totalFramesOff = saturatingInt64(roundHalfUp(total));
    return s;
}

std::optional<RegionSuggestion> measureConstant(const Context& c, int n, double tempo) {
    const double barLen = n * 60 / tempo;
    std::vector<int> ks;
    std::vector<double> times;
    for (const SortedHit& h : c.hits) {
        const int k = std::max(0, saturatingInt(roundHalfUp((h.sec - c.target.fromSec) / barLen)));
        ks.push_back(k);
        times.push_back(c.target.fromSec + k * barLen);
    }
    return accept(c, ks, times);
}

std::optional<RegionSuggestion> measureRamp(const Context& c, int n, int bars, double t0, double te) {
    const double rampBeats = static_cast<double>(n) * bars;
    std::vector<double> downbeats; // k = 0 .. bars + 2
    for (int k = 0; k <= bars + 2; ++k) {
        const double beats = static_cast<double>(k) * n;
        double t = timeForBeats(std::min(beats, rampBeats), t0, te, rampBeats);
        if (k > bars) t += 60 * (beats - rampBeats) / te;
        downbeats.push_back(c.target.fromSec + t);
    }
    std::vector<int> ks;
    std::vector<double> times;
    for (const SortedHit& h : c.hits) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < downbeats.size(); ++k)
            if (std::abs(h.sec - downbeats[k]) < std::abs(h.sec - downbeats[best])) best = k; // ties: earlier
        ks.push_back(static_cast<int>(best));
        times.push_back(downbeats[best]);
    }
    return accept(c, ks, times);
}

// Fraction of a ramp's beats after which a given fraction of its time has passed, for a ramp whose end
// tempo is `ratio` times its start tempo (time fraction F(c) = ln(1 + (ratio - 1) c) / ln(ratio)).
double beatFractionAtTimeFraction(double timeFraction, double ratio) {
    return (std::pow(ratio, timeFraction) - 1) / (ratio - 1);
}

// The quarter-note tempos a composer would write in this cue: around its own tempos when it has any,
// else a moderate range. A fit outside it is as exact but rarely what anyone writes (♩=44 where ♩=88
// lands the same hits), so it ranks after the ones inside.
struct TempoRange {
    double low;
    double high;
};

TempoRange usualRange(const Cue& cue) {
    constexpr TempoRange MODERATE{60, 160};
    if (cue.tempo.events.empty()) return MODERATE;
    double low = 1e9;
    double high = 0;
    for (const TempoEvent& e : cue.tempo.events) {
        const double q = quarterEquivalent(e.tempo, cue.beatUnit);
        low = std::min(low, q);
        high = std::max(high, q);
    }
    return TempoRange{std::min(MODERATE.low, low * 0.8), std::max(MODERATE.high, high * 1.25)};
}

double scoreOf(const RegionSuggestion& s, int penaltyClass, const TempoRange& usual) {
    // Each BPM (in quarter notes) outside the usual range weighs like a sixtieth of a frame's miss; a
    // tempo twice too slow outweighs a whole-number tempo, never a hit landing outside the tolerance.
    constexpr double PER_BPM_OUTSIDE = 2;
    const double q = quarterEquivalent(std::min(s.tempo, s.endTempo.value_or(s.tempo)), s.denominator);
    const double qHigh = quarterEquivalent(std::max(s.tempo, s.endTempo.value_or(s.tempo)), s.denominator);
    const double outside = std::max(0.0, usual.low - q) + std::max(0.0, qHigh - usual.high);
    return (s.allWithinTolerance ? 0 : 100000) + static_cast<double>(s.worstFramesOff) * 120 +
           static_cast<double>(s.totalFramesOff) * 12 + (s.isWhole ? 0 : 90) + 40.0 * penaltyClass +
           PER_BPM_OUTSIDE * outside;
}

} // namespace

SuggestOptions regionDefaults() {
    SuggestOptions o;
    o.limit = DEFAULT_REGION_LIMIT;
    return o;
}

std::vector<RegionSuggestion> suggestRegion(const Cue& cue, const RegionTarget& target, const SuggestOptions& options,
                                            RegionSearch search) {
    Context c{cue, target, {}, rateInfo(cue.rate).fps};
    for (std::size_t i = 0; i < target.hitSecs.size(); ++i)
        c.hits.push_back({target.hitSecs[i], i < target.lockedBars.size() ? target.lockedBars[i] : std::nullopt});
    std::stable_sort(c.hits.begin(), c.hits.end(),
                     [](const SortedHit& a, const SortedHit& b) { return a.sec < b.sec; });
    if (c.hits.empty()) return {};
    const double span = c.hits.back().sec - target.fromSec;
    if (!(span > 0)) return {};
    const double firstSec = c.hits.front().sec - target.fromSec;
    const bool tryRamps = c.hits.size() >= 2 && firstSec > 0.3;

    // Pruning bound for ramp fits. A ramp survives only if its half-BPM-rounded tempos are within the
    // conductable ratio; rounding moves each tempo by at most 0.25 and the lower one is at least
    // 0.8 x minTempo in quarter terms (0.4 x minTempo in half notes, the longest candidate
    // denominator), so the solved ramp's ratio is below ratioBound. Its time fraction at the first hit
    // then lies between those of the steepest ritardando and accelerando, which bounds the first hit's
    // bar count. The bound is widened by 1% so the solver's own rounding can never matter.
    const double timeFraction = firstSec / span;

    const TempoRange usual = usualRange(cue);
    std::vector<RegionSuggestion> all;
    for (const CandidateMeter& m : candidateMeters(cue.timeSignatures, target.fromBar, options.includeOdd)) {
        const int n = m.numerator;
        const int den = m.denominator;
        const double lowestTempo = 0.2 * options.minTempo * den;
        const bool prune = search == RegionSearch::Pruned && lowestTempo > 1;
        const double ratioBound = prune ? (MAX_RAMP_RATIO * lowestTempo + 0.25) / (lowestTempo - 0.25) * 1.01 : 0;
        auto record = [&](std::optional<RegionSuggestion> fit, double tempo, std::optional<double> endTempo) {
            if (!fit) return;
            fit->numerator = n;
            fit->denominator = den;
            fit->tempo = tempo;
            fit->tempoBU = tempo * cue.beatUnit / den;
            fit->endTempo = endTempo;
            if (endTempo) fit->endTempoBU = *endTempo * cue.beatUnit / den;
            fit->isWhole = isWholeTempo(tempo) && (!endTempo || isWholeTempo(*endTempo));
            fit->score = scoreOf(*fit, m.penaltyClass, usual);
            all.push_back(std::move(*fit));
        };
        for (int bars = 1; bars <= options.maxBeats; ++bars) {
            const double exact = 60.0 * n * bars / span;
            const double qe = quarterEquivalent(exact, den);
            if (qe < options.minTempo || qe > options.maxTempo) continue;
            std::vector<double> tempos;
            for (double t : {exact, roundHalfUp(exact), roundToHalf(exact)})
                if (std::find(tempos.begin(), tempos.end(), t) == tempos.end()) tempos.push_back(t);
            for (double t : tempos) {
                const double tq = quarterEquivalent(t, den);
                if (!(t > 0) || tq < 0.8 * options.minTempo || tq > 1.2 * options.maxTempo) continue;
                record(measureConstant(c, n, t), t, std::nullopt);
            }
            if (!tryRamps) continue;
            int firstBars = 1;
            int lastBars = bars - 1;
            if (prune) {
                const double lo = beatFractionAtTimeFraction(timeFraction, ratioBound);
                const double hi = beatFractionAtTimeFraction(timeFraction, 1 / ratioBound);
                firstBars = std::max(firstBars, static_cast<int>(std::ceil(lo * bars - 1e-9)));
                lastBars = std::min(lastBars, static_cast<int>(std::floor(hi * bars + 1e-9)));
            }
            for (int b1 = firstBars; b1 <= lastBars; ++b1) {
                const auto ramp =
                    solveRampBoth(static_cast<double>(b1) * n, firstSec, static_cast<double>(bars) * n, span);
                if (!ramp) continue;
                const double t0 = roundToHalf(ramp->startTempo);
                const double te = roundToHalf(ramp->endTempo);
                const double lower = std::min(t0, te);
                const double higher = std::max(t0, te);
                if (higher - lower < 2) continue;
                if (quarterEquivalent(lower, den) < 0.8 * options.minTempo ||
                    quarterEquivalent(higher, den) > 1.2 * options.maxTempo)
                    continue;
                if (higher > MAX_RAMP_RATIO * lower) continue;
                record(measureRamp(c, n, bars, t0, te), t0, te);
            }
        }
    }
    // Rank by index so the sort moves small records, not fits with their per-hit lists.
    std::vector<std::size_t> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return all[a].score < all[b].score; });
    std::vector<RegionSuggestion> unique;
    std::set<std::tuple<int, int, double>> seen;
    for (std::size_t i : order)
        if (seen.insert(std::tuple(all[i].numerator, all[i].denominator, roundToHalf(all[i].tempo))).second)
            unique.push_back(std::move(all[i]));
    std::vector<RegionSuggestion> out = varietyOrder(std::move(unique), options.limit);
    for (RegionSuggestion& s : out) {
        const std::string head = std::to_string(s.numerator) + "/" + std::to_string(s.denominator) + " · ";
        s.label = s.endTempo ? head + (*s.endTempo > s.tempo ? "accel. " : "rit. ") + noteGlyph(s.denominator) + "=" +
                                   fmtT(s.tempo) + "→" + fmtT(*s.endTempo)
                             : head + noteGlyph(s.denominator) + "=" + fmtT(s.tempo);
    }
    return out;
}

} // namespace velvane
