#pragma once
// Decoded audio held in memory: the picture's sound, the music track, the punch noise. Built on the UI
// thread, then only read, so the audio thread can play it without locks (it holds a plain pointer; the engine
// keeps the owner alive until the audio thread has let go).
#include <memory>
#include <vector>

namespace velvane {

struct AudioBuffer {
    int sampleRate = 48000;
    std::vector<std::vector<float>> channels; // every channel has the same number of frames

    [[nodiscard]] std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    [[nodiscard]] double duration() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};
using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

} // namespace velvane
