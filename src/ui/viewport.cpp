/*
 * Works out the shift and size limits that bring a panel inside the window's inset, and applies
 * them. clampToViewport is plain arithmetic on window pixels that answers in logical ones;
 * placeInViewport measures the panel and its parent, scales them up for that call, then resizes
 * and moves the panel.
 */
#include "ui/viewport.h"

#include <QWidget>

namespace velvane {

ViewportFix clampToViewport(const QRectF& box, const QSizeF& window, double scale) {
    // A zero or negative scale counts as 1, which keeps the divisions below valid.
    const double s = scale > 0 ? scale : 1;
    ViewportFix fix;
    double dx = 0;
    double dy = 0;
    // A window 800 wide leaves 784. A box from 700 to 900 fits that but ends past 792, so it
    // shifts by -108, or -54 logical pixels at scale 2.
    const double across = window.width() - 2 * VIEWPORT_INSET;
    if (box.width() > across) {
        // Not in the rule as first stated, but a panel wider than the window would otherwise be cut.
        fix.maxWidth = across / s;
        dx = VIEWPORT_INSET - box.left();
    } else if (box.left() < VIEWPORT_INSET)
        dx = VIEWPORT_INSET - box.left();
    else if (box.right() > window.width() - VIEWPORT_INSET)
        dx = (window.width() - VIEWPORT_INSET) - box.right();

    const double room = window.height() - 2 * VIEWPORT_INSET;
    if (box.height() > room) {
        fix.maxHeight = room / s;
        dy = VIEWPORT_INSET - box.top();
    } else if (box.top() < VIEWPORT_INSET) {
        dy = VIEWPORT_INSET - box.top();
    } else if (box.bottom() > window.height() - VIEWPORT_INSET) {
        dy = (window.height() - VIEWPORT_INSET) - box.bottom();
    }
    fix.dx = dx / s;
    fix.dy = dy / s;
    return fix;
}

ViewportFix placeInViewport(QWidget& panel, QPointF wantedTopLeft, double scale) {
    QWidget* canvas = panel.parentWidget();
    if (!canvas) return {};
    // Lifts the limit left by an earlier placement, which would otherwise cap the height measured
    // next.
    panel.setMaximumHeight(QWIDGETSIZE_MAX);
    panel.adjustSize();
    const double s = scale > 0 ? scale : 1;
    const QRectF box(wantedTopLeft.x() * s, wantedTopLeft.y() * s, panel.width() * s, panel.height() * s);
    const QSizeF window(canvas->width() * s, canvas->height() * s);
    const ViewportFix fix = clampToViewport(box, window, s);
    if (fix.maxWidth) {
        // A minimum width above the new limit would stop the panel from narrowing.
        panel.setMinimumWidth(0);
        panel.setMaximumWidth(static_cast<int>(*fix.maxWidth));
        panel.resize(static_cast<int>(*fix.maxWidth), panel.height());
    }
    if (fix.maxHeight) {
        panel.setMaximumHeight(static_cast<int>(*fix.maxHeight));
        panel.resize(panel.width(), static_cast<int>(*fix.maxHeight));
    }
    panel.move(qRound(wantedTopLeft.x() + fix.dx), qRound(wantedTopLeft.y() + fix.dy));
    return fix;
}

} // namespace velvane
