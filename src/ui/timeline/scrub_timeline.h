#pragma once
// The scrub timeline at the stage's foot: a rhythm staff whose bars conform to picture (barlines and beat
// ticks at their solved times, bar numbers, meters, tempo markings), the sync points as cards over it, the
// picture's sound as a band about the staff, the filmstrip lane, the A/B loop and the playhead. Pressing on
// the background scrubs (a click selects the stretch), a hit's dot slides the hit, a barline pulls the
// stretch's tempo; Ctrl-scroll zooms at the pointer, a sideways or Shift scroll pans.
//
// Everything drawn comes from the store's committed report and view state; nothing here computes timing.

#include "timing-core/cue.h"
#include "ui/timeline/timeline_curve.h"
#include "ui/timeline/timeline_gestures.h"
#include "ui/timeline/timeline_lanes.h"

#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;
class QPushButton;

namespace velvane {

class BarEditor;
class HitEditor;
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
    // The sync point cards the last paint drew, with the status line each showed and its colour.
    struct PaintedCard {
        std::string hitId;
        QString status;
        bool good = true;
    };
    [[nodiscard]] const std::vector<PaintedCard>& paintedCards() const { return paintedCards_; }
    // The tempo curve's scale: held still while a curve drag runs, else fitted to the tempi.
    [[nodiscard]] CurveScale curveScaleNow() const;
    // The editor of one bar's tempo, meter and fermatas, opened by a click on its number.
    [[nodiscard]] BarEditor* barEditor() const { return barEditor_; }
    void openBarEditor(int bar, bool fermata = false);
    // The editor of one sync point, opened by a click on its card.
    [[nodiscard]] HitEditor* hitEditor() const { return hitEditor_; }
    void openHitEditor(const std::string& id);
    // The window's context menu, where a right-click offers a hit's, a bar's or the background's menu.
    void setContextMenu(ContextMenu* menu) { contextMenu_ = menu; }
    // The menus, as a right-click opens them at (windowX, windowY).
    void openBarMenu(int bar, double windowX, double windowY);
    void openHitMenu(const std::string& id, double windowX, double windowY);
    void openBackgroundMenu(double seconds, double windowX, double windowY);
    // Splits the tempo curve at `bar`; from a double-click, a bar that already has a node opens its editor
    // and a split is announced.
    void splitCurve(int bar, bool fromDoubleClick);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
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
    void paintSelectedStretch(QPainter& p, const TimelineFrame& f) const;
    void paintMusicLane(QPainter& p, const TimelineFrame& f, const LaneLayout& lanes);
    void paintScoreRoll(QPainter& p, const TimelineFrame& f, const LaneLayout& lanes) const;
    void paintLaneGrip(QPainter& p, double laneTop, double laneH, double width) const;
    void paintPreviewBarlines(QPainter& p, const TimelineFrame& f);
    void paintFreeSpans(QPainter& p, const TimelineFrame& f) const;
    void paintFermatas(QPainter& p, const TimelineFrame& f) const;
    void paintTempoCurve(QPainter& p, const TimelineFrame& f) const;
    [[nodiscard]] const std::vector<double>& previewDownbeats();
    [[nodiscard]] QString musicBadgeText() const;
    [[nodiscard]] QString musicBadgeTip() const;
    [[nodiscard]] ZoneContext zoneContextNow() const;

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
    QWidget* curveBox_ = nullptr;
    QPushButton* snapWhole_ = nullptr;
    QPushButton* snapDec_ = nullptr;
    QPushButton* bendPinned_ = nullptr;
    QPushButton* bendFree_ = nullptr;
    BarEditor* barEditor_ = nullptr;
    HitEditor* hitEditor_ = nullptr;
    ContextMenu* contextMenu_ = nullptr;
    // The filmstrip's tiles decoded once per filmstrip.
    std::vector<QImage> tiles_;
    std::size_t tilesFor_ = 0;
    // The sound band drawn once per view (it changes only with the view, the sound or the picture's start).
    [[nodiscard]] const QImage& waveBand(const TimelineFrame& frame, double videoStart, double staffY);
    QImage waveBand_;
    [[nodiscard]] const QImage& musicBand(const TimelineFrame& frame, const LaneLayout& lanes, double start);
    QImage musicBand_;
    std::vector<double> musicBandFor_;
    std::vector<double> waveBandFor_;
    // Card texts laid out once: a card's name, timecode and status change far less often than it is painted.
    [[nodiscard]] const QStaticText& laidOut(const QString& text, int role);
    std::unordered_map<QString, QStaticText> laidOut_[3];
    // A card's face (rounded panel, border and shadow), drawn once per pixel ratio and stamped for every card.
    [[nodiscard]] const QImage& cardFace();
    QImage cardFace_;
    std::vector<double> suggestions_;
    std::vector<PaintedCard> paintedCards_;
    std::optional<CurveScale> frozenLane_;
    // The score's notes placed on the solved timing, kept until the notes or the timing change.
    struct RollNote {
        double t0 = 0, t1 = 0;
        int midi = 60;
        bool odd = false; // drawn fainter: an odd-numbered staff
    };
    struct RollKey {
        const void* notes = nullptr;
        std::size_t count = 0;
        TempoMap tempo;
        std::vector<TimeSignature> meters;
        int beatUnit = 4;
        std::vector<Hold> holds;
        bool operator==(const RollKey&) const = default;
    };
    [[nodiscard]] const std::vector<RollNote>& rollNotes() const;
    mutable std::vector<RollNote> roll_;
    mutable std::optional<RollKey> rollFor_;
    // The preview's own downbeats, worked out once per preview.
    std::optional<Cue> previewFor_;
    std::vector<double> previewDowns_;
};

} // namespace velvane
