#pragma once
// An SVG read by librsvg and drawn by cairo into the caller's pixels. No Qt here: svg_raster.h wraps it
// in images for the score view, and the fuzz target hands it the engraver's SVG exactly as the view does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct _RsvgHandle;

namespace velvane {

class SvgDocument {
  public:
    // Nothing when librsvg cannot read the text.
    [[nodiscard]] static std::optional<SvgDocument> read(std::string_view svg);

    // The document's own size in pixels; 0 by 0 when it states none librsvg can resolve.
    [[nodiscard]] double width() const { return width_; }
    [[nodiscard]] double height() const { return height_; }

    // Draws the document, laid out in a viewport of viewWidth x viewHeight, into premultiplied 32-bit ARGB
    // pixels in native byte order (cairo's and QImage's ARGB32 layout), `stride` bytes a row, shifted so
    // (left, top) of the drawing lands on the first pixel. False when librsvg fails to draw it.
    [[nodiscard]] bool drawInto(std::uint8_t* pixels, int width, int height, int stride, double left, double top,
                                double viewWidth, double viewHeight) const;

  private:
    struct Unref {
        void operator()(_RsvgHandle* h) const;
    };
    explicit SvgDocument(std::unique_ptr<_RsvgHandle, Unref> handle);

    std::unique_ptr<_RsvgHandle, Unref> handle_;
    double width_ = 0;
    double height_ = 0;
};

} // namespace velvane
