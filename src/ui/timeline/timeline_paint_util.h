#pragma once
// Small helpers the timeline's painting files share.

#include <QColor>

namespace velvane::tlpaint {

[[nodiscard]] inline QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

[[nodiscard]] inline bool onScreen(double x, double width, double slack) { return x >= -slack && x <= width + slack; }

// The bar colour (a light grey-blue at half opacity) and the fainter beat colour.
[[nodiscard]] inline QColor barColour() { return alpha(QColor(0xb4, 0xc3, 0xdc), 0.5); }
[[nodiscard]] inline QColor beatColour() { return alpha(QColor(0x9a, 0xa4, 0xb4), 0.35); }

} // namespace velvane::tlpaint
