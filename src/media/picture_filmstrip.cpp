#include "media/picture_filmstrip.h"

#include "media/picture_decoder.h"

#include <algorithm>
#include <cmath>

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

std::variant<std::vector<FilmstripFrame>, PictureOpenFailure> buildFilmstrip(const std::string& path) {
    auto opened = PictureDecoder::open(path);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) return *failure;
    auto& decoder = *std::get<std::unique_ptr<PictureDecoder>>(opened);
    const PictureInfo& info = decoder.info();
    if (!std::isfinite(info.durationSeconds) || info.durationSeconds <= 0.0)
        return PictureOpenFailure{PictureOpenError::unrecognisedContainer, "The picture has no duration."};
    decoder.setOutputSize(FILMSTRIP_TILE_WIDTH, filmstripTileHeight(info.displayWidth, info.displayHeight));
    std::vector<FilmstripFrame> tiles;
    for (double t : filmstripTimes(info.durationSeconds)) {
        RgbFramePtr frame = decoder.frameAt(frameIndexAt(t, info.frameRate));
        if (!frame) return PictureOpenFailure{PictureOpenError::noDecoder, "A frame could not be decoded."};
        tiles.push_back({t, std::move(frame)});
    }
    return tiles;
}

} // namespace velvane
