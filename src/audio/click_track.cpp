/*
 * Assembles a cue's click-track export in memory: one report supplies both the count-off and the
 * clicks, hits included, and renderClickWav turns them into the bytes returned.
 */
#include "audio/click_track.h"

#include "audio/click_policy.h"

namespace velvane {

std::vector<std::uint8_t> renderCueClickWav(const Cue& cue, const CueReport& report, int sampleRate,
                                            std::optional<std::uint32_t> noiseSeed) {
    ClickWavOpts opts;
    opts.sampleRate = sampleRate;
    opts.countOff = countOffClicks(report);
    opts.bwfStartSeconds = tcToSeconds(cue.startTC, cue.rate);
    opts.noiseSeed = noiseSeed;
    const std::vector<ClickEvent> events = buildClickEvents(cue, report, true);
    return renderClickWav(events, 1.0, opts);
}

} // namespace velvane
