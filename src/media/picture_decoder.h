#pragma once
// Frame-exact picture decoding with FFmpeg. One instance decodes one file on one thread at a time (the caller
// serialises); the decode-ahead cache and the filmstrip each own their own instance.
#include "media/picture_info.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace velvane {

class PictureDecoder {
  public:
    [[nodiscard]] static std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure>
    open(const std::string& path);
    // The same for a file's bytes already in memory (they must outlive the decoder), decoded on one thread
    // at pictures of at most maxPixels; every read fails once timeLimit has passed since the open, so an
    // input costs a bounded time however its container loops. A playlist or reference among the bytes
    // opens nothing else: only the bytes are read.
    struct BytesLimits {
        std::chrono::milliseconds time{1000};
        std::int64_t maxPixels = 4096 * 4096;
    };
    [[nodiscard]] static std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure>
    openBytes(std::span<const std::uint8_t> bytes, BytesLimits limits);

    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    [[nodiscard]] const PictureInfo& info() const;

    // Exactly the frame at this index (clamped to the file's frames), decoding forward from the current
    // position when that is shorter than a seek, else seeking to the keyframe at or before it. Null only on a
    // decode failure.
    [[nodiscard]] RgbFramePtr frameAt(std::int64_t index);
    // The same, also handing out the frames from keepFrom up to index that the decode passes on its way
    // (after a seek they come for free): the cache keeps them so stepping backward does not decode the
    // keyframe interval again.
    [[nodiscard]] RgbFramePtr frameAt(std::int64_t index, std::int64_t keepFrom, std::vector<RgbFramePtr>& passed);
    // The first frame of the latest keyframe interval starting in [first, last], leaving the decoder there so
    // frameAt of it costs a frame or two; nothing when no keyframe starts in that stretch, when the container
    // does not tell, or when the stretch is reached by decoding on from the current position.
    [[nodiscard]] std::optional<std::int64_t> keyframeIn(std::int64_t first, std::int64_t last);
    // Frames the codec has produced since open: what a seek or a step really cost, for tests and benchmarks.
    [[nodiscard]] std::int64_t framesDecoded() const;
    // Once decoding has run into the end of the file's data: the index of the last frame that decoded. A
    // frame asked for past it is not in the file, whatever its container claims (a truncated copy).
    [[nodiscard]] std::optional<std::int64_t> endOfData() const;
    // The frame after the last one returned (sequential playback); null past the last frame.
    [[nodiscard]] RgbFramePtr nextFrame();
    // Frames are converted to this size (the display size by default); the filmstrip asks for small tiles.
    void setOutputSize(int width, int height);

    struct State; // FFmpeg's contexts and the decode position; opaque so no FFmpeg header leaks out
    explicit PictureDecoder(std::unique_ptr<State> state);

  private:
    // Reads the streams of an opened container and opens the picture's decoder (maxPixels 0: FFmpeg's own).
    static std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure> finishOpen(std::unique_ptr<State> s,
                                                                                        std::int64_t maxPixels);
    std::unique_ptr<State> state_;
};

[[nodiscard]] const char* pictureOpenErrorName(PictureOpenError kind);

} // namespace velvane
