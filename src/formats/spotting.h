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

// Entries in the order of the text. Lines without a timecode valid at the rate are skipped; an empty
// list means nothing was found.
[[nodiscard]] std::vector<SpottedHit> parseSpottingText(std::string_view text, RateKey rate);

} // namespace velvane
