#pragma once
// What a picture file is, as the stage needs to know it before showing a frame, and the decoded frame itself.
//
// Terms used across the picture decoder:
//   frame index  the 0-based position of a frame in presentation order, counted on the file's own timestamps
//                (index = round((pts - start pts) x fps)); the frame shown at t seconds is floor(t x fps).
//   start pts    the stream's first presentation timestamp; index 0 sits there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

// The three ways opening a picture fails, each leading the stage to a different offer.
enum class PictureOpenError {
    missingFile,           // not there or not readable: the stage shows its relink prompt
    unrecognisedContainer, // not a media file we can demux (or no picture stream in it)
    noDecoder,             // the picture's codec has no decoder here: the stage offers the proxy
};

struct PictureOpenFailure {
    PictureOpenError kind;
    std::string message;
};

// An exact rational rate: 24000/1001, not 23.976.
struct FrameRate {
    std::int64_t num = 0;
    std::int64_t den = 1;
    [[nodiscard]] double fps() const { return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den); }
};

struct AudioStreamSummary {
    std::string codecName;
    int sampleRate = 0;
    int channels = 0;
};

struct PictureInfo {
    std::string path;
    std::string containerName;
    std::string codecName;
    FrameRate frameRate;
    // Frame 0's time on the file's clock (its start pts); another track of the file may start elsewhere.
    double startSeconds = 0.0;
    double durationSeconds = 0.0;
    std::int64_t frameCount = 0;
    int codedWidth = 0;
    int codedHeight = 0;
    int displayWidth = 0; // coded width with the sample aspect ratio applied
    int displayHeight = 0;
    // "HH:MM:SS:FF" (";" before the frames when drop-frame), from a QuickTime tmcd track, MXF or a stream
    // tag.
    std::optional<std::string> startTimecode;
    std::vector<AudioStreamSummary> audioStreams;
};

// One decoded picture as packed 8-bit RGB rows (3 bytes a pixel, no row padding). Immutable once made, so it
// can be shared between the decode thread, the cache and the view without copying.
struct RgbFrame {
    std::int64_t index = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    [[nodiscard]] int stride() const { return width * 3; }
};
using RgbFramePtr = std::shared_ptr<const RgbFrame>;

// The frame whose presentation interval contains t: floor(t x fps). A tiny tolerance absorbs the binary
// rounding of times that were computed as index / fps, so frameIndexAt(n / fps) is n and never n - 1.
[[nodiscard]] std::int64_t frameIndexAt(double seconds, FrameRate rate);
// The start time of a frame in seconds (lossy: a double).
[[nodiscard]] double frameStartSeconds(std::int64_t index, FrameRate rate);

} // namespace velvane
