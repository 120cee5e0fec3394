#pragma once
// Chasing incoming MIDI Time Code: what the stream of messages says the master's transport is doing, as the
// same playback reports a followed notation program gives (playing, playhead seconds, when), so the stage
// mirrors either master through one path.
//
// - A completed quarter-frame set: the master rolls at that position (two frames after the set's label, less
//   the quarter frame still to come).
// - A full frame: the master located there and is not rolling (a stop, or a seek while stopped).
// - No code for MTC_SILENCE_MS while rolling: the master stopped where the code stopped.
// - A position more than a frame away from where the rolling code should be: a jump, which the stage takes
//   as a locate, never as drift to be bent away.
#include "timing-core/mtc.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velvane {

inline constexpr double MTC_SILENCE_MS = 250;

struct MtcChaseReport {
    bool playing = false;
    double seconds = 0;        // playhead seconds at atMs
    double atMs = 0;           // when the message arrived, on the caller's millisecond clock
    bool jump = false;         // rolling code that moved by more than a frame
    bool rateMismatch = false; // the code's type is not the cue's (read at the cue's rate all the same)
    std::int64_t seq = 0;      // counts reports from 1
};

struct MtcChaseState {
    MtcQuarterFrameState quarters;
    bool rolling = false;
    double lastCodeMs = 0;   // the last MTC message of any kind
    double lastSeconds = 0;  // the last position reported
    double lastReportMs = 0; // when it held
    std::int64_t seq = 0;
};

// One incoming MIDI message. Anything that is not MTC answers none and changes nothing.
[[nodiscard]] std::optional<MtcChaseReport> chaseMessage(MtcChaseState& state, const MtcTimeline& timeline,
                                                         std::span<const std::uint8_t> message, double nowMs);
// Called now and then (the UI's poll): the stop report once rolling code has been silent for MTC_SILENCE_MS.
[[nodiscard]] std::optional<MtcChaseReport> chaseSilence(MtcChaseState& state, double nowMs);

} // namespace velvane
