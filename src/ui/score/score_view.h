#pragma once
// The score view: the score with the sync state drawn on it, in place of the work row while the stage's
// "score" toggle is on. "aligned to picture" stretches the staves in time under the timeline (same window,
// zoom and pan; scrolling here moves the timeline): the composer's own engraving sliced bar by bar when a
// score has been read and engraved, else the notes drawn by hand. "engraved page" shows the score (or the
// timing skeleton) as it prints, each measure a box that sends the playhead there.

#include "ui/score/engraver_client.h"
#include "ui/score/score_geometry.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace velvane {

class CueStore;
class ScoreEngravings;

enum class ScoreMode { Aligned, Page };

class ScoreView : public QWidget {
    Q_OBJECT

  public:
    ScoreView(QWidget* parent, CueStore& store, std::function<EngraverLaunch()> launch = defaultEngraverLaunch);
    ~ScoreView() override;
    ScoreView(const ScoreView&) = delete;
    ScoreView& operator=(const ScoreView&) = delete;

    [[nodiscard]] ScoreMode mode() const { return mode_; }
    void setMode(ScoreMode mode);
    [[nodiscard]] QString statusText() const;
    // The failure text under the page, or empty.
    [[nodiscard]] QString pageErrorText() const;
    // The drawing the composer sees (below the header), for tests and screenshots.
    [[nodiscard]] QWidget* canvas() const;
    [[nodiscard]] QScrollArea* scrollArea() const { return scroll_; }
    // Time to x over the canvas, from the timeline's window.
    [[nodiscard]] AlignedMap alignedMap() const;
    [[nodiscard]] const ScoreEngravings& engravings() const { return *engravings_; }
    // Whether aligned mode shows the composer's engraving (else the hand-drawn staves).
    [[nodiscard]] bool showsEngraving() const;
    // Page mode: each engraved measure's clickable box in canvas pixels, with its bar.
    struct PageBox {
        int bar = 0;
        QRectF rect;
    };
    [[nodiscard]] std::vector<PageBox> pageBoxes() const;

    // Called by the canvas.
    void paintCanvas(QPainter& p, const QRect& exposed);
    void canvasPressed(double x, double y);
    void canvasHovered(double x, double y);
    bool canvasWheel(double x, QPoint pixels, Qt::KeyboardModifiers mods);

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void storeChanged(unsigned bits);
    void refresh();
    void requestEngravings();
    void paintAligned(QPainter& p);
    void paintEngravedBars(QPainter& p, const AlignedMap& map);
    void paintBarWashes(QPainter& p, const AlignedMap& map);
    void paintPage(QPainter& p);
    void keepPlayingMeasureInView();
    [[nodiscard]] int canvasHeight() const;
    [[nodiscard]] int pageWidth() const;

    CueStore& store_;
    int storeToken_ = 0;
    ScoreMode mode_ = ScoreMode::Aligned;
    ScoreEngravings* engravings_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* alignedButton_ = nullptr;
    QPushButton* pageButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* canvas_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* pageError_ = nullptr;
    QVariantAnimation* scrollAnim_ = nullptr;
    int hoverBox_ = -1;
};

} // namespace velvane
