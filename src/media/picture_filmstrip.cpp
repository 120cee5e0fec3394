#include "media/picture_filmstrip.h"

#include "media/picture_decoder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace velvane {

int filmstripCount(double durationSeconds) {
    // Halves round up, as every rounding in the product does.
    const auto n = static_cast<int>(std::floor(durationSeconds / 1.5 + 0.5));
    return std::clamp(n, 12, 48);
}

int filmstripTileHeight(int pictureWidth, int pictureHeight) {
    const double h =
        std::floor(FILMSTRIP_TILE_WIDTH * static_cast<double>(pictureHeight) / std::max(1, pictureWidth) + 0.5);
    return std::max(24, static_cast<int>(h));
}

std::vector<double> filmstripTimes(double durationSeconds) {
    const int count = filmstripCount(durationSeconds);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) times.push_back((i + 0.5) / count * durationSeconds);
    return times;
}

namespace {

// The stretch of frames a tile stands for on the film lane: from the midpoint with the tile before (the first
// tile from its own time) to the midpoint with the tile after (the last tile as far past its time as the
// one before lies before it).
std::pair<std::int64_t, std::int64_t> tileSpan(const std::vector<double>& times, std::size_t i, FrameRate rate) {
    const double t = times[i];
    const double before = i == 0 ? t : (times[i - 1] + t) / 2;
    const double after = i + 1 < times.size() ? (t + times[i + 1]) / 2 : (i == 0 ? t : t + (t - times[i - 1]) / 2);
    const std::int64_t first = frameIndexAt(before, rate);
    return {first, std::max(first, frameIndexAt(after, rate) - 1)};
}

} // namespace

std::variant<std::vector<FilmstripFrame>, PictureOpenFailure> buildFilmstrip(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) return *failure;
    auto& decoder = *std::get<std::unique_ptr<PictureDecoder>>(opened);
    const PictureInfo& info = decoder.info();
    if (!std::isfinite(info.durationSeconds) || info.durationSeconds <= 0.0)
        return PictureOpenFailure{PictureOpenError::unrecognisedContainer, "The picture has no duration."};
    decoder.setOutputSize(FILMSTRIP_TILE_WIDTH, filmstripTileHeight(info.displayWidth, info.displayHeight));
    const std::vector<double> times = filmstripTimes(info.durationSeconds);
    std::vector<FilmstripFrame> tiles;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // A keyframe inside the tile's own stretch is as true a picture of it as the frame at the tile's
        // middle and costs one frame to decode instead of up to a keyframe interval; the tile then carries
        // that frame's own time, so every tile is exactly the frame at its time.
        const auto [first, last] = tileSpan(times, i, info.frameRate);
        const std::optional<std::int64_t> key = decoder.keyframeIn(first, last);
        const std::int64_t index = key ? *key : frameIndexAt(times[i], info.frameRate);
        RgbFramePtr frame = decoder.frameAt(index);
        if (!frame) return PictureOpenFailure{PictureOpenError::noDecoder, "A frame could not be decoded."};
        tiles.push_back({key ? frameStartSeconds(index, info.frameRate) : times[i], std::move(frame)});
    }
    return tiles;
}

} // namespace velvane
