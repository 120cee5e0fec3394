/*
 * Compares a cue's present meters, tempos and holds with the structure last synced from the score
 * and lists what has to be written into the score to catch up. Three passes feed one Checklist,
 * which makes the keys and finally orders the items by bar; an item carries its text, a short text
 * to copy and, for meters and tempos to be set, an edit that can be applied. Separately,
 * detectStairsteps looks at the cue's tempos alone and finds runs of small steps that could become
 * one ramp.
 */
#include "formats/write_in.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/export_meters.h"
#include "timing-core/numbers.h"
#include "timing-core/tempo_text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velvane {

namespace {

constexpr double TEMPO_MATCH = 0.05;   // a written 100.04 is the cue's 100
constexpr double TEMPO_EPSILON = 1e-6; // below this two tempos are the same
// These limits hold between neighbouring events, not over the whole run, so a long run may span
// many bars and a wide tempo range.
constexpr int STAIR_MAX_BAR_GAP = 4;
constexpr double STAIR_MAX_STEP = 16;
constexpr int STAIR_MIN_EVENTS = 3;
constexpr std::string_view ZWSP = "\u200B";

int wholeBar(double bar) { return int(std::floor(bar + 0.5)); }

std::string bpmText(double bpm) { return formatRounded(bpm, 1); }

// A ramp flag counts when a later event with a different tempo gives it a target. On the last
// event, or before an equal tempo, it is treated as a plain marking.
bool rampHere(const std::vector<TempoEvent>& events, std::size_t i) {
    return events[i].ramp && i + 1 < events.size() && std::abs(events[i + 1].tempo - events[i].tempo) > TEMPO_EPSILON;
}

double beatOf(const TempoEvent& e) { return e.beat.value_or(1); }

class Checklist {
  public:
    // Keeps a reference, so the cue has to outlive the checklist.
    explicit Checklist(const Cue& cue) : cue_(cue) {}

    // Builds the key from kind, bar and, when given, beat: a tempo at bar 5, beat 3 is
    // "tempo:5:3", and a second one there becomes "tempo:5:3#2". The bar in the key is the
    // internal one, whereas barText gives the number shown to the reader.
    void add(std::string kind, int bar, std::optional<double> beat, std::string text, std::string copy,
             std::optional<WriteInPayload> apply) {
        std::string key = kind + ":" + std::to_string(bar);
        if (beat) key += ":" + formatJsNumber(*beat);
        // Keys stay unique even when a damaged cue repeats an entry.
        const int seen = ++keys_[key];
        if (seen > 1) key += "#" + std::to_string(seen);
        items_.push_back(WriteInItem{std::move(key), bar, std::move(text), std::move(copy), std::move(apply)});
    }

    std::string barText(int bar) const { return std::to_string(displayBarOf(cue_, bar)); }

    std::vector<WriteInItem> sorted() && {
        // The stable sort keeps items of one bar in the order they were added: meters, then
        // tempos, then holds.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const WriteInItem& a, const WriteInItem& b) { return a.bar < b.bar; });
        return std::move(items_);
    }

  private:
    const Cue& cue_;
    std::vector<WriteInItem> items_;
    std::map<std::string, int> keys_;
};

void meterItems(const Cue& cue, const SyncedStructure& synced, Checklist& list) {
    // Only where the meter changes: a restated 4/4 (an applied stretch keeps one) is nothing to write.
    const std::vector<TimeSignature> now = meterChanges(cue.timeSignatures);
    const std::vector<TimeSignature> then = meterChanges(synced.timeSignatures);
    const auto at = [](const std::vector<TimeSignature>& sigs, double bar) {
        return std::find_if(sigs.begin(), sigs.end(), [&](const TimeSignature& s) { return s.startBar == bar; });
    };
    // First pass: meters that are new or differ from the score at the same bar. A changed meter is
    // covered here as a "set", so it needs no removal as well.
    for (const TimeSignature& s : now) {
        const auto written = at(then, s.startBar);
        if (written != then.end() && written->numerator == s.numerator && written->denominator == s.denominator)
            continue;
        const int bar = wholeBar(s.startBar);
        const std::string meter = formatJsNumber(s.numerator) + "/" + formatJsNumber(s.denominator);
        list.add("meter", bar, std::nullopt, "bar " + list.barText(bar) + ": set meter " + meter, meter,
                 MeterEdit{bar, int(s.numerator), int(s.denominator)});
    }
    // Second pass: changes the score still has at bars where the cue has none. They carry no copy
    // text and no edit.
    for (const TimeSignature& s : then) {
        if (at(now, s.startBar) != now.end()) continue;
        const int bar = wholeBar(s.startBar);
        list.add("meter-removal", bar, std::nullopt,
                 "bar " + list.barText(bar) + ": remove the " + formatJsNumber(s.numerator) + "/" +
                     formatJsNumber(s.denominator) + " change",
                 "", std::nullopt);
    }
}

// Lists tempos the score lacks or has differently, then markings to take out. A plain event that
// returns to the tempo two events earlier, as the third of 100, 80, 100, is worded "a tempo",
// unless that earlier event began a ramp.
void tempoItems(const Cue& cue, const SyncedStructure& synced, Checklist& list) {
    // Brings the score's tempos into the cue's beat unit before comparing: 192 counted in eighths
    // becomes 192 * 4 / 8 = 96 in quarters. A synced unit of zero or less gives a factor of 1.
    const double factor = double(cue.beatUnit) / double(synced.beatUnit > 0 ? synced.beatUnit : cue.beatUnit);
    std::vector<TempoEvent> written = synced.tempoEvents;
    for (TempoEvent& e : written) e.tempo *= factor;
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    const std::vector<TimeSignature> meters = normalizeTimeSignatures(cue.timeSignatures);

    for (std::size_t i = 0; i < events.size(); ++i) {
        const TempoEvent& e = events[i];
        const bool ramp = rampHere(events, i);
        const TempoEvent* score = nullptr;
        for (const TempoEvent& w : written)
            if (w.startBar == e.startBar) score = &w; // the last one at that bar
        // A score cannot express the program's ramps, so a ramp never matches.
        if (score && std::abs(score->tempo - e.tempo) <= TEMPO_MATCH && !ramp && !score->ramp) continue;

        const int bar = wholeBar(e.startBar);
        const TimeSignature meter = timeSignatureAtBar(meters, bar);
        // The felt tempo is for the reader's text alone; the edits below carry the cue's own tempo
        // together with its beat unit.
        const FeltTempo felt = feltTempo(e.tempo, int(meter.numerator), int(meter.denominator), cue.beatUnit);
        const std::string t0 = bpmText(felt.bpm);
        const std::string& g = felt.glyph;
        if (ramp) {
            const TempoEvent& f = events[i + 1];
            const int endBar = wholeBar(f.startBar);
            // The target is worked out with the meter at the ramp's start, not at its end, because
            // the text puts both figures after the one glyph.
            const std::string t1 =
                bpmText(feltTempo(f.tempo, int(meter.numerator), int(meter.denominator), cue.beatUnit).bpm);
            const std::string word = f.tempo > e.tempo ? "accel." : "rit.";
            const std::string from = list.barText(bar);
            list.add("tempo", bar, e.beat,
                     "bars " + from + "–" + list.barText(endBar) + ": " + word + " " + g + "=" + t0 + "→" + t1 +
                         " (start " + g + "=" + t0 + " at bar " + from + ", mark " + word + ")",
                     word + " " + g + "=" + t0 + "→" + t1, RampEdit{bar, endBar, e.tempo, f.tempo, cue.beatUnit});
            continue;
        }
        // Composers write "a tempo", not a new metronome mark, when a tempo returns.
        const bool aTempo =
            i >= 2 && !rampHere(events, i - 2) && std::abs(events[i - 2].tempo - e.tempo) <= TEMPO_MATCH;
        std::string where = "bar " + list.barText(bar);
        // Beat 1 is the downbeat and goes unsaid, in the text as well as in the key and the edit.
        if (beatOf(e) > 1) where += ", beat " + formatJsNumber(beatOf(e));
        std::optional<double> beat;
        if (beatOf(e) > 1) beat = beatOf(e);
        list.add("tempo", bar, beat,
                 aTempo ? where + ": a tempo (" + g + "=" + t0 + ")" : where + ": set " + g + "=" + t0,
                 aTempo ? "a tempo" : g + " = " + t0, TempoEdit{bar, beat, e.tempo, cue.beatUnit});
    }

    // The removal texts use the cue's plain beat unit, the unit the written tempos were converted
    // to above.
    const std::string glyph = noteGlyph(cue.beatUnit);
    for (const TempoEvent& w : written) {
        const bool kept =
            std::any_of(events.begin(), events.end(), [&](const TempoEvent& e) { return e.startBar == w.startBar; });
        // An event anywhere in the cue with the same startBar is enough to keep the marking off
        // the removal list; a different tempo there was already listed as a "set".
        if (kept) continue;
        const int bar = wholeBar(w.startBar);
        list.add("tempo-removal", bar, std::nullopt,
                 "bar " + list.barText(bar) + ": remove the " + glyph + "=" + bpmText(w.tempo) + " marking", "",
                 std::nullopt);
    }
}

// A fermata is skipped when the score already has one in that bar, whatever the beat or length.
// Caesuras are not looked up in the synced structure, so they are listed on each run, and without
// synced fermata bars so are the fermatas.
void holdItems(const Cue& cue, const SyncedStructure& synced, Checklist& list) {
    for (const Hold& h : cue.holds) {
        const int bar = wholeBar(h.bar);
        const bool caesura = h.kind == HoldKind::Caesura;
        if (!caesura && synced.fermataBars &&
            std::find(synced.fermataBars->begin(), synced.fermataBars->end(), bar) != synced.fermataBars->end())
            continue;
        const std::string beat = formatJsNumber(h.beat);
        const std::string seconds = formatJsNumber(h.seconds);
        if (caesura)
            list.add("hold", bar, h.beat,
                     "just before bar " + list.barText(bar) + ", beat " + beat + ": caesura " + std::string(ZWSP) +
                         "//" + std::string(ZWSP) + " (≈" + seconds + "s of silence, then in fresh)",
                     "//", std::nullopt);
        else
            list.add("hold", bar, h.beat,
                     "bar " + list.barText(bar) + ", beat " + beat + ": fermata 𝄐 (hold ≈" + seconds + "s)", "𝄐",
                     std::nullopt);
    }
}

} // namespace

std::vector<WriteInItem> computeWriteIn(const Cue& cue) {
    // Without a synced structure there is nothing to compare with, so the list is empty and does
    // not name the whole cue.
    if (!cue.lastSynced) return {};
    Checklist list(cue);
    meterItems(cue, *cue.lastSynced, list);
    tempoItems(cue, *cue.lastSynced, list);
    holdItems(cue, *cue.lastSynced, list);
    return std::move(list).sorted();
}

// Grows a run of plain tempo events while bar gap, step size and direction fit. Tempos 100, 104,
// 108, 112 at bars 1, 3, 5, 7 give one candidate from bar 1 to 7, 100 to 112, with 4 events; a
// next event at bar 20 is 13 bars away and starts a new run.
std::vector<RampCandidate> detectStairsteps(const Cue& cue) {
    std::vector<RampCandidate> out;
    std::vector<TempoEvent> run;
    // Runs with fewer than STAIR_MIN_EVENTS events are dropped without a candidate. Clearing in
    // both cases lets the next run start empty.
    const auto endRun = [&] {
        if (run.size() >= std::size_t(STAIR_MIN_EVENTS))
            out.push_back(RampCandidate{wholeBar(run.front().startBar), wholeBar(run.back().startBar),
                                        run.front().tempo, run.back().tempo, int(run.size())});
        run.clear();
    };
    const auto sign = [](double x) { return (x > 0) - (x < 0); };
    for (const TempoEvent& e : sortedTempoEvents(cue.tempo)) {
        if (e.ramp) { // already a ramp: nothing to coalesce
            endRun();
            continue;
        }
        if (run.empty()) {
            run.push_back(e);
            continue;
        }
        const TempoEvent& p = run.back();
        const double step = e.tempo - p.tempo;
        // The first two events fix the direction; with a single event in the run, the new step
        // sets it and so agrees with itself.
        const int direction = run.size() >= 2 ? sign(run[1].tempo - run[0].tempo) : sign(step);
        const bool joins = e.startBar - p.startBar <= STAIR_MAX_BAR_GAP && std::abs(step) > TEMPO_EPSILON &&
                           std::abs(step) <= STAIR_MAX_STEP && sign(step) == direction;
        // The event that breaks a run opens the next one, and runs share no event: 100, 104, 108,
        // 104, 100 at close bars gives one candidate for the rise, while the two events left are
        // too few. p refers into run and must not be used once endRun has cleared it.
        if (!joins) endRun();
        run.push_back(e);
    }
    // Closes the run still open after the last event, which would otherwise be lost.
    endRun();
    return out;
}

} // namespace velvane
