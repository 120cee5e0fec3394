#pragma once
// Keeps floating panels (menus, editors, dialogs, overlays) inside the window, 8 pixels from every edge.

#include <QRectF>
#include <QSizeF>
#include <optional>

class QWidget;

namespace velvane {

inline constexpr double VIEWPORT_INSET = 8;

struct ViewportFix {
    double dx = 0; // logical pixels of the panel
    double dy = 0;
    std::optional<double> maxHeight; // logical pixels: the panel scrolls inside
    std::optional<double> maxWidth;  // logical pixels: a panel wider than the window is narrowed to fit
};

// `box` is the panel's on-screen box in window pixels without any earlier correction; `scale` is its
// on-screen scale (measured width over logical width).
[[nodiscard]] ViewportFix clampToViewport(const QRectF& box, const QSizeF& window, double scale);

// Places `panel` (a child of `canvas`, whose logical size is the window's divided by `scale`) at its
// wanted top-left, corrected to stay on screen. Answers the correction applied.
ViewportFix placeInViewport(QWidget& panel, QPointF wantedTopLeft, double scale);

} // namespace velvane
