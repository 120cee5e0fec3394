/*
 * Follows incoming MTC and reports where the playhead should be. chaseMessage takes each message
 * as it arrives and chaseSilence must be polled, since a sender that stops may send nothing more.
 * Both share one state and must be given times from the same millisecond clock.
 */
#include "timing-core/mtc_chase.h"

#include <cmath>

namespace velvane {
namespace {

// Stores the position and time that the next jump test and the silence estimate extrapolate from,
// so read the old values before calling it.
MtcChaseReport report(MtcChaseState& state, bool playing, double seconds, double nowMs) {
    state.lastSeconds = seconds;
    state.lastReportMs = nowMs;
    return {playing, seconds, nowMs, false, false, ++state.seq};
}

} // namespace

std::optional<MtcChaseReport> chaseMessage(MtcChaseState& state, const MtcTimeline& timeline,
                                           std::span<const std::uint8_t> message, double nowMs) {
    if (message.size() == 2 && message[0] == MTC_QUARTER_FRAME_STATUS) {
        // Updated for every piece, not just completed sets, so silence is measured from the last
        // byte heard.
        state.lastCodeMs = nowMs;
        const std::optional<MtcFix> fix = pushQuarterFrame(state.quarters, message[1]);
        if (!fix) return std::nullopt;
        const double frame = 1.0 / rateInfo(timeline.rate).fps;
        // The fix's frame begins with the next quarter frame, a quarter of a frame from now.
        const double seconds = mtcPlayheadSeconds(timeline, fix->tc) - frame / 4.0;
        const double expected = state.lastSeconds + (nowMs - state.lastReportMs) / 1000.0;
        // Tested before rolling is set, so the first set after a stop is no jump. At 25 fps, 80 ms
        // after a report of 10.0 s, 10.08 s is expected and 10.5 s is a jump.
        const bool jump = state.rolling && std::abs(seconds - expected) > frame;
        state.rolling = true;
        MtcChaseReport r = report(state, true, seconds, nowMs);
        r.jump = jump;
        r.rateMismatch = !mtcRateMatches(fix->rate, timeline.rate);
        return r;
    }
    const std::optional<MtcFix> full = decodeFullFrame(message);
    if (!full) return std::nullopt;
    state.lastCodeMs = nowMs;
    // A full frame relocates the sender, so pieces gathered before it must not complete a set with
    // later ones.
    state.quarters = {};
    state.rolling = false;
    MtcChaseReport r = report(state, false, mtcPlayheadSeconds(timeline, full->tc), nowMs);
    r.rateMismatch = !mtcRateMatches(full->rate, timeline.rate);
    return r;
}

std::optional<MtcChaseReport> chaseSilence(MtcChaseState& state, double nowMs) {
    // Clearing rolling below makes each stop report once, however often this is polled.
    if (!state.rolling || nowMs - state.lastCodeMs < MTC_SILENCE_MS) return std::nullopt;
    state.rolling = false;
    state.quarters = {};
    // Where the code stopped: the last position run on to the last message that arrived.
    return report(state, false, state.lastSeconds + (state.lastCodeMs - state.lastReportMs) / 1000.0, nowMs);
}

} // namespace velvane
