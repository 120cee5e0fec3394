#pragma once
// What a cue takes from the picture loaded into it: the picture's frame rate and the timecode of its
// first frame. A cue without sync points simply takes them; a cue with sync points counted at another rate
// is asked, since changing its rate must keep every sync point on the picture frame it was marked on.

#include "timing-core/cue.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct PictureFacts {
    std::optional<RateKey> rate;   // none: a rate no cue can count at
    std::optional<Timecode> start; // the picture's embedded start timecode
};

// The cue once it has taken the picture's facts, or none when it keeps what it has: only a cue without sync
// points changes. Its rate becomes the picture's; the reel's start timecode becomes its reel timecode when
// none was given, and its start when the start is still a new cue's.
[[nodiscard]] std::optional<Cue> cueTakingPicture(const Cue& cue, const PictureFacts& facts);

// The cue counted at another rate with every sync point, its start and its end on the same picture frame:
// frames are counted from the reel's first frame (its reel timecode, else its start), whose label stays.
[[nodiscard]] Cue relabelAtRate(const Cue& cue, RateKey to);

// What the composer is asked when a cue with sync points counts at another rate than its picture.
struct RateQuestion {
    RateKey pictureRate;
    std::string text;
    std::vector<std::string> options; // change (first), keep (last)
};
[[nodiscard]] std::optional<RateQuestion> pictureRateQuestion(const Cue& cue, const PictureFacts& facts);

} // namespace velvane
