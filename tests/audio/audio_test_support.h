#pragma once
// Helpers for reading rendered audio in tests.
#include <cmath>
#include <cstdint>
#include <dlfcn.h>
#include <filesystem>
#include <span>
#include <vector>

namespace velvane::test {

// PortAudio looks at every PCM that ALSA's configuration names, so ALSA loads (and unloads) many of its
// plugin modules, not only PulseAudio's.
inline void keepAlsaPluginsLoaded() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu/alsa-lib", error)) {
        // Never closed: RTLD_NODELETE keeps the library mapped even after ALSA's own dlclose.
        if (entry.path().extension() == ".so") (void)::dlopen(entry.path().c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
}

// Frames where a sound begins: a non-zero sample after at least `quiet` zero samples (or at the start). A
// click's tone starts on a zero crossing, so its onset is its start frame + 1; a buffer's first sample is its
// start frame.
inline std::vector<std::int64_t> onsets(std::span<const float> samples, int quiet = 200) {
    std::vector<std::int64_t> found;
    std::int64_t zeros = quiet;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0F) {
            ++zeros;
            continue;
        }
        if (zeros >= quiet) found.push_back(static_cast<std::int64_t>(i));
        zeros = 0;
    }
    return found;
}

} // namespace velvane::test

#include "audio/audio_engine.h"

namespace velvane::test {

// An engine with no output thread: the test renders with pump() and the clock is exactly the frames pumped.
inline AudioEngineOptions pumpedEngine(std::size_t captureFrames, bool suspended = false) {
    AudioEngineOptions options;
    options.manualClock = true;
    options.startSuspended = suspended;
    options.captureFrames = captureFrames;
    return options;
}

// An engine on the real-time null output, as on a machine without a sound card.
inline AudioEngineOptions nullOutputEngine(std::size_t captureFrames) {
    AudioEngineOptions options;
    options.output.useDevice = false;
    options.captureFrames = captureFrames;
    return options;
}

} // namespace velvane::test
