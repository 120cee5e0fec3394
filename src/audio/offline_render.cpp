/*
 * Turns a list of timed clicks into mono samples by driving a VoiceMixer block by block. A
 * time-sorted copy of the list is walked once alongside the blocks, and a click is handed over
 * just before the block that holds its start frame. Clicks that round to the end of the render or
 * later are never started.
 */
#include "audio/offline_render.h"

#include "audio/voice_mixer.h"

#include <algorithm>
#include <cmath>

namespace velvane {

std::vector<float> renderClicksOffline(std::span<const ScheduledClick> clicks, int sampleRate, std::int64_t frames,
                                       float masterGain, const AudioBuffer* punchNoise) {
    constexpr int kBlock = 1024;
    std::vector<ScheduledClick> sorted(clicks.begin(), clicks.end());
    // The walk below stops at the first click not yet due, so it relies on time order; clicks at
    // equal times keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScheduledClick& a, const ScheduledClick& b) { return a.atSeconds < b.atSeconds; });
    VoiceMixer mixer(sampleRate, 256, kBlock);
    mixer.setBusGain(AudioBus::click, masterGain);
    // A negative length gives an empty result.
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(0, frames)));
    std::vector<float> stereo(static_cast<std::size_t>(kBlock) * 2);
    std::size_t next = 0;
    VoiceId id = 1;
    for (std::int64_t blockStart = 0; blockStart < frames; blockStart += kBlock) {
        // The last block may be short: 2500 frames render as 1024, 1024 and 452.
        const int n = static_cast<int>(std::min<std::int64_t>(kBlock, frames - blockStart));
        // Voices are started block by block so a long list never needs more slots than clicks that overlap.
        while (next < sorted.size() && std::llround(sorted[next].atSeconds * sampleRate) < blockStart + n) {
            VoiceStart v;
            v.id = id++;
            // At 48000 Hz a click at 0.05 s gets frame 2400 and is started with the block at 2048.
            v.startFrame = std::llround(sorted[next].atSeconds * sampleRate);
            v.kind = sorted[next].kind;
            v.noise = punchNoise;
            mixer.start(v, blockStart);
            ++next;
        }
        mixer.render(stereo.data(), n, blockStart);
        // Keeps the first sample of each stereo pair.
        for (int i = 0; i < n; ++i)
            out[static_cast<std::size_t>(blockStart + i)] = stereo[2 * static_cast<std::size_t>(i)];
    }
    return out;
}

} // namespace velvane
