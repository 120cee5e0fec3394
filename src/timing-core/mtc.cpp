/*
 * Converts between timecode labels, MTC bytes and playhead seconds. Sending, mtcSendStep decides
 * what the generator should do, and quarterFramesDue walks integer quarter-frame indices, deriving
 * each one's time and data byte from its index alone. Receiving, both message forms end in
 * fixFromFields, which lets only existing labels through. Positions are held as integer counts and
 * become seconds in the last step, so rounding does not build up along a cue. The only state is
 * what callers pass in and keep.
 */
#include "timing-core/mtc.h"

#include "timing-core/exact_rate.h"

#include <cmath>

namespace velvane {
namespace {

constexpr int PIECES = 8;
constexpr std::int64_t QUARTERS_PER_FRAME = 4;

// Rounds towards minus infinity where C++ division truncates: -1 / 4 gives -1, not 0. Indices
// before label zero need this to fall in the preceding frame.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// With a positive b the result lies in 0..b-1 even for negative a: floorMod(-1, 8) is 7.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// 24:00:00:00 is not a label that may be sent; it serves only as the count one past the day's last
// frame, 2160000 at 25 fps.
std::int64_t framesPerDay(RateKey key) { return tcToFrames(Timecode{24, 0, 0, 0}, key); }

// A label is sent only when it exists at the rate: fields in range, hours within a day, and at drop-frame not
// one of the two labels skipped at the start of most minutes.
bool labelExists(const Timecode& tc, RateKey key) { return tc.hh >= 0 && tc.hh < 24 && validateTimecode(tc, key).ok; }

// Takes the hours byte in full-frame layout, hour in bits 0-4 and type in bits 5-6: 0x61 is hour 1
// at type 3, 30 fps. The hour field can hold 24 to 31, so the label check is needed even after
// masking.
std::optional<MtcFix> fixFromFields(int hoursByte, int mm, int ss, int ff) {
    const auto rate = static_cast<MtcRate>((hoursByte >> 5) & 0x3);
    const Timecode tc{hoursByte & 0x1F, mm, ss, ff};
    if (!labelExists(tc, mtcLabelRate(rate))) return std::nullopt;
    return MtcFix{tc, rate};
}

} // namespace

MtcRate mtcRateFor(RateKey key) {
    switch (key) {
    case RateKey::R24:
    case RateKey::R23_976:
        return MtcRate::fps24;
    case RateKey::R25:
        return MtcRate::fps25;
    case RateKey::R29_97df:
        return MtcRate::fps29_97df;
    case RateKey::R29_97nd:
    case RateKey::R30:
        return MtcRate::fps30;
    }
    return MtcRate::fps25;
}

// Not an inverse of mtcRateFor: 23.976 goes out as type 24 and comes back as R24. Use the result
// for counting labels, not for real speed.
RateKey mtcLabelRate(MtcRate rate) {
    switch (rate) {
    case MtcRate::fps24:
        return RateKey::R24;
    case MtcRate::fps25:
        return RateKey::R25;
    case MtcRate::fps29_97df:
        return RateKey::R29_97df;
    case MtcRate::fps30:
        return RateKey::R30;
    }
    return RateKey::R25;
}

bool mtcRateMatches(MtcRate rate, RateKey key) { return mtcRateFor(key) == rate; }

std::string_view mtcTypeText(MtcRate rate) {
    switch (rate) {
    case MtcRate::fps24:
        return "24 fps";
    case MtcRate::fps25:
        return "25 fps";
    case MtcRate::fps29_97df:
        return "29.97 drop-frame";
    case MtcRate::fps30:
        return "30 fps";
    }
    return "25 fps";
}

std::string mtcSendNote(RateKey key) {
    const std::string sent = "Sends MTC at " + std::string(mtcTypeText(mtcRateFor(key)));
    if (key == RateKey::R23_976) return sent + "; set the DAW to 23.976 (the cue's speed)";
    if (key == RateKey::R29_97nd) return sent + "; set the DAW to 29.97 non-drop (the cue's speed)";
    return sent;
}

// Validates nothing: the masks keep the data bytes below 0x80, as SysEx requires, but an
// out-of-range field would silently become another label.
MtcFullFrame encodeFullFrame(const Timecode& tc, MtcRate rate) {
    const auto hr = static_cast<std::uint8_t>((static_cast<int>(rate) << 5) | (tc.hh & 0x1F));
    return {0xF0,
            0x7F,
            0x7F,
            0x01,
            0x01,
            hr,
            static_cast<std::uint8_t>(tc.mm & 0x3F),
            static_cast<std::uint8_t>(tc.ss & 0x3F),
            static_cast<std::uint8_t>(tc.ff & 0x1F),
            0xF7};
}

std::optional<MtcFix> decodeFullFrame(std::span<const std::uint8_t> m) {
    // 7F is the "all call" device id; a message addressed to one device is still a full frame for a chaser.
    if (m.size() != MTC_FULL_FRAME_BYTES || m[0] != 0xF0 || m[1] != 0x7F || m[3] != 0x01 || m[4] != 0x01 ||
        m[9] != 0xF7)
        return std::nullopt;
    // A set top bit marks a status byte, not data. In the hours byte it would otherwise go
    // unnoticed, since fixFromFields masks it off.
    for (std::size_t i = 5; i < 9; ++i)
        if (m[i] & 0x80) return std::nullopt;
    return fixFromFields(m[5], m[6], m[7], m[8]);
}

// Even pieces carry a field's low four bits, odd ones the rest. Hour 17 at 30 fps gives 0x61 for
// piece 6 and 0x77 for piece 7, whose nibble is hour bit 4 plus the type shifted up by one.
std::uint8_t quarterFrameData(const Timecode& setTC, MtcRate rate, int piece) {
    int nibble = 0;
    switch (piece) {
    case 0:
        nibble = static_cast<int>(setTC.ff) & 0xF;
        break;
    case 1:
        nibble = (static_cast<int>(setTC.ff) >> 4) & 0x1;
        break;
    case 2:
        nibble = static_cast<int>(setTC.ss) & 0xF;
        break;
    case 3:
        nibble = (static_cast<int>(setTC.ss) >> 4) & 0x3;
        break;
    case 4:
        nibble = static_cast<int>(setTC.mm) & 0xF;
        break;
    case 5:
        nibble = (static_cast<int>(setTC.mm) >> 4) & 0x3;
        break;
    case 6:
        nibble = static_cast<int>(setTC.hh) & 0xF;
        break;
    default:
        nibble = ((static_cast<int>(setTC.hh) >> 4) & 0x1) | (static_cast<int>(rate) << 1);
        break;
    }
    return static_cast<std::uint8_t>(((piece & 0x7) << 4) | nibble);
}

std::optional<MtcFix> pushQuarterFrame(MtcQuarterFrameState& state, std::uint8_t data) {
    const int piece = (data >> 4) & 0x7;
    if (piece != state.nextPiece) {
        // A piece 0 out of turn starts a new set; anything else waits for the next piece 0.
        state.nextPiece = 0;
        if (piece != 0) return std::nullopt;
    }
    // Nibbles from an abandoned set need no clearing, because a set completes only after all eight
    // have been overwritten in order.
    state.nibbles[static_cast<std::size_t>(piece)] = static_cast<std::uint8_t>(data & 0xF);
    state.nextPiece = (piece + 1) % PIECES;
    if (piece != PIECES - 1) return std::nullopt;

    const auto& n = state.nibbles;
    const int ff = n[0] | ((n[1] & 0x1) << 4);
    const int ss = n[2] | ((n[3] & 0x3) << 4);
    const int mm = n[4] | ((n[5] & 0x3) << 4);
    const int hoursByte = n[6] | ((n[7] & 0x7) << 4); // hour bit 4 and the type in bits 5-6, as in a full frame
    const std::optional<MtcFix> set = fixFromFields(hoursByte, mm, ss, ff);
    if (!set) return std::nullopt;
    const RateKey labels = mtcLabelRate(set->rate);
    // Adding on the frame count rather than the ff field handles skipped labels and midnight:
    // drop-frame 00:00:59:28 gives 00:01:00:02, and 23:59:59:23 at 25 fps gives 00:00:00:00.
    const std::int64_t frames = floorMod(tcToFrames(set->tc, labels) + 2, framesPerDay(labels));
    return MtcFix{framesToTC(static_cast<double>(frames), labels), set->rate};
}

double quarterFrameSeconds(const MtcTimeline& timeline, std::int64_t index) {
    const ExactRate r = exactRate(timeline.rate);
    // Subtracted as integers, so a late start timecode costs the double no precision.
    const std::int64_t fromStart = index - QUARTERS_PER_FRAME * tcToFrames(timeline.startTC, timeline.rate);
    return static_cast<double>(fromStart) * static_cast<double>(r.den) /
           static_cast<double>(QUARTERS_PER_FRAME * r.num);
}

// The floor is only a first guess, and the loops below move it to the exact answer. At 25 fps from
// 01:00:00:00, 0.005 s guesses 360000, due at 0 s, and steps to 360001, due at 0.01 s.
std::int64_t firstQuarterFrameAtOrAfter(const MtcTimeline& timeline, double seconds) {
    const ExactRate r = exactRate(timeline.rate);
    const double fromStart = seconds * static_cast<double>(QUARTERS_PER_FRAME * r.num) / static_cast<double>(r.den);
    std::int64_t index = QUARTERS_PER_FRAME * tcToFrames(timeline.startTC, timeline.rate) +
                         static_cast<std::int64_t>(std::floor(fromStart));
    // The division can land a hair either side of an exact boundary; settle it on the times themselves.
    while (quarterFrameSeconds(timeline, index) < seconds) ++index;
    while (quarterFrameSeconds(timeline, index - 1) >= seconds) --index;
    return index;
}

MtcQuarterFrame quarterFrameAt(const MtcTimeline& timeline, std::int64_t index) {
    const std::int64_t frame = floorDiv(index, QUARTERS_PER_FRAME);
    // All eight pieces must name the same even frame, though the last four go out during the next
    // one. Index 360013 lies in frame 90003 but is piece 5 of the set naming 90002.
    const std::int64_t setFrame = frame - floorMod(frame, 2);
    const Timecode setTC = framesToTC(static_cast<double>(setFrame), timeline.rate);
    const int piece = static_cast<int>(floorMod(index, PIECES));
    return {index, quarterFrameSeconds(timeline, index), quarterFrameData(setTC, mtcRateFor(timeline.rate), piece)};
}

// The half-open window lets adjoining calls share a boundary without repeating or losing a quarter
// frame: at 25 fps, [0, 0.02) yields those at 0 and 0.01. When out fills up first, the rest of the
// window is left unwritten.
std::size_t quarterFramesDue(const MtcTimeline& timeline, double fromSeconds, double toSeconds,
                             std::span<MtcQuarterFrame> out) {
    std::size_t count = 0;
    for (std::int64_t i = firstQuarterFrameAtOrAfter(timeline, fromSeconds); count < out.size(); ++i) {
        const MtcQuarterFrame q = quarterFrameAt(timeline, i);
        if (q.atSeconds >= toSeconds) break;
        out[count++] = q;
    }
    return count;
}

Timecode mtcLabelAt(const MtcTimeline& timeline, double seconds) {
    const std::int64_t index = firstQuarterFrameAtOrAfter(timeline, seconds);
    // The frame that contains the playhead: the quarter frame at or before it, divided down.
    const std::int64_t at = quarterFrameSeconds(timeline, index) > seconds ? index - 1 : index;
    return framesToTC(static_cast<double>(floorDiv(at, QUARTERS_PER_FRAME)), timeline.rate);
}

double mtcPlayheadSeconds(const MtcTimeline& timeline, const Timecode& tc) {
    // Across midnight a label just after 00:00 belongs to a cue that started before it: take the difference
    // the short way round the day.
    const std::int64_t day = framesPerDay(timeline.rate);
    std::int64_t diff = floorMod(tcToFrames(tc, timeline.rate) - tcToFrames(timeline.startTC, timeline.rate), day);
    // At 25 fps, a start of 00:00:10:00 and a label of 23:59:50:00 differ by 2159500 frames, which
    // becomes -500, or 20 seconds before the start.
    if (diff >= day / 2) diff -= day;
    // The same arithmetic as the quarter frames' times, so a label and its frame's first quarter frame agree.
    const ExactRate r = exactRate(timeline.rate);
    return static_cast<double>(QUARTERS_PER_FRAME * diff) * static_cast<double>(r.den) /
           static_cast<double>(QUARTERS_PER_FRAME * r.num);
}

MtcSendStep mtcSendStep(const MtcSendState& state, const MtcTimeline& timeline, bool playing, double playheadSec,
                        double clockSec) {
    const double frame = 1.0 / rateInfo(timeline.rate).fps;
    // An empty stored timeline also compares unequal, so the first step on a fresh state rolls or
    // locates.
    const bool relabelled = state.timeline != timeline;
    MtcSendStep step{MtcSendStep::Action::none, state};
    if (playing) {
        const double predicted = state.anchorPlayheadSec + (clockSec - state.anchorClockSec);
        const double off = std::abs(playheadSec - predicted);
        // The old anchor is kept, so slow drift adds up against it until it passes the tolerance.
        // At 25 fps, 0.005 s off does nothing, 0.02 s retimes and 0.05 s rolls.
        if (state.rolling && !relabelled && off <= frame / 4) return step;
        step.action =
            !state.rolling || relabelled || off > frame ? MtcSendStep::Action::roll : MtcSendStep::Action::retime;
        step.next = {true, playheadSec, clockSec, std::nullopt, timeline};
        return step;
    }
    const std::int64_t here = tcToFrames(mtcLabelAt(timeline, playheadSec), timeline.rate);
    if (state.rolling || relabelled || state.lastLocatedFrame != here) {
        step.action = MtcSendStep::Action::locate;
        // The zero anchors are placeholders, read only while rolling, and the roll that starts
        // playback replaces them.
        step.next = {false, 0, 0, here, timeline};
    }
    return step;
}

} // namespace velvane
