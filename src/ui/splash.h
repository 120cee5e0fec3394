#pragma once
// The launch splash: an accelerando curve drawing itself into the punch, then the wordmark. It is a pure
// function of the seconds the window has had keyboard focus, so a system dialog over the window at first
// launch does not use the show up. A click or any key ends it.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace velvane {

inline constexpr double SPLASH_W = 960;
inline constexpr double SPLASH_H = 600;
inline constexpr double SPLASH_DUR = 2.3;
inline constexpr double SPLASH_DRAW_START = 0.12;
inline constexpr double SPLASH_PUNCH_T = 1.15;
inline constexpr double SPLASH_END = 2.65; // the dissolve tail included

// Everything the picture shows at one moment.
struct SplashFrame {
    double structureAlpha = 0; // the icon's ticks and baseline
    double curveProgress = 0;  // 0..1 of the accelerando curve
    bool tipDot = false;
    double readoutAlpha = 0;
    int bpm = 72;
    bool punched = false;
    double flashAlpha = 0;
    double dotScale = 1;
    double dotAlpha = 0;
    double haloAlpha = 0;
    double ringRadius = 26;
    double ringAlpha = 0;
    double streakAlpha = 0;
    double lift = 0; // pixels the icon rises
    double wordAlpha = 0;
    double wordRise = 10; // pixels still to rise
    double opacity = 1;   // the whole splash, for the final dissolve
    bool done = false;
};

[[nodiscard]] SplashFrame splashFrame(double t);

class Splash : public QWidget {
  public:
    // `onDone` is called once, when the splash ends by itself, by a click or by a key.
    Splash(QWidget* parent, std::function<void()> onDone);
    void finish();
    [[nodiscard]] bool finished() const { return finished_; }
    // The focused seconds shown (tests and screenshots may hold it at a moment).
    [[nodiscard]] double focusedSeconds() const { return focusedSec_; }
    void holdAt(double t);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    void tick();

    std::function<void()> onDone_;
    QTimer frameTimer_;
    QElapsedTimer sinceTick_;
    double focusedSec_ = 0;
    bool held_ = false;
    bool finished_ = false;
};

} // namespace velvane
