// libFuzzer target: the engraver's SVG as the score view draws it, read by librsvg and drawn by cairo.
// The top-left corner of the drawing is enough: a larger surface only spends the run's time on pixels.
#include "ui/score/svg_render.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = velvane::SvgDocument::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc) return 0;
    constexpr int SIDE = 32;
    static std::array<std::uint8_t, SIDE * SIDE * 4> pixels;
    pixels.fill(0);
    // Laid out at its own size as the view does, clamped so a stated size of millions of pixels costs no
    // more than the view's own pages.
    const double w = std::clamp(doc->width(), 1.0, 4096.0);
    const double h = std::clamp(doc->height(), 1.0, 4096.0);
    (void)doc->drawInto(pixels.data(), SIDE, SIDE, SIDE * 4, 0, 0, w, h);
    return 0;
}
