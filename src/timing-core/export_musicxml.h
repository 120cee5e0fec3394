#pragma once
// The score skeleton: a one-part MusicXML 4.0 score the composer writes into, with the cue's bars, every
// meter change, the tempo map as metronome marks (with accel./rit. words), a rehearsal mark at each sync
// point on its beat, and the holds as fermatas or caesuras on whole-bar rests. Where the printed marks alone
// would not play the cue's beats (inside a ramp, across a hold), unprinted playback tempos make each beat
// sound at its solved time (score_playback.h).

#include "timing-core/report.h"

#include <optional>
#include <string>

namespace velvane {

[[nodiscard]] std::string exportMusicXml(const Cue& cue, const std::optional<CueReport>& report = std::nullopt);

} // namespace velvane
