#pragma once
// What the timing sheet lists: every downbeat of the open cue with its absolute timecode, feet and
// frames from the picture's first frame, seconds, and the sync point that belongs to that bar with how
// close it lands to this downbeat.

#include <optional>
#include <string>
#include <vector>

namespace velvane {

class CueStore;

struct MeasureRow {
    int bar = 1;            // as the composer numbers it
    std::string timecode;   // the downbeat's absolute timecode
    std::string feetFrames; // from the picture's first frame; "—" before it
    std::string seconds;    // "12.500"
    std::optional<std::string> hitId;
    std::string hitLabel; // its label, "—" for an unnamed one, empty without a hit
    std::string closeness;
    std::string closenessClass; // framesClass of that distance
    friend bool operator==(const MeasureRow&, const MeasureRow&) = default;
};

// `pictureStartSec`: where the picture's first frame sits on the playhead axis.
[[nodiscard]] std::vector<MeasureRow> measureRows(const CueStore& store, double pictureStartSec);

// "{n} bars · where every downbeat falls".
[[nodiscard]] std::string measureTableSubtitle(std::size_t bars);

} // namespace velvane
