/*
 * Draws engraved SVG into transparent Qt images, with every drawing going through render, which
 * rasterizes one pixel region of a parsed document. A page gets one image of its own, while an
 * aligned engraving is drawn once in tiles and its measures are cut from those. An SVG that cannot
 * be read gives a null image or, for measures, an empty list.
 */
#include "ui/score/svg_raster.h"

#include "ui/score/svg_render.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

// cairo's image surfaces stop at 32767 pixels a side; a one-system engraving of a long cue is wider.
constexpr int TILE_W = 8192;

QImage render(const SvgDocument& doc, int left, int top, int width, int height, double svgW, double svgH) {
    // At least one pixel each way, since a QImage of zero size has no buffer to draw into.
    QImage img(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Drawing goes straight into the QImage's memory; its premultiplied 32-bit format has the same
    // layout as cairo's ARGB32.
    const bool ok = doc.drawInto(img.bits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()), left, top,
                                 svgW, svgH);
    return ok ? img : QImage();
}

} // namespace

QImage rasterSvgRegion(const std::string& svg, int left, int width, int height) {
    const std::optional<SvgDocument> doc = SvgDocument::read(svg);
    if (!doc) return {};
    const double w = doc->width();
    const double h = doc->height();
    // A document that reports no size is drawn at the size of the requested region.
    return render(*doc, left, 0, width, height, w > 0 ? w : width, h > 0 ? h : height);
}

// The result runs parallel to engraving.measures, and the painter uses one index for both.
std::vector<MeasureImage> rasterMeasures(const Engraving& engraving) {
    std::vector<MeasureImage> out;
    if (engraving.pages.empty()) return out;
    const std::optional<SvgDocument> doc = SvgDocument::read(engraving.pages.front().svg);
    if (!doc) return out;
    const double svgW = doc->width();
    const double svgH = doc->height();
    const int height = static_cast<int>(std::ceil(engraving.height));
    const int total = static_cast<int>(std::ceil(std::max(svgW, engraving.width)));
    std::vector<QImage> tiles;
    // A total of 20000 gives tiles 8192, 8192 and 3616 wide.
    for (int x = 0; x < total; x += TILE_W)
        tiles.push_back(render(*doc, x, 0, std::min(TILE_W, total - x), height, svgW, svgH));
    for (const EngravedMeasure& m : engraving.measures) {
        // Rounding outwards keeps partly covered edge pixels: ink from 100.4 to 150.6 gives
        // columns 100 to 151, an image 51 wide.
        const int left = static_cast<int>(std::floor(m.ink.x));
        const int right = static_cast<int>(std::ceil(m.ink.x + m.ink.w));
        MeasureImage mi{left, QImage(std::max(1, right - left), height, QImage::Format_ARGB32_Premultiplied)};
        mi.image.fill(Qt::transparent);
        QPainter p(&mi.image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            const int tileLeft = static_cast<int>(t) * TILE_W;
            // A measure across a seam takes from both tiles: for columns 8100 to 8300, the first
            // is drawn at -8100 and the second at 92.
            if (tileLeft >= right || tileLeft + tiles[t].width() <= left) continue;
            p.drawImage(QPoint(tileLeft - left, 0), tiles[t]);
        }
        // The painter must let go of the image before it is moved into the list.
        p.end();
        out.push_back(std::move(mi));
    }
    return out;
}

std::vector<QImage> rasterPages(const Engraving& engraving) {
    std::vector<QImage> out;
    for (const EngravedPage& page : engraving.pages) {
        const std::optional<SvgDocument> doc = SvgDocument::read(page.svg);
        if (!doc) {
            // A null image holds the page's place, because paintPage pairs images and pages by
            // index.
            out.emplace_back();
            continue;
        }
        const double w = doc->width();
        const double h = doc->height();
        out.push_back(render(*doc, 0, 0, static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)), w, h));
    }
    return out;
}

} // namespace velvane
