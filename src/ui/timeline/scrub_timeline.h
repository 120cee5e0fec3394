#pragma once
// The scrub timeline at the stage's foot: a rhythm staff whose bars conform to picture (barlines and beat
// ticks at their solved times, bar numbers, meters, tempo markings), the sync points as cards over it, the
// picture's sound as a band about the staff, the filmstrip lane, the A/B loop and the playhead. Pressing on
// the background scrubs (a click selects the stretch), a hit's dot slides the hit, a barline pulls the
// stretch's tempo; Ctrl-scroll zooms at the pointer, a sideways or Shift scroll pans.
//
// Everything drawn comes from the store's committed report and view state; nothing here computes timing.

#include "ui/timeline/timeline_gestures.h"

#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPushButton;

namespace velvane {

class BarEditor;
class ContextMenu;
class CueStore;

class ScrubTimeline : public QWidget {
  public:
    // `videoStartSec`: where the picture's first frame sits on the playhead axis.
    ScrubTimeline(QWidget* parent, CueStore& store, std::function<double()> videoStartSec);
    ~ScrubTimeline() override;

    [[nodiscard]] TimelineFrame frame() const;
    [[nodiscard]] const TimelineWindowState& view() const { return view_; }
    void setView(const TimelineWindowState& view);
    // Candidate sync points (playhead seconds), drawn faintly until added or dismissed.
    void setSuggestions(std::vector<double> seconds);
    void zoomAtX(double x, double factor);
    void panByPx(double px);
    void fit();
    void setFollowView(bool on);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] int drawingHeight() const;
    // The gesture running, if any; Escape cancels it and restores the cue exactly.
    [[nodiscard]] const TimelineGesture* gesture() const { return gesture_.get(); }
    void cancelGesture();
    [[nodiscard]] int hoverBar() const { return hoverBar_; }
    // The editor of one bar's tempo, meter and fermatas, opened by a click on its number.
    [[nodiscard]] BarEditor* barEditor() const { return barEditor_; }
    void openBarEditor(int bar, bool fermata = false);
    // The window's context menu, where a right-click on a bar number offers that bar's menu.
    void setContextMenu(ContextMenu* menu) { contextMenu_ = menu; }
    // The bar menu, as a right-click on the bar's number opens it at (windowX, windowY).
    void openBarMenu(int bar, double windowX, double windowY);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void storeChanged(unsigned bits);
    void mirrorWindow();
    void refreshControls();
    const std::vector<QImage>& filmTiles();
    void endGesture();

    CueStore& store_;
    std::function<double()> videoStartSec_;
    int storeToken_ = 0;
    TimelineWindowState view_;
    std::unique_ptr<TimelineGesture> gesture_;
    std::optional<double> frozenMax_; // the ruler held still during a drag
    int hoverBar_ = 0;                // the barline under the pointer, drawn as the drag affordance
    double lastPlayhead_ = 0;
    QPushButton* follow_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QPushButton* fit_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    BarEditor* barEditor_ = nullptr;
    ContextMenu* contextMenu_ = nullptr;
    // The filmstrip's tiles decoded once per filmstrip.
    std::vector<QImage> tiles_;
    std::size_t tilesFor_ = 0;
    // The sound band drawn once per view (it changes only with the view, the sound or the picture's start).
    [[nodiscard]] const QImage& waveBand(const TimelineFrame& frame, double videoStart, double staffY);
    QImage waveBand_;
    std::vector<double> waveBandFor_;
    // Card texts laid out once: a card's name, timecode and status change far less often than it is painted.
    [[nodiscard]] const QStaticText& laidOut(const QString& text, int role);
    std::unordered_map<QString, QStaticText> laidOut_[3];
    // A card's face (rounded panel, border and shadow), drawn once per pixel ratio and stamped for every card.
    [[nodiscard]] const QImage& cardFace();
    QImage cardFace_;
    std::vector<double> suggestions_;
};

} // namespace velvane
