#include "ui/score/svg_raster.h"

#include <QPainter>
#include <algorithm>
#include <cairo.h>
#include <cmath>
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

namespace velvane {

namespace {

// cairo's image surfaces stop at 32767 pixels a side; a one-system engraving of a long cue is wider.
constexpr int TILE_W = 8192;

struct Handle {
    RsvgHandle* h = nullptr;
    explicit Handle(const std::string& svg) {
        GError* error = nullptr;
        h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
        if (error) g_error_free(error);
    }
    ~Handle() {
        if (h) g_object_unref(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

QImage render(RsvgHandle* h, int left, int top, int width, int height, double svgW, double svgH) {
    QImage img(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(img.bits(), CAIRO_FORMAT_ARGB32, img.width(),
                                                                   img.height(), static_cast<int>(img.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -left, -top);
    const RsvgRectangle viewport{0, 0, svgW, svgH};
    GError* error = nullptr;
    const bool ok = rsvg_handle_render_document(h, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok ? img : QImage();
}

std::pair<double, double> sizeOf(RsvgHandle* h) {
    gdouble w = 0, hgt = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) return {0, 0};
    return {w, hgt};
}

} // namespace

QImage rasterSvgRegion(const std::string& svg, int left, int width, int height) {
    Handle handle(svg);
    if (!handle.h) return {};
    const auto [w, h] = sizeOf(handle.h);
    return render(handle.h, left, 0, width, height, w > 0 ? w : width, h > 0 ? h : height);
}

std::vector<MeasureImage> rasterMeasures(const Engraving& engraving) {
    std::vector<MeasureImage> out;
    if (engraving.pages.empty()) return out;
    Handle handle(engraving.pages.front().svg);
    if (!handle.h) return out;
    const auto [svgW, svgH] = sizeOf(handle.h);
    const int height = static_cast<int>(std::ceil(engraving.height));
    const int total = static_cast<int>(std::ceil(std::max(svgW, engraving.width)));
    std::vector<QImage> tiles;
    for (int x = 0; x < total; x += TILE_W)
        tiles.push_back(render(handle.h, x, 0, std::min(TILE_W, total - x), height, svgW, svgH));
    for (const EngravedMeasure& m : engraving.measures) {
        const int left = static_cast<int>(std::floor(m.ink.x));
        const int right = static_cast<int>(std::ceil(m.ink.x + m.ink.w));
        MeasureImage mi{left, QImage(std::max(1, right - left), height, QImage::Format_ARGB32_Premultiplied)};
        mi.image.fill(Qt::transparent);
        QPainter p(&mi.image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            const int tileLeft = static_cast<int>(t) * TILE_W;
            if (tileLeft >= right || tileLeft + tiles[t].width() <= left) continue;
            p.drawImage(QPoint(tileLeft - left, 0), tiles[t]);
        }
        p.end();
        out.push_back(std::move(mi));
    }
    return out;
}

std::vector<QImage> rasterPages(const Engraving& engraving) {
    std::vector<QImage> out;
    for (const EngravedPage& page : engraving.pages) {
        Handle handle(page.svg);
        if (!handle.h) {
            out.emplace_back();
            continue;
        }
        const auto [w, h] = sizeOf(handle.h);
        out.push_back(render(handle.h, 0, 0, static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)), w, h));
    }
    return out;
}

} // namespace velvane
