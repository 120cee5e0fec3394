#pragma once
// The conductor's visual cues in session mode: for every sync point a streamer sweeping the frame from left
// to right that reaches the right edge exactly at the hit, and a punch (a wash and an expanding ring) at the
// hit itself. A pure function of the playhead and the hit report: it rides whatever drives the playhead and
// keeps no clock of its own.

#include "timing-core/cue.h"
#include "timing-core/report.h"

#include <QColor>
#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace velvane {

inline constexpr double STREAMER_LEAD = 2.0;    // seconds, for hits without a length of their own
inline constexpr double PUNCH_TAIL = 0.28;      // seconds a punch takes to fade
inline constexpr double FOOT_SEC = 16.0 / 24.0; // one foot of 35 mm film, whatever the cue's rate

struct StreamerHit {
    std::string id;
    double t = 0; // on the playhead axis
    std::string label;
    int bar = 1; // as displayed (pickup bars read 0, -1, ...)
    int beat = 1;
    bool important = false;
    double lead = STREAMER_LEAD;
    QColor color;
};

// One per hit report, in report order. `displayBar` turns an actual bar into the composer's number.
[[nodiscard]] std::vector<StreamerHit> streamerHits(const Cue& cue, const CueReport& report,
                                                    const std::function<int(int)>& displayBar);

// What one hit draws at a playhead, in the area's width: the streamer's x (none once the hit is reached or
// before it enters) and the punch's strength (0 when none).
struct StreamerFrame {
    bool active = false;
    std::optional<double> streamerX;
    double punch = 0;
    [[nodiscard]] double washOpacity() const { return punch * 0.5; }
    [[nodiscard]] double ringRadius(double w, double h) const;
};
[[nodiscard]] StreamerFrame streamerFrame(const StreamerHit& hit, double playheadSec, double width);

// Draws every active hit's streamer and punch over an area, in order. What it draws follows only from the
// hits and the playhead; what does not move (each hit's outlined label, its streamer's glow and core at the
// area's height) is drawn once and kept, because a display frame has under a millisecond to spare for it.
class StreamerOverlay {
  public:
    // Keeps the drawn look of every hit whose look did not change.
    void setHits(std::vector<StreamerHit> hits);
    [[nodiscard]] const std::vector<StreamerHit>& hits() const { return hits_; }
    void paint(QPainter& p, const QRectF& area, double playheadSec);

  private:
    struct Look {
        QImage label; // name over bar:beat, outlined, at `dpr`
        QImage strip; // the streamer's glow and core, full height
        double dpr = 0;
        int height = 0;
    };
    void refreshLook(std::size_t i, double dpr, int height);

    std::vector<StreamerHit> hits_;
    std::vector<Look> looks_;
};

} // namespace velvane
