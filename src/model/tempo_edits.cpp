/*
 * Edits a cue's tempo events, meters, holds, click switches, pins and start timecode in place.
 * Most tempo edits take a sorted copy of the events, erase the bars they replace, add their own
 * events, sort again and move the list back. Tempos count cue.beatUnit, so fits and score imports
 * rescale the kept ones when that unit changes. solidifiedEvents flattens the current tempo map
 * into constants, the form applyRegionTo builds on. importStructureInto merges a score's structure
 * and pins hits by label, while brokenPin compares the reports from before and after an edit to
 * name a pinned hit it would spoil.
 */
#include "model/tempo_edits.h"

#include "timing-core/rounding.h"
#include "timing-core/stretches.h"
#include "timing-core/verdict.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velvane {
namespace {

int wholeBar(double bar) { return std::max(1, saturatingInt(roundHalfUp(bar))); }
// Rounds like wholeBar but without the lower limit, so an event is matched by the bar it rounds
// to, wherever that is.
int eventBar(const TempoEvent& e) { return saturatingInt(roundHalfUp(e.startBar)); }
// An event without a beat sits on beat 1, so an empty beat and an explicit 1 compare as equal.
double eventBeat(const TempoEvent& e) { return e.beat.value_or(1); }
double clampTempo(double t) { return std::clamp(t, EDIT_MIN_TEMPO, EDIT_MAX_TEMPO); }

void sortEvents(std::vector<TempoEvent>& events) {
    // The sort is stable, so events on the same bar and beat keep the order they were added in.
    std::stable_sort(events.begin(), events.end(), [](const TempoEvent& a, const TempoEvent& b) {
        if (a.startBar != b.startBar) return a.startBar < b.startBar;
        return eventBeat(a) < eventBeat(b);
    });
}

void sortMeters(std::vector<TimeSignature>& sigs) {
    std::stable_sort(sigs.begin(), sigs.end(),
                     [](const TimeSignature& a, const TimeSignature& b) { return a.startBar < b.startBar; });
}

void eraseEventsInBars(std::vector<TempoEvent>& events, int from, int to) {
    // Both ends are included and bars are compared after rounding, so erasing 4 to 6 takes an
    // event at 6.4 but leaves one at 6.5. Events on later beats of those bars go too.
    std::erase_if(events, [&](const TempoEvent& e) { return eventBar(e) >= from && eventBar(e) <= to; });
}

TempoEvent constantAt(int bar, double tempo) {
    return TempoEvent{static_cast<double>(bar), std::nullopt, tempo, false, {}};
}

// The form used to compare labels with score marks: outer blanks removed and letters lowered one
// byte at a time. Text made of blanks becomes empty, which the import treats as no name.
std::string folded(const std::string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    std::string out = text.substr(a, b - a);
    // The cast is needed because std::tolower is undefined for a negative char other than EOF, and
    // bytes above 127 can be negative.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(const std::string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

// A meter applied from bar 1 in another note value: the incoming tempos were found in the old beat
// unit, so they are re-expressed in the new one to keep the physical speed (6/8 would otherwise play at
// half speed). Every event the transform keeps is re-expressed too, or the bars after the fitted
// stretch would change speed with the unit.
double beatUnitFactor(Cue& cue, int fromBar, const std::optional<int>& denominator) {
    // Returns 1 when tempos need no change. Otherwise it also writes the new unit into the cue, so
    // a second call would return 1 and the caller has to apply this result to the kept and the new
    // tempos alike. From quarters to eighths the factor is 2, and 60 becomes 120.
    if (fromBar != 1 || !denominator || *denominator == cue.beatUnit || cue.beatUnit <= 0) return 1;
    const double factor = static_cast<double>(*denominator) / cue.beatUnit;
    cue.beatUnit = *denominator;
    return factor;
}

} // namespace

void upsertTempoEvent(Cue& cue, double bar, double tempo, bool ramp, double beat) {
    const double bt = std::max(1.0, roundHalfUp(beat));
    std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    // Both bar and beat have to match, so an edit on beat 3 leaves the bar's event on beat 1
    // standing.
    std::erase_if(events, [&](const TempoEvent& e) { return e.startBar == bar && eventBeat(e) == bt; });
    TempoEvent added{static_cast<double>(wholeBar(bar)), std::nullopt, tempo, ramp, {}};
    // Beat 1 is left empty, the same form constantAt produces.
    if (bt > 1) added.beat = bt;
    events.push_back(added);
    sortEvents(events);
    cue.tempo.events = std::move(events);
}

bool removeTempoEventsAtBar(Cue& cue, double bar) {
    // The opening tempo cannot be removed: bar 1 and anything before it are refused.
    if (bar <= 1) return false;
    std::erase_if(cue.tempo.events, [&](const TempoEvent& e) { return e.startBar == bar; });
    // True says the bar was allowed, not that an event was found there.
    return true;
}

void setTempoRampOver(Cue& cue, double fromBar, double startTempo, double toBar, double endTempo) {
    const int a = wholeBar(fromBar);
    // The ramp spans at least one bar, so a request from 5 to 5 runs from 5 to 6.
    const int b = std::max(a + 1, saturatingInt(roundHalfUp(toBar)));
    std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    // Events between the ends have to go as well, because a ramp runs to the next event and would
    // stop at the first one left inside.
    eraseEventsInBars(events, a, b);
    events.push_back(TempoEvent{static_cast<double>(a), std::nullopt, startTempo, true, {}});
    events.push_back(constantAt(b, endTempo));
    sortEvents(events);
    cue.tempo.events = std::move(events);
}

bool coalesceRamp(Cue& cue, int fromBar, int toBar) {
    std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    const auto at = [&](int bar) {
        return std::find_if(events.begin(), events.end(), [&](const TempoEvent& e) { return eventBar(e) == bar; });
    };
    const auto first = at(fromBar);
    const auto last = at(toBar);
    // Checked before anything is written, so a false result leaves the cue as it was. Both end
    // bars need an event of their own; the first one in each bar counts.
    if (toBar <= fromBar || first == events.end() || last == events.end()) return false;
    // The tempos are copied out because the erase below invalidates both iterators. With 100 at
    // bar 4, 110 at 5 and 125 at 6, the result is one ramp from 100 at 4 to a constant 125 at 6.
    const double fromTempo = first->tempo;
    const double toTempo = last->tempo;
    eraseEventsInBars(events, fromBar, toBar);
    events.push_back(TempoEvent{static_cast<double>(fromBar), std::nullopt, fromTempo, true, {}});
    events.push_back(constantAt(toBar, toTempo));
    sortEvents(events);
    cue.tempo.events = std::move(events);
    return true;
}

// Changes the tempo of the first event stored at exactly this bar and keeps its ramp, bend and
// beat. setConstTempoAtBar instead replaces whatever the bar holds with one constant.
bool tuneTempoEventAtBar(Cue& cue, double bar, double tempo) {
    for (TempoEvent& e : cue.tempo.events)
        if (e.startBar == bar) {
            e.tempo = clampTempo(tempo);
            return true;
        }
    return false;
}

void setConstTempoAtBar(Cue& cue, double bar, double tempo) {
    const int b = wholeBar(bar);
    std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    eraseEventsInBars(events, b, b);
    events.push_back(constantAt(b, tempo));
    sortEvents(events);
    cue.tempo.events = std::move(events);
}

bool bendTempoEventAtBar(Cue& cue, double bar, double control) {
    const auto e = std::find_if(cue.tempo.events.begin(), cue.tempo.events.end(),
                                [&](const TempoEvent& ev) { return ev.startBar == bar; });
    // A bend shapes a ramp, so an event that holds its tempo is refused and left unchanged.
    if (e == cue.tempo.events.end() || !e->ramp) return false;
    const double c = std::clamp(control, -1.0, 2.0);
    // A control next to 0.5 is stored as no bend: 0.505 clears it, while 0.6 is kept.
    if (std::abs(c - 0.5) <= 0.01)
        e->bend.reset();
    else
        e->bend = c;
    return true;
}

std::vector<TempoEvent> solidifiedEvents(const Cue& cue, const TempoSegments& tempo, const CueReport& report) {
    // Bar 1 is included even without a hit there, so the flattened list has a tempo from the
    // start.
    std::vector<int> bounds{1};
    for (const HitReport& r : report.reports) bounds.push_back(std::max(1, r.nearestDownbeat.bar));
    // std::unique drops neighbours only, so the sort must come first. Two hits near the same
    // downbeat then share one bound instead of giving a stretch of no length.
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    const std::vector<BarSegment> bars = barSegments(cue.timeSignatures, cue.beatUnit);
    std::vector<TempoEvent> out;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const double beat0 = downbeatBeatIndex(bounds[i], bars);
        // The tempo in force at the downbeat is the answer for the last bound, which has no next
        // one, and the fallback when the stretch takes no time.
        double bpm = tempoAtBeat(tempo, beat0);
        if (i + 1 < bounds.size()) {
            const double beat1 = downbeatBeatIndex(bounds[i + 1], bars);
            const double t0 = timeAtBeat(tempo, beat0);
            const double t1 = timeAtBeat(tempo, beat1);
            // Hold time is taken out, so the constant is the average over the moving beats and the
            // holds still add their own time later. For 16 beats in 10 s with 2 s held, dt is 8
            // and the tempo 60 * 16 / 8 = 120.
            const double dt = t1 - t0 - holdSecondsBetween(cue, tempo, t0, t1);
            if (dt > 1e-6) bpm = 60 * (beat1 - beat0) / dt;
        }
        out.push_back(constantAt(bounds[i], clampTempo(bpm)));
    }
    return out;
}

void setMeterAt(Cue& cue, double bar, double numerator, double denominator) {
    const int b = wholeBar(bar);
    std::erase_if(cue.timeSignatures, [&](const TimeSignature& s) { return s.startBar == b; });
    cue.timeSignatures.push_back(TimeSignature{static_cast<double>(b), numerator, denominator});
    sortMeters(cue.timeSignatures);
    // The meter at bar 1 also sets the unit that tempos and beats are counted in; a meter further
    // on leaves it alone.
    if (b == 1) cue.beatUnit = std::max(1, saturatingInt(roundHalfUp(denominator)));
}

void editMeasureOf(Cue& cue, double bar, double tempo, double numerator, double denominator) {
    const int b = wholeBar(bar);
    const int vs = std::max(1, cue.videoStartBar);
    // A bar before the video start bar is pickup. Changing its length would move the video start,
    // so the steps below hold that in place.
    const bool pickup = b < vs;
    // Everything read from the old map, the time of the video start and the tempo and ramp of the
    // next bar, has to be taken before the meters and events change.
    const TempoSegments before = compileCueTempo(cue);
    const double oldVsSec = timeAtBar(cue, before, vs);
    const std::vector<TempoEvent> sorted = sortedTempoEvents(cue.tempo);
    const double nextTempo = tempoAtBeat(before, downbeatBeatIndex(b + 1, cue.timeSignatures, cue.beatUnit));
    bool nextRamp = false;
    // The list is sorted, so the last match wins: the event in force at the downbeat of the next
    // bar decides whether a ramp is under way there.
    for (const TempoEvent& e : sorted)
        if (e.startBar < b + 1 || (e.startBar == b + 1 && eventBeat(e) <= 1)) nextRamp = e.ramp;

    const int num = std::max(1, saturatingInt(roundHalfUp(numerator)));
    const int den = std::max(1, saturatingInt(roundHalfUp(denominator)));
    std::erase_if(cue.timeSignatures, [&](const TimeSignature& s) { return s.startBar == b; });
    cue.timeSignatures.push_back(
        TimeSignature{static_cast<double>(b), static_cast<double>(num), static_cast<double>(den)});
    sortMeters(cue.timeSignatures);

    double t = tempo;
    if (b == 1 && den != cue.beatUnit && cue.beatUnit > 0) {
        t = tempo * den / cue.beatUnit;
        cue.beatUnit = den;
    }
    std::vector<TempoEvent> events = sorted;
    eraseEventsInBars(events, b, b);
    const bool startsNext =
        std::any_of(events.begin(), events.end(), [&](const TempoEvent& e) { return eventBar(e) == b + 1; });
    // In the pickup the edit is confined to its own bar: the old tempo is stated again at the next
    // one unless an event already starts there. From the video start on, the new tempo carries
    // forward to the next event.
    if (pickup && b + 1 <= vs && !startsNext)
        events.push_back(TempoEvent{static_cast<double>(b + 1), std::nullopt, clampTempo(nextTempo), nextRamp, {}});
    events.push_back(constantAt(b, clampTempo(t)));
    sortEvents(events);
    cue.tempo.events = std::move(events);

    if (!pickup) return;
    // The start timecode moves by the opposite of what the pickup gained. If the video start was 4
    // s in and is now 5 s in, shift is -1, and at 25 frames a second the cue starts 25 frames
    // earlier, so that bar keeps its timecode.
    const double shift = oldVsSec - timeAtBar(cue, compileCueTempo(cue), vs);
    // A difference this small is rounding noise, and the start timecode is left untouched.
    if (std::abs(shift) <= 1e-6) return;
    const double frames = roundHalfUp(static_cast<double>(cueStartFrames(cue)) + shift * rateInfo(cue.rate).fps);
    // The start cannot go below frame zero; a longer pickup than that moves the video start bar
    // later.
    cue.startTC = framesToTC(std::max(0.0, frames), cue.rate);
}

void addHoldAt(Cue& cue, double bar, double beat, double seconds, HoldKind kind) {
    const double b = std::max(1.0, roundHalfUp(bar));
    const double bt = std::max(1.0, roundHalfUp(beat));
    // A hold already on the same bar and beat is replaced, so adding twice does not add up the
    // seconds.
    std::erase_if(cue.holds, [&](const Hold& h) { return h.bar == b && h.beat == bt; });
    Hold h{b, bt, std::max(MIN_HOLD_SECONDS, seconds), std::nullopt};
    if (kind == HoldKind::Caesura) h.kind = HoldKind::Caesura;
    cue.holds.push_back(h);
    std::stable_sort(cue.holds.begin(), cue.holds.end(),
                     [](const Hold& x, const Hold& y) { return x.bar != y.bar ? x.bar < y.bar : x.beat < y.beat; });
}

void removeHoldAt(Cue& cue, double bar, double beat) {
    // Compares exactly, without the rounding addHoldAt does. A beat restated for another unit can
    // be fractional, such as 2.5, and has to be passed as it is stored.
    std::erase_if(cue.holds, [&](const Hold& h) { return h.bar == bar && h.beat == beat; });
}

void setClickFrom(Cue& cue, double bar, bool on) {
    const int b = wholeBar(bar);
    std::vector<ClickSwitch> switches = cue.clickSwitches.value_or(std::vector<ClickSwitch>{});
    std::erase_if(switches, [&](const ClickSwitch& s) { return s.bar == b; });
    switches.push_back(ClickSwitch{b, on});
    std::stable_sort(switches.begin(), switches.end(),
                     [](const ClickSwitch& x, const ClickSwitch& y) { return x.bar < y.bar; });
    std::vector<ClickSwitch> cleaned;
    // The click is on until a switch says otherwise, and a switch that repeats the current state
    // is dropped. With off at 5 and on at 9, switching off from 9 leaves off at 5 alone.
    bool state = true;
    for (const ClickSwitch& s : switches)
        if (s.on != state) {
            cleaned.push_back(s);
            state = s.on;
        }
    // A click that is on throughout is stored as no list, not as an empty one.
    if (cleaned.empty())
        cue.clickSwitches.reset();
    else
        cue.clickSwitches = std::move(cleaned);
}

void applySegmentTo(Cue& cue, const ApplySegmentOpts& opts) {
    const int from = std::max(1, opts.fromBar);
    const int lands = std::max(from, opts.landsBar);
    double factor = 1;
    // The meter changes only when both numbers are given; otherwise the factor stays 1 and the
    // tempos keep their unit.
    if (opts.numerator && opts.denominator) {
        std::erase_if(cue.timeSignatures, [&](const TimeSignature& s) {
            // The meter at the landing bar survives, because the stretch ends on that bar's
            // downbeat. If from and lands are the same bar, its own meter is still replaced.
            return s.startBar == from || (s.startBar > from && s.startBar < lands);
        });
        cue.timeSignatures.push_back(TimeSignature{static_cast<double>(from), static_cast<double>(*opts.numerator),
                                                   static_cast<double>(*opts.denominator)});
        sortMeters(cue.timeSignatures);
        factor = beatUnitFactor(cue, from, opts.denominator);
    }
    std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    eraseEventsInBars(events, from, lands);
    // Runs before the new events are added, since those carry the factor already. Scaling
    // afterwards would apply it to them twice.
    for (TempoEvent& e : events) e.tempo *= factor;
    const bool ramp = opts.endTempo.has_value();
    events.push_back(TempoEvent{static_cast<double>(from), std::nullopt, opts.tempo * factor, ramp, {}});
    // The landing bar's events were erased above, so a ramp needs this constant as its target.
    // Without an end tempo the constant at from carries on to the next event after the landing
    // bar.
    if (ramp) events.push_back(constantAt(lands, *opts.endTempo * factor));
    sortEvents(events);
    cue.tempo.events = std::move(events);
}

void applyRegionTo(Cue& cue, const RegionFit& fit, const std::vector<TempoEvent>& solidified) {
    const int a = std::max(1, fit.fromBar);
    const int b = std::max(a, fit.throughBar);
    // Unlike applySegmentTo, the last bar belongs to the region, so a meter starting there is
    // removed too.
    std::erase_if(cue.timeSignatures, [&](const TimeSignature& s) { return s.startBar >= a && s.startBar <= b; });
    cue.timeSignatures.push_back(TimeSignature{static_cast<double>(a), static_cast<double>(fit.numerator),
                                               static_cast<double>(fit.denominator)});
    sortMeters(cue.timeSignatures);
    const double factor = beatUnitFactor(cue, a, fit.denominator);
    // The flattened list replaces the cue's own events, so bars outside the region get its
    // constants. It must be in the cue's beat unit from before this call, because the factor below
    // converts it.
    std::vector<TempoEvent> events = solidified;
    eraseEventsInBars(events, a, b);
    for (TempoEvent& e : events) e.tempo *= factor;
    if (fit.endTempo) {
        events.push_back(TempoEvent{static_cast<double>(a), std::nullopt, fit.tempo * factor, true, {}});
        events.push_back(constantAt(b, *fit.endTempo * factor));
    } else {
        events.push_back(constantAt(a, fit.tempo * factor));
    }
    sortEvents(events);
    cue.tempo.events = std::move(events);
}

std::vector<TempoEvent> mergeScoreTempo(const std::vector<TempoEvent>& currentSorted,
                                        const std::vector<TempoEvent>& incoming) {
    // The score's events are the base. A ramp of the cue survives when the score has an event in
    // each of its two end bars, both tempos are within tolerance and nothing lies between them.
    std::vector<TempoEvent> result = incoming;
    const auto firstAt = [&](int bar) {
        return std::find_if(result.begin(), result.end(), [&](const TempoEvent& r) { return eventBar(r) == bar; });
    };
    // Written as i + 1 < size so that an empty list does not wrap around. The last event is never
    // a start here, as a ramp there has no target.
    for (std::size_t i = 0; i + 1 < currentSorted.size(); ++i) {
        const TempoEvent& e = currentSorted[i];
        const TempoEvent& f = currentSorted[i + 1];
        if (!e.ramp) continue;
        const int eb = eventBar(e), fb = eventBar(f);
        const auto start = firstAt(eb);
        const auto end = firstAt(fb);
        if (start == result.end() || end == result.end()) continue;
        if (std::abs(start->tempo - e.tempo) > RAMP_MERGE_TOLERANCE_BPM ||
            std::abs(end->tempo - f.tempo) > RAMP_MERGE_TOLERANCE_BPM)
            continue;
        const bool between = std::any_of(result.begin(), result.end(),
                                         [&](const TempoEvent& r) { return eventBar(r) > eb && eventBar(r) < fb; });
        if (between) continue;
        // The score's event becomes the ramp again with the cue's exact tempos at both ends, so
        // small differences in the score do not shift the ramp's timing.
        start->ramp = true;
        start->tempo = e.tempo;
        if (e.bend) start->bend = e.bend;
        end->tempo = f.tempo;
    }
    return result;
}

namespace {

// Tempos and beat positions count the cue's beat unit. When a score counts in another (a 6/8 cue in eighths,
// a score read in quarters), what the cue keeps is restated in the score's unit first: a tempo of 240
// eighths is 120 quarters, beat 4 in eighths is beat 2.5 in quarters. Without this every kept number
// would play at the wrong speed, and a solved ramp could never match the score's tempos.
void restateInBeatUnit(Cue& cue, int beatUnit) {
    if (beatUnit <= 0 || cue.beatUnit <= 0 || beatUnit == cue.beatUnit) return;
    const double factor = static_cast<double>(beatUnit) / cue.beatUnit;
    // Beats count from 1, so the distance from the downbeat is scaled and not the number itself:
    // beat 1 stays 1 in any unit.
    const auto beatIn = [&](double beat) { return (beat - 1) * factor + 1; };
    for (TempoEvent& e : cue.tempo.events) {
        e.tempo *= factor;
        if (e.beat) e.beat = beatIn(*e.beat);
    }
    for (Hold& h : cue.holds) h.beat = beatIn(h.beat);
    for (HitPoint& h : cue.hits)
        if (h.lock) h.lock->beat = beatIn(h.lock->beat);
}

} // namespace

std::vector<std::string> importStructureInto(Cue& cue, const ScoreStructure& score) {
    if (!score.timeSignatures.empty()) cue.timeSignatures = score.timeSignatures;
    // Has to run before cue.beatUnit is overwritten, as it reads the old unit from the cue, and
    // before the merge, which compares tempos that must be in the same unit.
    restateInBeatUnit(cue, score.beatUnit);
    cue.beatUnit = score.beatUnit;
    if (!score.tempoEvents.empty()) cue.tempo.events = mergeScoreTempo(sortedTempoEvents(cue.tempo), score.tempoEvents);
    // Records what the score itself said, not the merged events, so ramps kept from the cue do not
    // appear in it.
    SyncedStructure synced;
    synced.timeSignatures = score.timeSignatures;
    synced.tempoEvents = score.tempoEvents;
    synced.beatUnit = score.beatUnit;
    if (!score.fermataBars.empty()) synced.fermataBars = score.fermataBars;
    cue.lastSynced = std::move(synced);

    std::vector<std::string> pins;
    // Where each hit lands under the score's structure: a mark in the bar a hit already lands in (as every
    // mark of Velvane's own template is, on whichever beat) states nothing new, so reading the template back
    // pins nothing; a pin to the bar's downbeat would grade a hit on beat 4 a beat late.
    const CueReport landing = score.marks.empty() ? CueReport{} : reportCue(cue);
    const auto landsOn = [&](const HitPoint& h, int bar) {
        for (const HitReport& r : landing.reports)
            if (r.hitId == h.id) return r.nearestBeat.bar == bar;
        // A hit with no entry in the report counts as not landing there, so its mark can pin it.
        return false;
    };
    for (const ScoreMark& mark : score.marks) {
        const std::string name = folded(mark.text);
        if (name.empty()) continue;
        HitPoint* only = nullptr;
        int matches = 0;
        for (HitPoint& h : cue.hits)
            if (!folded(h.label).empty() && folded(h.label) == name) {
                ++matches;
                only = &h;
            }
        // A name carried by several hits is ambiguous and pins none of them. A hit already pinned
        // in this bar keeps its pin, including its beat.
        if (matches != 1 || (only->lock && only->lock->bar == mark.bar)) continue;
        if (!only->lock && landsOn(*only, mark.bar)) continue;
        // A pin to another bar is moved here, on the downbeat. The landing report is not worked
        // out again, so later marks are still judged without the pins added in this loop.
        only->lock = HitLock{mark.bar, 1};
        pins.push_back("\u201c" + trimmed(only->label) + "\u201d \u2192 bar " +
                       std::to_string(displayBarOf(cue, mark.bar)));
    }
    return pins;
}

} // namespace velvane

namespace velvane {

std::optional<std::string> brokenPin(const CueReport& beforeReport, const Cue& after, const CueReport& afterReport,
                                     const std::string& exceptId) {
    // Entry i of the later report is taken to belong to hit i, so the loop stops at the shorter
    // list. The earlier report is searched by id instead, since its order may differ.
    for (std::size_t i = 0; i < after.hits.size() && i < afterReport.reports.size(); ++i) {
        const HitPoint& h = after.hits[i];
        if (!h.lock || h.id == exceptId) continue;
        const auto was = std::find_if(beforeReport.reports.begin(), beforeReport.reports.end(),
                                      [&](const HitReport& r) { return r.hitId == h.id; });
        // Only a pin that was good before can be broken. One that was already off, or is missing
        // from the earlier report, does not block the edit.
        if (was == beforeReport.reports.end() || !hitVerdict(*was).good()) continue;
        const HitVerdict now = hitVerdict(afterReport.reports[i]);
        if (now.good()) continue;
        const std::string name = h.label.empty() ? std::string("a sync point") : "\u201c" + h.label + "\u201d";
        // The first broken pin ends the search and is the one the message names, with its bar
        // given in display numbering.
        return "Not applied: " + name + ", pinned to " +
               beatPlace(displayBarOf(after, h.lock->bar), static_cast<int>(h.lock->beat)) + ", would land " +
               now.phrase + ". Solve the stretches after it again, or unpin it first";
    }
    return std::nullopt;
}

} // namespace velvane
