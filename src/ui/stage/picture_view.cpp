/*
 * Paints the latest frame scaled into the largest centred rectangle of its aspect, then lets the
 * overlay painter draw in the same rectangle, even when there is no frame.
 */
#include "ui/stage/picture_view.h"

#include "ui/frame_image.h"

#include <QPainter>

namespace velvane {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // Qt skips erasing the background, so paintEvent() must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 68);
}

void PictureView::showFrame(RgbFramePtr frame) {
    if (frame == frame_) return;
    frame_ = std::move(frame);
    if (frame_ && frame_->height > 0 && frame_->width > 0)
        aspect_ = static_cast<double>(frame_->width) / frame_->height;
    update();
}

// The aspect is kept, so pictureRect() doesn't jump.
void PictureView::clearFrame() {
    frame_.reset();
    update();
}

void PictureView::setAspect(double aspect) {
    if (aspect > 0) aspect_ = aspect;
    update();
}

QRectF PictureView::pictureRect() const {
    const QRectF area(rect());
    double w = area.width();
    double h = w / aspect_;
    // At 16:9 in 1000 by 400, full width would need a height of 562.5, so height rules and the
    // width becomes about 711.
    if (h > area.height()) {
        h = area.height();
        w = h * aspect_;
    }
    return {area.center().x() - w / 2, area.center().y() - h / 2, w, h};
}

void PictureView::setOverlayPainter(OverlayPainter painter) {
    overlay_ = std::move(painter);
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRectF target = pictureRect();
    if (frame_) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frameImage(frame_));
    }
    if (overlay_) {
        p.save();
        p.setClipRect(target);
        overlay_(p, target);
        p.restore();
    }
}

} // namespace velvane
