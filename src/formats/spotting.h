#pragma once
// Spotting-list import: sync points from whatever the spotting session or the picture editor sent.
// Three dialects, recognised without configuration: plain lines of a timecode and a label, CSV/TSV
// marker exports, and CMX3600 edit decision lists (locators when present, else each event's record-in).

#include "timing-core/rates.h"

#include <string>
#include <string_view>
#include <vector>

namespace velvane {

struct SpottedHit {
    Timecode tc;
    std::string label; // possibly empty
    friend bool operator==(const SpottedHit&, const SpottedHit&) = default;
};

// A line that looked like an entry but gave none (no timecode valid at the rate): the composer is told,
// so nothing of the list is lost unnoticed.
struct UnreadLine {
    int number = 0;     // 1-based, in the text as given
    std::string text;   // trimmed
    std::string reason; // why it gave no entry: "frame 30 is past 23 at 23.976", "no timecode"
    friend bool operator==(const UnreadLine&, const UnreadLine&) = default;
};

struct SpottingRead {
    std::vector<SpottedHit> hits; // in the order of the text
    // Plain lines and delimited rows that gave no entry (a header row is not one); in an edit decision
    // list, locator and event lines whose timecode could not be read.
    std::vector<UnreadLine> unread;
};

[[nodiscard]] SpottingRead readSpottingText(std::string_view text, RateKey rate);

// Why a line gave no entry at this rate: the first timecode on it and what is wrong with it, or "no
// timecode" when there is none to read.
[[nodiscard]] std::string unreadReason(std::string_view line, RateKey rate);

// "line 4: frame 30 is past 23 at 23.976 · 01:00:04:30 door" (the line's text cut to a readable length).
[[nodiscard]] std::string unreadLineText(const UnreadLine& line);

// The entries alone; an empty list means nothing was found.
[[nodiscard]] std::vector<SpottedHit> parseSpottingText(std::string_view text, RateKey rate);

} // namespace velvane
