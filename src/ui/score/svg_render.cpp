/*
 * Parses SVG text with librsvg and paints it through cairo straight into memory the caller owns. A
 * document comes into being only after a successful parse, and the constructor then asks for the
 * intrinsic size once and keeps it. Drawing wraps the caller's pixels in a short-lived surface.
 * Each C object is held by a unique_ptr with its own deleter, so early returns release it too.
 */
#include "ui/score/svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace velvane {

namespace {

struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

} // namespace

void SvgDocument::Unref::operator()(_RsvgHandle* h) const { g_object_unref(h); }

SvgDocument::SvgDocument(std::unique_ptr<_RsvgHandle, Unref> handle) : handle_(std::move(handle)) {
    gdouble w = 0, h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle_.get(), &w, &h)) {
        width_ = w;
        height_ = h;
    }
}

std::optional<SvgDocument> SvgDocument::read(std::string_view svg) {
    GError* error = nullptr;
    std::unique_ptr<_RsvgHandle, Unref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (error) g_error_free(error);
    if (!handle) return std::nullopt;
    return SvgDocument(std::move(handle));
}

bool SvgDocument::drawInto(std::uint8_t* pixels, int width, int height, int stride, double left, double top,
                           double viewWidth, double viewHeight) const {
    // The surface borrows the pixels without clearing them, so the drawing blends over what they
    // held. A bad size or stride gives an error surface, not null, hence the status check.
    const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    bool ok = false;
    {
        // The inner block destroys the context before the surface is flushed.
        const std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
        // With left = 100, drawing column 100 lands on pixel column 0.
        cairo_translate(cr.get(), -left, -top);
        const RsvgRectangle viewport{0, 0, viewWidth, viewHeight};
        GError* error = nullptr;
        ok = rsvg_handle_render_document(handle_.get(), cr.get(), &viewport, &error);
        if (error) g_error_free(error);
    }
    cairo_surface_flush(surface.get());
    return ok;
}

} // namespace velvane
