#pragma once
// Filmstrip thumbnails for the timeline's film lane, taken by a decoder of their own so the playing picture
// is never disturbed. JPEG encoding is left to the caller (the UI side has an image encoder; this layer stays
// codec-neutral).
#include "media/picture_info.h"

#include <variant>

namespace velvane {

inline constexpr int FILMSTRIP_TILE_WIDTH = 160;

struct FilmstripFrame {
    double t = 0.0; // picture seconds the tile was taken at
    RgbFramePtr frame;
};

// round(duration / 1.5) clamped to 12-48.
[[nodiscard]] int filmstripCount(double durationSeconds);
// max(24, round(160 x height / max(1, width))).
[[nodiscard]] int filmstripTileHeight(int pictureWidth, int pictureHeight);
// ((i + 0.5) / count) x duration for every tile.
[[nodiscard]] std::vector<double> filmstripTimes(double durationSeconds);

// Opens the picture once more and takes every tile; a picture without a finite positive duration fails as
// unrecognised. A tile whose stretch of the lane holds a keyframe shows that keyframe and carries its time
// (one frame to decode); any other shows the frame at its time from filmstripTimes. Either way the tile's
// picture is exactly the frame at its `t`.
[[nodiscard]] std::variant<std::vector<FilmstripFrame>, PictureOpenFailure> buildFilmstrip(const std::string& path);

} // namespace velvane
