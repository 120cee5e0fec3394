#pragma once
// The picture, centred on black and letterboxed, with the session-mode streamers overlay over it (drawn
// by whoever sets the overlay painter). The frame painted is
// the one the stage hands over; painting wraps the decoded bytes without copying them.

#include "media/picture_info.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace velvane {

class PictureView : public QWidget {
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void showFrame(RgbFramePtr frame);
    void clearFrame();
    [[nodiscard]] const RgbFramePtr& frame() const { return frame_; }
    // The picture's aspect (display width / height), for letterboxing before the first frame arrives.
    void setAspect(double aspect);
    // Where the picture lies inside the widget.
    [[nodiscard]] QRectF pictureRect() const;

    // Drawn over the picture, inside its rectangle (streamers and punches in session mode).
    using OverlayPainter = std::function<void(QPainter&, const QRectF& pictureRect)>;
    void setOverlayPainter(OverlayPainter painter);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    RgbFramePtr frame_;
    double aspect_ = 16.0 / 9.0;
    OverlayPainter overlay_;
};

} // namespace velvane
