#pragma once
// The sound libraries under PortAudio print what their device probing tried straight to the console: on a
// machine without a sound card, ALSA's "Unknown PCM cards.pcm.rear" lines and JACK's "server is not
// running". Before PortAudio probes, their own error printing is routed here instead, and the lines wait,
// with what the output itself tried, for the application to put them in its error log.
#include <string>
#include <vector>

namespace velvane {

// Routes ALSA's and JACK's error and info printing into the probe log. Idempotent; call before
// Pa_Initialize. The libraries' handlers are process-wide, so the log is too (bounded, under a lock).
void quietAudioLibraries();

// Adds one line the libraries printed; at most AUDIO_PROBE_KEEP are kept until taken, the rest counted.
void recordAudioProbe(std::string line);
// Adds the output's own verdict (why it plays silently); always kept, ahead of the libraries' lines.
void recordAudioOutcome(std::string line);

// The verdicts, then the libraries' lines, oldest first, then how many lines were not kept.
[[nodiscard]] std::vector<std::string> takeAudioProbeLog();

inline constexpr std::size_t AUDIO_PROBE_KEEP = 16;

} // namespace velvane
