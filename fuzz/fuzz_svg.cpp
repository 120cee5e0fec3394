// libFuzzer target: the engraver's SVG as the score view draws it, read by librsvg and drawn by cairo.
// The top-left corner of the drawing is enough: a larger surface only spends the run's time on pixels.
#include "outcome_features.h"
#include "ui/score/svg_render.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velvane::fuzz::magnitude;
    using velvane::fuzz::outcome;
    const auto doc = velvane::SvgDocument::read(std::string_view(reinterpret_cast<const char*>(data), size));
    outcome(0, doc.has_value());
    if (!doc) return 0;
    constexpr int SIDE = 32;
    static std::array<std::uint8_t, SIDE * SIDE * 4> pixels;
    pixels.fill(0);
    // Laid out at its own size as the view does, clamped so a stated size of millions of pixels costs no
    // more than the view's own pages.
    const double w = std::clamp(doc->width(), 1.0, 4096.0);
    const double h = std::clamp(doc->height(), 1.0, 4096.0);
    outcome(1, magnitude(static_cast<std::uint64_t>(w)));
    outcome(2, magnitude(static_cast<std::uint64_t>(h)));
    const bool drawn = doc->drawInto(pixels.data(), SIDE, SIDE, SIDE * 4, 0, 0, w, h);
    outcome(3, drawn);
    std::uint64_t inked = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) inked += pixels[i] != 0; // alpha in native ARGB order
    outcome(4, magnitude(inked));
    return 0;
}
