#pragma once
// Draws engraved SVG into images with librsvg and cairo (Qt's own SVG renderer drops the nested <svg> and
// <use> references engravings are made of). Safe to call off the window's thread: it touches no widget.

#include "ui/score/engraving.h"

#include <QImage>
#include <string>
#include <vector>

namespace velvane {

// The part [left, left + width) x [0, height) of an SVG drawn at its own size, on a transparent ground;
// a null image when librsvg cannot read the SVG.
[[nodiscard]] QImage rasterSvgRegion(const std::string& svg, int left, int width, int height);

// One image per engraved measure of an aligned (single-system) engraving: its ink extent, whole pixels
// wide from floor(ink left). Neighbouring images hold identical pixels where their extents overlap.
struct MeasureImage {
    int left = 0; // the image's left edge in the engraving, pixels
    QImage image;
};
[[nodiscard]] std::vector<MeasureImage> rasterMeasures(const Engraving& engraving);

// Every page of a page engraving, stacked, at its own size.
[[nodiscard]] std::vector<QImage> rasterPages(const Engraving& engraving);

} // namespace velvane
