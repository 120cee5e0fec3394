#pragma once
// Decoding the sound of a media file, whatever its container: the first decodable audio track is
// opened and every decoded buffer is handed over as interleaved 32-bit floats. Peaks and PCM
// (audio_peaks.h, audio_pcm.h) are built on this one path so both see the same samples.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velvane {

// Buffering of the file reader under the demuxer: the file is read once, sequentially.
inline constexpr std::size_t MEDIA_READ_BUFFER_BYTES = 64 * 1024;

// Receives what the decoder produces. `begin` comes once, before any buffer, with the track's own
// sample rate (the one the container states, which both answers report) and, as a hint, its length.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // `estimatedFrames` is the container's idea of the length (0 when it has none), only a sizing hint.
    virtual void begin(int sampleRate, std::int64_t estimatedFrames) = 0;
    // `samples` holds frames × channels interleaved floats, nominally -1 … 1 (float sources may
    // exceed it). Answering false stops reading: the caller has all it wants.
    virtual bool buffer(const float* samples, int frames, int channels) = 0;
    // Once, before the first buffer, when the decoder stamps it: the time of the first decoded sample on the
    // file's clock, in seconds. Not zero when the track starts later or earlier than the file (a start
    // time stamp, an edit list's offset); encoder priming the decoder keeps is counted in it too.
    virtual void startsAt(double seconds) { (void)seconds; }
};

// Opens `path`, takes the first track whose codec is known and which states a sample rate, and
// decodes it to the end. Corrupt packets are skipped; a read error ends decoding and what was
// decoded so far stands. Answers the failure text, or nothing when the track was decoded:
// the system's text when the file cannot be opened, "unrecognized container: {detail}",
// "no audio track" or "unsupported audio codec: {detail}".
[[nodiscard]] std::optional<std::string> decodeFirstAudioTrack(const std::string& path, AudioSink& sink);
// The same for a whole file already read into memory; the container is recognised from its content
// alone. The bytes must outlive the call only.
[[nodiscard]] std::optional<std::string> decodeFirstAudioTrack(std::span<const std::uint8_t> bytes, AudioSink& sink);

} // namespace velvane
