#pragma once
// Conforming a cue to a recut picture: sliding everything after an edit point, matching a fresh marker
// list against the cue's sync points by name, and pairing editorial's old and new change lists into
// per-region shifts. Pure operations on the cue record; the store wraps them in its history.

#include "formats/spotting.h"
#include "timing-core/cue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velvane {

struct RippleResult {
    int shifted = 0;       // hits whose timecode was moved
    bool wholeCue = false; // the start slid too: bar and tempo timing inside the cue is untouched
};

struct RipplePreview {
    int affected = 0; // hits at or after the edit point
    bool wholeCue = false;
};

struct RespotMove {
    std::string id;
    std::string label;
    Timecode oldTC;
    Timecode newTC;
    std::int64_t deltaFrames = 0; // new - old, at the cue's rate
};

struct MissingHit {
    std::string id;
    std::string label;
    Timecode tc;
};

struct RespotDiff {
    std::vector<RespotMove> moved;
    int unchanged = 0;
    std::vector<SpottedHit> added;      // entries no current hit's name matches, unnamed ones included
    std::vector<MissingHit> missing;    // named hits absent from the new list
    std::vector<std::string> ambiguous; // names found more than once on either side: left alone
};

struct RespotOptions {
    bool addNew = true;
    bool removeMissing = false;
};

struct RespotCounts {
    int moved = 0;
    int added = 0;
    int removed = 0;
};

// One event of an editorial change list: its time in seconds and its name (possibly empty).
struct ChangeEvent {
    double seconds = 0;
    std::string label;
};

struct ChangeShift {
    double atSec = 0;    // the event's time in the old picture
    double deltaSec = 0; // new - old
    std::string label;   // the event's name, or "event {i}"
};

// Slides the cue after fromFrame (absolute frames at the cue's rate) by deltaFrames; never below frame 0.
[[nodiscard]] RippleResult rippleCue(Cue& cue, std::int64_t fromFrame, std::int64_t deltaFrames);
[[nodiscard]] RipplePreview ripplePreview(const Cue& cue, std::int64_t fromFrame);

// Names are compared trimmed and lower-cased; unnamed hits are never matched, moved or missing.
[[nodiscard]] RespotDiff respotDiff(const Cue& cue, const std::vector<SpottedHit>& entries, RateKey rate);
RespotCounts applyRespot(Cue& cue, const RespotDiff& diff, const RespotOptions& options,
                         const std::function<std::string()>& makeId);

// Pairs old events with new ones (by name first, else by position) and returns the shifts by old time.
[[nodiscard]] std::vector<ChangeShift> changeListShifts(const std::vector<ChangeEvent>& oldEvents,
                                                        const std::vector<ChangeEvent>& newEvents);
// The shift of the region a time lives in: the last event at or before it, the first event's before it.
[[nodiscard]] double shiftForTime(const std::vector<ChangeShift>& shifts, double seconds);

} // namespace velvane
