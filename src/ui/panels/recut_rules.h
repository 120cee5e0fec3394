#pragma once
// What the recut dialog says: the shift's preview and its question, the respot difference's lines, the
// change list's summary and the notices after applying; and how a change list's entries become timed
// events.

#include "formats/conform.h"
#include "formats/spotting.h"
#include "timing-core/cue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velvane {

struct ShiftPreview {
    int hits = 0;      // sync points at or after the edit point, over the cues considered
    int wholeCues = 0; // cues that slide whole
    std::string text;  // "3 sync points on or after 01:00:10:00 will move · 1 cue slides whole (…)"
};
// `cues` are the cues considered (all of them, or the open one); the edit point is typed at `rate`, and
// each cue reads it at its own rate.
[[nodiscard]] ShiftPreview shiftPreview(const std::vector<const Cue*>& cues, const Timecode& editTC, RateKey rate);
// The question before a shift across several cues.
// Whether the cues run at more than one frame rate.
[[nodiscard]] bool mixedRates(const std::vector<Cue>& cues);
[[nodiscard]] std::string shiftAcrossQuestion(int hits, int cues, long long deltaFrames, RateKey rate, bool mixedRates);
// A kept version's name: the trimmed text, or "before recut (k)" with k the number kept so far + 1.
[[nodiscard]] std::string keptVersionName(const std::string& typed, std::size_t keptSoFar);
[[nodiscard]] std::string restoreQuestion(const std::string& name);

// "Add 2 new sync points (sting, door 2)", "Remove 1 sync point not in the new list (old cut)",
// "Left alone (name appears more than once): door".
[[nodiscard]] std::string respotAddText(const std::vector<SpottedHit>& added, RateKey rate);
[[nodiscard]] std::string respotRemoveText(const std::vector<MissingHit>& missing, RateKey rate);
[[nodiscard]] std::string respotAmbiguousText(const std::vector<std::string>& names);
[[nodiscard]] std::string respotNotice(const RespotCounts& counts);

// Entries timed by their frame count over the rate's frames per second.
[[nodiscard]] std::vector<ChangeEvent> changeEventsOf(const std::vector<SpottedHit>& entries, RateKey rate);
// "3 matched events · shifts +1.25s, -0.50s, …" (the first five shifts).
[[nodiscard]] std::string changeListSummary(const std::vector<ChangeShift>& shifts);
[[nodiscard]] std::string conformNotice(int moved);

} // namespace velvane
