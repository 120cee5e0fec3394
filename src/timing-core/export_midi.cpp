/*
 * Writes a cue's tempo map, meters and hits as a one-track MIDI file. midiTempoSteps turns the
 * solved map into constant tempos, one per grid beat or part of a beat, each spending the time the
 * map gives that stretch. exportMidiTempoChecked adds meter and marker events at absolute ticks,
 * sorts them, converts ticks to deltas and puts the header in front. Both count ticks from bar 1's
 * downbeat through toTick, which is what keeps markers and tempo changes aligned.
 */
#include "timing-core/export_midi.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/bars.h"
#include "timing-core/export_meters.h"
#include "timing-core/numbers.h"
#include "timing-core/report.h"
#include "timing-core/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace velvane {

namespace {

// ASCII look-alikes of U+00C0 .. U+00FF.
constexpr std::array<std::string_view, 64> LATIN1_FOLD{
    "A", "A", "A", "A", "A", "A", "AE", "C", "E",  "E",  "E", "E", "I", "I", "I", "I", "D",  "N", "O",  "O", "O", "O",
    "O", "x", "O", "U", "U", "U", "U",  "Y", "Th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e",  "e", "e", "e",
    "i", "i", "i", "i", "d", "n", "o",  "o", "o",  "o",  "o", "/", "o", "u", "u", "u", "u",  "y", "th", "y"};

// One code point may become up to three characters, so midiText has to check the length again
// after appending.
std::string_view foldCodePoint(char32_t cp) {
    if (cp >= 0xC0 && cp <= 0xFF) return LATIN1_FOLD[cp - 0xC0];
    switch (cp) {
    case 0xA0:
        return " ";
    case 0xB7:
        return ".";
    case 0x152:
        return "OE";
    case 0x153:
        return "oe";
    case 0x2013:
    case 0x2014:
        return "-";
    case 0x2018:
    case 0x2019:
        return "'";
    case 0x201C:
    case 0x201D:
        return "\"";
    case 0x2026:
        return "...";
    case 0x2192:
        return "->";
    default:
        return "?";
    }
}

// The next code point of UTF-8 text; a malformed byte reads as one unknown character.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xC3 shifted right by 5 is 6, so two
    // bytes. A continuation byte such as 0x80 matches no case and gives 0.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t cp = len == 1 ? b0 : (b0 & (0x7F >> len));
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b >> 6) != 2) {
            // Step over the lead byte alone, so the byte that broke the sequence is read again as
            // a possible start.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Most significant byte first, as MIDI files store their numbers.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Writes the event without its delta time, which the caller has to put before it. The length
// counts bytes.
void appendText(std::vector<std::uint8_t>& out, std::uint8_t type, const std::string& text) {
    out.push_back(0xFF);
    out.push_back(type);
    appendVlq(out, static_cast<double>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

struct MidiEvent {
    // Absolute tick from bar 1; it becomes a delta only after sorting.
    std::int64_t tick = 0;
    bool isMeter = false;
    std::vector<std::uint8_t> body; // the meta event after its delta
};

// Rounds from the absolute beat, never from a previous tick, so rounding errors do not add up
// along the cue.
std::int64_t toTick(double beat, double ticksPerBeat) { return saturatingInt64(roundHalfUp(beat * ticksPerBeat)); }

// The SMPTE offset's frame-rate code (bits 5-6 of its hours byte) as DAWs read it: 0 = 24, 1 = 25,
// 2 = 30 drop-frame (29.97 DF), 3 = 30. The two pulled-down rates without a code of their own are written
// as the code whose labels they count (23.976 as 24, 29.97 non-drop as 30) and named in a text event.
struct SmpteRate {
    std::uint8_t code = 0;
    const char* note = nullptr; // the text event for a rate the code does not say
};

SmpteRate smpteRate(RateKey rate) {
    switch (rate) {
    case RateKey::R24:
        return {0, nullptr};
    case RateKey::R23_976:
        return {0, "SMPTE offset at 23.976 fps (written as 24)"};
    case RateKey::R25:
        return {1, nullptr};
    case RateKey::R29_97df:
        return {2, nullptr};
    case RateKey::R29_97nd:
        return {3, "SMPTE offset at 29.97 fps non-drop (written as 30)"};
    case RateKey::R30:
        return {3, nullptr};
    }
    return {};
}

// Clamps into 0 .. below - 1, so an out-of-range timecode field cannot wrap when cast to a byte.
std::uint8_t byteIn(std::int64_t value, std::int64_t below) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, below - 1));
}

} // namespace

// maxChars limits the output, not the input. Folding can overshoot it, as when "..." is added with
// one place left, hence the final cut. Control characters become spaces, so a label stays on one
// line.
std::string midiText(std::string_view utf8, std::size_t maxChars) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size() && out.size() < maxChars) {
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x20 || cp == 0x7F)
            out += ' ';
        else if (cp < 0x80)
            out += static_cast<char>(cp);
        else
            out += foldCodePoint(cp);
    }
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

// Splits the value into 7-bit groups, lowest first, and writes them highest first with the top bit
// set on every byte but the last. 200 gives groups 72 and 1, written as 0x81 0x48. Negative and
// non-finite values are written as a single zero byte.
void appendVlq(std::vector<std::uint8_t>& out, double value) {
    const double r = roundHalfUp(value);
    // The cap stays below 2^64, where the cast would be undefined; ten groups hold all 64 bits.
    auto v = static_cast<std::uint64_t>(std::isfinite(r) && r > 0 ? std::min(r, 1.8e19) : 0.0);
    std::array<std::uint8_t, 10> groups{};
    int n = 0;
    do {
        groups[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    for (int k = n - 1; k >= 0; --k)
        out.push_back(static_cast<std::uint8_t>(groups[static_cast<std::size_t>(k)] | (k > 0 ? 0x80 : 0)));
}

// Times the start and end of each grid beat on the compiled map and gives the beat one constant
// tempo that lasts exactly that long. Inside a ramp the tempo is therefore an average, yet the
// next beat still begins at its solved time. Beats with a hit that would sound noticeably off are
// split further.
MidiTempoSteps midiTempoSteps(const Cue& cue, const TempoStepOptions& options) {
    MidiTempoSteps result;
    const TempoSegments compiled = compileCueTempo(cue);
    const std::vector<TimeSignature> sigs = normalizeTimeSignatures(cue.timeSignatures);
    const double unit = cue.beatUnit;
    // PPQ counts ticks per quarter note, so a cue counted in eighths (unit 8) has PPQ / 2 ticks
    // per beat.
    const double ticksPerBeat = static_cast<double>(PPQ) * 4 / unit;

    double lastSec = 0;
    for (const HitPoint& h : cue.hits) {
        const double s = hitRelSeconds(cue, h);
        if (std::isfinite(s)) lastSec = std::max(lastSec, s);
    }
    const double lastHitBeat = lastSec > 0 ? beatAtTime(compiled, lastSec) : 0;
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    const double lastEventBeat = downbeatBeatIndex(saturatingInt(events.back().startBar), sigs, unit);
    const double bpb = beatsPerBar(sigs.front(), unit);
    // In plain 4/4 with nothing late, reach is 16 beats and endBeat 20, five bars in all.
    double reach = std::max({std::isfinite(lastHitBeat) ? lastHitBeat : 0.0, lastEventBeat, 4 * bpb,
                             std::isfinite(options.throughBeat) ? options.throughBeat : 0.0});
    // A damaged cue (an absurd tempo or hour) must not ask for billions of steps.
    reach = std::min(reach, MAX_GRID_BEATS);
    const double endBeat = std::ceil(reach) + bpb;

    const int endBar = beatIndexToBarBeat(endBeat, sigs, unit).bar;
    std::vector<double> points;
    for (const EnumeratedBeat& b : enumerateBeats(std::max(2, endBar + 1), sigs, unit))
        if (b.beatIndex <= endBeat) points.push_back(b.beatIndex);
    std::vector<double> spanEnds(points.size());
    // The last point has no successor, so its span is taken as one beat.
    for (std::size_t i = 0; i < points.size(); ++i) spanEnds[i] = i + 1 < points.size() ? points[i + 1] : points[i] + 1;
    // Both lists ascend, so each is timed in one forward pass.
    const std::vector<double> startTimes = timesAtAscendingBeats(compiled, points);
    const std::vector<double> endTimes = timesAtAscendingBeats(compiled, spanEnds);

    // A sync point inside a beat whose tempo moves (a ramp) would sound at the beat's average tempo, off
    // its real moment; when that is more than half a millisecond, the beat is cut at the marker's tick so
    // the marker sounds at the hit's time. The beats themselves stay where they are.
    std::vector<std::vector<std::pair<std::int64_t, double>>> cuts(points.size());
    for (const HitPoint& h : options.markerCuts ? cue.hits : std::vector<HitPoint>{}) {
        const double rel = hitRelSeconds(cue, h);
        const double beat = beatAtTime(compiled, rel);
        // Written as a negated test so that NaN is skipped along with hits before bar 1.
        if (!(beat >= 0) || points.empty()) continue;
        const std::int64_t tick = toTick(beat, ticksPerBeat);
        // upper_bound finds the first grid point after the hit, so the one before it starts the
        // beat that holds it. A hit exactly on a grid point belongs to the beat starting there.
        const auto after = std::upper_bound(points.begin(), points.end(), beat);
        if (after == points.begin()) continue;
        const auto i = static_cast<std::size_t>(after - points.begin() - 1);
        const std::int64_t from = toTick(points[i], ticksPerBeat);
        const std::int64_t to = toTick(spanEnds[i], ticksPerBeat);
        // A hit on a beat's edge already has that edge's time, and cutting there would make a part
        // of zero ticks.
        if (tick <= from || tick >= to) continue;
        const double beats = std::max(1e-9, spanEnds[i] - points[i]);
        const double average = (endTimes[i] - startTimes[i]) / beats; // seconds per beat
        // With a beat starting at 10 s and averaging 0.5 s, a marker halfway through sounds at
        // 10.25 s. If the hit lies at 10.2507 s, the 0.7 ms difference calls for a cut.
        const double heard = startTimes[i] + static_cast<double>(tick - from) / ticksPerBeat * average;
        if (std::fabs(heard - rel) > 0.5e-3) cuts[i].emplace_back(tick, rel);
    }

    std::int64_t previous = -1;
    double owedMicros = 0; // time a too-long beat could not carry, still to be made up
    // Adds one tempo step, in microseconds per quarter note, for a stretch that is quarters long.
    // Calls must come in ascending time order, because owedMicros and previous carry over from one
    // to the next.
    auto emit = [&](std::int64_t tick, double exact, double quarters, double beatIndex, double seconds) {
        auto mpqn = static_cast<std::int64_t>(std::max(1.0, roundHalfUp(exact)));
        if (owedMicros > 0 || mpqn > MAX_MPQN) {
            // The debt is spread over this stretch's length. If a one-quarter beat needs 600,000
            // more than MAX_MPQN, that much is owed; a following quarter of 500,000 is then
            // written as 1,100,000 and the debt is cleared.
            const double wanted = exact + owedMicros / quarters;
            mpqn = static_cast<std::int64_t>(std::clamp(roundHalfUp(wanted), 1.0, static_cast<double>(MAX_MPQN)));
            // Only the stretch that starts a debt adds a warning, not those that pay it off.
            if (owedMicros <= 0) {
                const BarBeat at = beatIndexToBarBeat(beatIndex, sigs, unit);
                result.warnings.push_back("The beat at bar " + std::to_string(displayBarOf(cue, at.bar)) + ", beat " +
                                          formatJsNumber(at.beat) + " lasts " + formatRounded(seconds, 2) +
                                          " s, longer than a MIDI tempo can hold; the beats after it play faster "
                                          "until the time is made up");
            }
            owedMicros = std::max(0.0, (wanted - static_cast<double>(mpqn)) * quarters);
        }
        // Runs of equal tempo collapse into their first step. The initial -1 can match no tempo,
        // so the first step is always written.
        if (mpqn != previous) result.steps.push_back({tick, mpqn});
        previous = mpqn;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double beats = std::max(1e-9, spanEnds[i] - points[i]);
        const double seconds = endTimes[i] - startTimes[i];
        if (cuts[i].empty()) {
            // Converts seconds per beat to microseconds per quarter: 0.5 s per quarter (unit 4)
            // and 0.25 s per eighth (unit 8) both give 500,000.
            emit(toTick(points[i], ticksPerBeat), seconds / beats * 1e6 * unit / 4, beats * 4 / unit, points[i],
                 seconds);
            continue;
        }
        std::vector<std::pair<std::int64_t, double>> edges{{toTick(points[i], ticksPerBeat), startTimes[i]}};
        // Sorting by tick, then time, lets the strict test below keep the earliest of several hits
        // sharing a tick. It also guarantees that each part has a positive length, which the
        // division by quarters needs.
        std::sort(cuts[i].begin(), cuts[i].end());
        for (const auto& c : cuts[i])
            if (c.first > edges.back().first) edges.push_back(c);
        edges.emplace_back(toTick(spanEnds[i], ticksPerBeat), endTimes[i]);
        for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
            const double quarters = static_cast<double>(edges[k + 1].first - edges[k].first) / PPQ;
            // Parts run from edge to edge in real time, so together they spend the whole beat and
            // the next one is not moved.
            const double part = std::max(0.0, edges[k + 1].second - edges[k].second);
            emit(edges[k].first, part * 1e6 / quarters, quarters, points[i], seconds);
        }
    }
    result.endTick = toTick(endBeat, ticksPerBeat);
    return result;
}

// Gathers all events with absolute ticks, then assembles the track and finally the header, which
// needs the finished track's size.
MidiExport exportMidiTempoChecked(const Cue& cue) {
    const std::vector<TimeSignature> sigs = normalizeTimeSignatures(cue.timeSignatures);
    const double unit = cue.beatUnit;
    const double ticksPerBeat = static_cast<double>(PPQ) * 4 / unit;
    MidiTempoSteps steps = midiTempoSteps(cue);

    std::vector<MidiEvent> events;
    // Only where the meter changes: a restated 4/4 would show in the DAW as a change that is none.
    for (const TimeSignature& s : meterChanges(cue.timeSignatures)) {
        MidiEvent e;
        e.tick = toTick(downbeatBeatIndex(saturatingInt(s.startBar), sigs, unit), ticksPerBeat);
        e.isMeter = true;
        // MIDI stores the denominator as a power of two, so 8 is written as 3.
        const double dd = std::max(0.0, roundHalfUp(std::log2(s.denominator)));
        e.body = {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(s.numerator), static_cast<std::uint8_t>(dd), 24, 8};
        events.push_back(std::move(e));
    }
    for (const TempoStep& t : steps.steps) {
        MidiEvent e;
        e.tick = t.tick;
        // The tempo takes three bytes, highest first: 500,000 becomes 07 A1 20. The limit MAX_MPQN
        // sets in midiTempoSteps has to fit in 24 bits, or the top would be lost here.
        e.body = {0xFF,
                  0x51,
                  0x03,
                  static_cast<std::uint8_t>(t.mpqn >> 16),
                  static_cast<std::uint8_t>(t.mpqn >> 8),
                  static_cast<std::uint8_t>(t.mpqn)};
        events.push_back(std::move(e));
    }
    const TempoSegments compiled = compileCueTempo(cue);
    for (const HitPoint& h : cue.hits) {
        const double beat = beatAtTime(compiled, hitRelSeconds(cue, h));
        if (!(beat >= 0)) continue; // before bar 1, or not a number
        MidiEvent e;
        e.tick = toTick(beat, ticksPerBeat);
        appendText(e.body, 0x06, midiText(h.label.empty() ? "sync point" : h.label, 60));
        events.push_back(std::move(e));
    }
    // On a shared tick the meter comes first. The sort is stable and tempos were added before
    // markers, so a tempo change also precedes a marker on its tick.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : (a.isMeter && !b.isMeter);
    });

    std::vector<std::uint8_t> track;
    track.push_back(0);
    appendText(track, 0x03, midiText("Velvane tempo - " + cue.name, 120));
    // Tick 0 is bar 1's downbeat, which lies at the cue's start timecode: the file carries no count-off, so
    // the offset is the start itself and a DAW that honours it puts bar 1 on the picture.
    const SmpteRate smpte = smpteRate(cue.rate);
    const Timecode& start = cue.startTC;
    // The rate code sits above the five hour bits: drop-frame at hour 1 gives 2 << 5 | 1 = 65.
    // Hours wrap at 24, while the other fields are clamped to their last valid value.
    track.insert(track.end(),
                 {0, 0xFF, 0x54, 0x05, static_cast<std::uint8_t>(smpte.code << 5 | byteIn(start.hh % 24, 24)),
                  byteIn(start.mm, 60), byteIn(start.ss, 60), byteIn(start.ff, rateInfo(cue.rate).nominal), 0});
    if (smpte.note) {
        track.push_back(0);
        appendText(track, 0x01, smpte.note);
    }
    std::int64_t at = 0;
    for (const MidiEvent& e : events) {
        // Each delta counts from the event before it, so this relies on the sort above; a later
        // tick first would make the difference negative, which appendVlq writes as zero.
        appendVlq(track, static_cast<double>(e.tick - at));
        track.insert(track.end(), e.body.begin(), e.body.end());
        at = e.tick;
    }
    // The track runs on to endTick, or ends at once when the last event already lies beyond it.
    appendVlq(track, static_cast<double>(std::max<std::int64_t>(0, steps.endTick - at)));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    MidiExport out;
    out.bytes = {'M', 'T', 'h', 'd'};
    // The header's length covers the three 16-bit values after it: format 0, one track and the
    // ticks per quarter.
    appendU32(out.bytes, 6);
    appendU16(out.bytes, 0);
    appendU16(out.bytes, 1);
    appendU16(out.bytes, PPQ);
    out.bytes.insert(out.bytes.end(), {'M', 'T', 'r', 'k'});
    appendU32(out.bytes, static_cast<std::uint32_t>(track.size()));
    out.bytes.insert(out.bytes.end(), track.begin(), track.end());
    out.warnings = std::move(steps.warnings);
    return out;
}

// Drops the warnings, so a caller that wants to report overlong beats needs the checked variant.
std::vector<std::uint8_t> exportMidiTempo(const Cue& cue) { return exportMidiTempoChecked(cue).bytes; }

} // namespace velvane
