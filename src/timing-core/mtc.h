#pragma once
// MIDI Time Code: the bytes that carry a timecode label between machines, and when each byte is due.
//
// Glossary:
// - full frame: one SysEx message (F0 7F 7F 01 01 hr mn sc fr F7) naming a position outright; sent on a locate.
// - quarter frame: a two-byte message F1 0nnndddd carrying piece nnn (0..7) of a timecode as one nibble dddd.
//   Four go out per frame, so one set of eight spans two frames and names the frame at which its piece 0 went
//   out. A receiver that completes a set in order is therefore two frames behind: the set's timecode plus two
//   frames is the frame that begins with the next quarter frame.
// - MTC rate type: two bits in the hours byte, one of 24, 25, 29.97 drop-frame and 30. MTC carries labels, not
//   clocks: 23.976 labels count like 24 and 29.97 non-drop labels like 30, so they go out as those types (the
//   true speed is the port's business, as DAWs expect).
//
// Everything here is pure: no device, no clock. The device edge feeds bytes in and sends bytes out.

#include "timing-core/rates.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velvane {

enum class MtcRate : std::uint8_t { fps24 = 0, fps25 = 1, fps29_97df = 2, fps30 = 3 };

// The type a cue's rate goes out as.
[[nodiscard]] MtcRate mtcRateFor(RateKey key);
// The rate whose label arithmetic a type's labels follow (24, 25, 29.97df or 30).
[[nodiscard]] RateKey mtcLabelRate(MtcRate rate);
// Whether a cue at this rate reads labels of this type (23.976 reads type 24, 29.97nd reads type 30).
[[nodiscard]] bool mtcRateMatches(MtcRate rate, RateKey key);
// A type as a person reads it: "24 fps", "25 fps", "29.97 drop-frame", "30 fps".
[[nodiscard]] std::string_view mtcTypeText(MtcRate rate);
// What the port sends for a cue at this rate, and, where the type's speed is not the cue's, what the receiving
// DAW must be set to.
[[nodiscard]] std::string mtcSendNote(RateKey key);

// A decoded position: a valid label and the type it came with.
struct MtcFix {
    Timecode tc;
    MtcRate rate = MtcRate::fps25;
    friend bool operator==(const MtcFix&, const MtcFix&) = default;
};

inline constexpr std::uint8_t MTC_QUARTER_FRAME_STATUS = 0xF1;
inline constexpr std::size_t MTC_FULL_FRAME_BYTES = 10;
using MtcFullFrame = std::array<std::uint8_t, MTC_FULL_FRAME_BYTES>;

// tc must be a valid label at the type's label rate (hours 0..23).
[[nodiscard]] MtcFullFrame encodeFullFrame(const Timecode& tc, MtcRate rate);
// None when the bytes are not a full-frame message or name no valid label (a dropped drop-frame label, frames
// past the rate, hours past 23).
[[nodiscard]] std::optional<MtcFix> decodeFullFrame(std::span<const std::uint8_t> message);

// The data byte (0nnndddd) of piece 0..7 of a set naming setTC.
[[nodiscard]] std::uint8_t quarterFrameData(const Timecode& setTC, MtcRate rate, int piece);

// What a receiver keeps between quarter frames: the nibbles of the set in progress and the piece it expects.
struct MtcQuarterFrameState {
    std::array<std::uint8_t, 8> nibbles{};
    int nextPiece = 0; // a set counts only when its pieces arrive 0, 1, ..., 7 without a gap
};

// Feeds one quarter frame's data byte. When it completes an in-order set, answers the set's label plus two
// frames (wrapping at midnight): the frame that begins as the next quarter frame arrives. A piece out of order
// abandons the set in progress; a complete set naming no valid label answers none.
[[nodiscard]] std::optional<MtcFix> pushQuarterFrame(MtcQuarterFrameState& state, std::uint8_t data);

// Generating: a cue's playhead seconds run from its start timecode at its rate.
struct MtcTimeline {
    Timecode startTC;
    RateKey rate = RateKey::R25;
    friend bool operator==(const MtcTimeline&, const MtcTimeline&) = default;
};

// One quarter frame on the timeline. index counts quarter frames from label 00:00:00:00 (four per frame), so
// piece = index mod 8 and sets begin on even frame counts.
struct MtcQuarterFrame {
    std::int64_t index = 0;
    double atSeconds = 0.0; // playhead seconds at which it is due
    std::uint8_t data = 0;
};

// Playhead seconds at which quarter frame index is due.
[[nodiscard]] double quarterFrameSeconds(const MtcTimeline& timeline, std::int64_t index);
// The first quarter frame due at or after playhead seconds.
[[nodiscard]] std::int64_t firstQuarterFrameAtOrAfter(const MtcTimeline& timeline, double seconds);
[[nodiscard]] MtcQuarterFrame quarterFrameAt(const MtcTimeline& timeline, std::int64_t index);
// The quarter frames due in [fromSeconds, toSeconds) of playhead time, in order, written to out; answers how
// many were written (at most out.size(): the caller's block bounds the count). Allocates nothing, so it can
// run on the thread that reads the audio clock.
std::size_t quarterFramesDue(const MtcTimeline& timeline, double fromSeconds, double toSeconds,
                             std::span<MtcQuarterFrame> out);
// The label of the frame under the playhead (the frame that contains it, not the nearest), for a full frame.
[[nodiscard]] Timecode mtcLabelAt(const MtcTimeline& timeline, double seconds);
// Playhead seconds of an incoming label read at the cue's rate (the label's frame start).
[[nodiscard]] double mtcPlayheadSeconds(const MtcTimeline& timeline, const Timecode& tc);

// What the generator is told as the transport moves. The stage's playhead advances on the master clock, so
// while rolling it stays where the generator's anchor says it is; when it does not, it was moved.
struct MtcSendState {
    bool rolling = false;
    double anchorPlayheadSec = 0; // the generator's anchor while rolling
    double anchorClockSec = 0;
    std::optional<std::int64_t> lastLocatedFrame; // the frame named by the last full frame while stopped
    std::optional<MtcTimeline> timeline;          // the cue's start and rate the last step saw
};

struct MtcSendStep {
    enum class Action { none, roll, retime, locate };
    Action action = Action::none;
    MtcSendState next;
};

// One look at the transport (after every playhead change and display frame):
// - starting to play, or a playing playhead more than a frame from the anchor's (seek, scrub, loop wrap, a
//   followed master's jump): roll, which sends a full frame and restarts the quarter frames;
// - a playing playhead that bent away by more than a quarter frame but less than a frame (a followed master's
//   drift correction): retime, a new anchor without a full frame;
// - stopping, or a stopped playhead moving to another frame: locate, one full frame;
// - the cue's start timecode or rate changed: a roll while playing, a locate while stopped (the labels moved);
// - otherwise nothing.
[[nodiscard]] MtcSendStep mtcSendStep(const MtcSendState& state, const MtcTimeline& timeline, bool playing,
                                      double playheadSec, double clockSec);

} // namespace velvane
