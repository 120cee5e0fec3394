#pragma once
// Linear timecode beside the click: the cue's timecode as an audio signal (SMPTE LTC, biphase-mark, 80 bits a
// frame), so a recorder or a DAW that reads LTC from a track lines up with the click without any arithmetic.
//
// The code runs at the cue's rate from the cue's start timecode at bar 1 and covers the whole click file,
// count-off included (the count-off carries the labels before the start), with every LTC frame starting on
// the sample where its picture frame starts. 23.976 and 29.97 are encoded at their true speeds; 29.97
// drop-frame sets the drop-frame flag.
#include "audio/click_wav.h"
#include "timing-core/report.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velvane {

inline constexpr double LTC_LEVEL_DBFS = -6.0;

// Mono LTC samples, `frames` long, whose sample 0 is playhead second `fromSeconds` of a cue starting at
// startTC. Labels wrap at midnight both ways.
[[nodiscard]] std::vector<float> renderLtcSamples(const Timecode& startTC, RateKey rate, double fromSeconds,
                                                  std::int64_t frames, int sampleRate);

// The code the LTC carries at the click file's first sample: the cue's start less the count-off, the frame
// under that sample (labels wrap at midnight).
[[nodiscard]] Timecode ltcCodeAtFileStart(const Cue& cue, const CueReport& report);

// The click file with LTC on a second channel: click left, LTC right, the click file's length, count-off and
// time reference.
[[nodiscard]] std::vector<std::uint8_t> renderCueClickLtcWav(const Cue& cue, const CueReport& report, int sampleRate,
                                                             std::optional<std::uint32_t> noiseSeed = std::nullopt);
// LTC alone, mono, sample for sample as long as the click file and with its time reference, so the two lie
// side by side on a timeline.
[[nodiscard]] std::vector<std::uint8_t> renderCueLtcWav(const Cue& cue, const CueReport& report, int sampleRate);

} // namespace velvane
