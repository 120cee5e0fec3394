/*
 * Plays the launch animation: a curve draws itself while a tempo readout climbs, a punch sets off
 * flash, ring and wordmark, and the whole then dissolves. The timeline is a function from seconds
 * to a frame of plain values, and painting turns the current frame into pixels without keeping
 * animation state. A timer advances the clock, asks that function whether the end is reached, and
 * either repaints or finishes. A mouse press takes the same finishing path.
 */
#include "ui/splash.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

// These easings map 0 to 0 and 1 to 1, so a phase starts and ends exactly on its stated values.
double easeOutQuad(double x) { return 1 - (1 - x) * (1 - x); }
double easeInQuad(double x) { return x * x; }
double easeOutCubic(double x) { return 1 - std::pow(1 - x, 3); }
// The halves meet at x = 0.5, where both formulas give 0.5.
double easeInOutQuad(double x) { return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2; }
double linear(double x) { return x; }

// Eased progress of t through the span a..b, held at 0 before it and at 1 after it. b must be
// greater than a. For example, seg(1.9, 1.7, 2.1, easeInOutQuad) is 0.5.
double seg(double t, double a, double b, double (*ease)(double)) {
    return ease(std::clamp((t - a) / (b - a), 0.0, 1.0));
}

// The curve's points in the icon's 512-unit box.
const QPointF P0(96, 360), P1(200, 350), P2(300, 320), P3(392, 196);

// Cubic Bezier in Bernstein form: u = 0 gives P0 and u = 1 gives P3, the point where the punch
// lands.
QPointF bezier(double u) {
    const double a = 1 - u;
    return a * a * a * P0 + 3 * a * a * u * P1 + 3 * a * u * u * P2 + u * u * u * P3;
}

} // namespace

SplashFrame splashFrame(double t) {
    SplashFrame f;
    f.done = t >= SPLASH_END;
    f.structureAlpha = seg(t, 0, 0.25, easeOutQuad);
    // Squaring makes the curve start slowly and speed up. At t = 0.635 the raw progress is 0.515 /
    // 1.03 = 0.5, so a quarter of the curve parameter is covered and the readout shows 72 + 24 =
    // 96.
    f.curveProgress = easeInQuad(std::clamp((t - SPLASH_DRAW_START) / (SPLASH_PUNCH_T - SPLASH_DRAW_START), 0.0, 1.0));
    f.tipDot = f.curveProgress > 0.01 && f.curveProgress < 1;
    // A fade-in times a fade-out; the spans don't overlap, so the readout is fully shown from 0.35
    // to 1.7.
    f.readoutAlpha = seg(t, 0.1, 0.35, easeInOutQuad) * (1 - seg(t, 1.7, 2.1, easeInOutQuad));
    f.bpm = static_cast<int>(std::floor(72 + f.curveProgress * (168 - 72) + 0.5));
    // Before the punch these fields keep the defaults from SplashFrame. From here on, d is the
    // seconds since the punch.
    if (t >= SPLASH_PUNCH_T) {
        const double d = t - SPLASH_PUNCH_T;
        f.punched = true;
        f.bpm = 168;
        // Climbs to 0.55 within 0.05 s, then fades out by 0.3 s; both branches give 0.55 where
        // they meet.
        f.flashAlpha = d < 0.05 ? 0.55 * (d / 0.05) : 0.55 * (1 - seg(d, 0.05, 0.3, easeOutQuad));
        f.dotScale = 1.8 - 0.8 * seg(d, 0, 0.3, easeOutCubic);
        f.dotAlpha = seg(d, 0, 0.1, linear);
        f.haloAlpha = 0.5 * seg(d, 0.05, 0.3, linear);
        // One eased value drives both ring fields: the radius grows from 26 to 146 while the alpha
        // falls from 1 to 0.
        const double r = easeOutCubic(std::clamp(d / 0.55, 0.0, 1.0));
        f.ringRadius = 26 + 120 * r;
        f.ringAlpha = 1 - r;
        f.streakAlpha = 0.55 * seg(d, 0.08, 0.35, linear);
        f.lift = 26 * seg(d, 0.15, 0.6, easeOutCubic);
        f.wordAlpha = seg(d, 0.15, 0.5, easeOutQuad);
        f.wordRise = 10 * (1 - seg(d, 0.15, 0.55, easeOutCubic));
    }
    // Fully transparent at 2.6, shortly before done turns true at SPLASH_END.
    f.opacity = 1 - seg(t, SPLASH_DUR, SPLASH_DUR + 0.3, linear);
    return f;
}

Splash::Splash(QWidget* parent, std::function<void()> onDone) : QWidget(parent), onDone_(std::move(onDone)) {
    setToolTip("Click to skip");
    // The dissolve paints with partial opacity, so Qt must still draw what lies behind this
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    frameTimer_.setInterval(16);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { tick(); });
    frameTimer_.start();
    sinceTick_.start();
}

// Freezes the picture at t: later ticks return early, and nothing here releases the hold. A click
// still finishes the splash.
void Splash::holdAt(double t) {
    held_ = true;
    focusedSec_ = t;
    update();
}

void Splash::tick() {
    // Restarted on each tick, even when the time isn't counted, so a hidden or minimized spell is
    // not added in one lump afterwards.
    const double dt = static_cast<double>(sinceTick_.restart()) / 1000.0;
    if (held_ || finished_) return;
    // The clock runs while the window can be seen, active or not: without a window manager (a kiosk, some
    // remote desktops) no window is ever activated, and the splash must still end.
    const QWidget* top = window();
    // The cap keeps a stall from skipping the show: a two-second freeze advances it by only 0.1 s.
    if (top && top->isVisible() && !top->isMinimized()) focusedSec_ += std::min(dt, 0.1);
    if (splashFrame(focusedSec_).done)
        finish();
    else
        update();
}

void Splash::finish() {
    if (finished_) return;
    // Set before the callback runs, so a call to finish from inside it returns at once and onDone_
    // runs a single time. The callback comes last, after which no member is touched.
    finished_ = true;
    frameTimer_.stop();
    hide();
    if (onDone_) onDone_();
}

void Splash::mousePressEvent(QMouseEvent* e) {
    e->accept();
    finish();
}

void Splash::paintEvent(QPaintEvent*) {
    const Palette& pal = colours();
    const SplashFrame f = splashFrame(focusedSec_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(f.opacity);
    p.fillRect(rect(), pal.background);

    // Fits the 960 x 600 design box into the widget, keeping its proportions, and centres it. At
    // 1920 x 1080, k = min(2, 1.8) = 1.8 and the side margins are 96 pixels.
    const double k = std::min(width() / SPLASH_W, height() / SPLASH_H);
    p.translate((width() - SPLASH_W * k) / 2, (height() - SPLASH_H * k) / 2);
    p.scale(k, k);

    // Faint vertical lines every 60 pixels.
    p.setPen(QPen(QColor(255, 255, 255, 10), 1));
    for (int x = 0; x <= SPLASH_W; x += 60) p.drawLine(QPointF(x, 0), QPointF(x, SPLASH_H));

    // The icon: 512 units drawn 230 pixels wide, centred, lifted at the punch.
    const double iconPx = 230;
    const double u = iconPx / 512.0;
    // The matching restore brings back design coordinates for the texts below, so the drawing in
    // between is in icon units.
    p.save();
    p.translate(SPLASH_W / 2 - iconPx / 2, 150 - f.lift);
    p.scale(u, u);
    const QColor structure(0x3a, 0x44, 0x58);
    // setOpacity replaces the earlier value instead of multiplying it, so each layer must include
    // f.opacity itself or it would not dissolve with the rest.
    p.setOpacity(f.opacity * f.structureAlpha);
    p.setPen(QPen(structure, 12, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        const double x = 110 + i * 95;
        p.drawLine(QPointF(x, 140), QPointF(x, 400));
    }
    p.drawLine(QPointF(80, 400), QPointF(432, 400));

    // Streamer streak into the punch point.
    if (f.streakAlpha > 0) {
        p.setOpacity(f.opacity * f.streakAlpha);
        QLinearGradient g(QPointF(300, 120), P3);
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(1, pal.brightAccent);
        p.setPen(QPen(QBrush(g), 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(300, 120), P3);
    }

    // The curve up to its progress: a glow, then the amber gradient stroke.
    if (f.curveProgress > 0) {
        QPainterPath path(P0);
        const int steps = 64;
        // The 64 pieces are spread over the part drawn so far, so the last point falls exactly on
        // the tip.
        for (int i = 1; i <= steps; ++i) path.lineTo(bezier(f.curveProgress * i / steps));
        // The gradient spans the full curve, not the drawn part, so colours stay in place as the
        // line grows.
        QLinearGradient g(P0, P3);
        g.setColorAt(0, pal.accent);
        g.setColorAt(1, pal.brightAccent);
        p.setOpacity(f.opacity * 0.25);
        p.setPen(QPen(pal.brightAccent, 44, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        p.setOpacity(f.opacity);
        p.setPen(QPen(QBrush(g), 20, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
        if (f.tipDot) {
            const QPointF tip = bezier(f.curveProgress);
            QRadialGradient glow(tip, 40);
            glow.setColorAt(0, QColor(255, 180, 84, 160));
            glow.setColorAt(1, QColor(255, 180, 84, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(tip, 40, 40);
            p.setBrush(pal.brightAccent);
            p.drawEllipse(tip, 14, 14);
        }
    }
    // Drawn from back to front at the curve's end: halo, ring, then the dot on top.
    if (f.punched) {
        p.setPen(Qt::NoPen);
        p.setOpacity(f.opacity * f.haloAlpha);
        p.setBrush(QColor(79, 209, 139, 90));
        p.drawEllipse(P3, 46, 46);
        p.setOpacity(f.opacity * f.ringAlpha);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal.good, 4));
        p.drawEllipse(P3, f.ringRadius, f.ringRadius);
        p.setOpacity(f.opacity * f.dotAlpha);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.good);
        p.drawEllipse(P3, 16 * f.dotScale, 16 * f.dotScale);
    }
    p.restore();

    // Readout under the icon.
    p.setOpacity(f.opacity * f.readoutAlpha);
    p.setPen(f.punched ? pal.good : pal.brightAccent);
    p.setFont(monoFont(20, true));
    // Subtracting the lift moves both readout lines up together with the icon.
    const QRectF readout(0, 400 - f.lift, SPLASH_W, 36);
    p.drawText(readout, Qt::AlignCenter, QString("♩ = %1").arg(f.bpm));
    p.setFont(uiFont(10, true));
    p.setPen(f.punched ? pal.good : pal.dimText);
    p.drawText(QRectF(0, 436 - f.lift, SPLASH_W, 20), Qt::AlignCenter, f.punched ? "PUNCH" : "ACCEL.");

    // The wordmark.
    if (f.wordAlpha > 0) {
        p.setOpacity(f.opacity * f.wordAlpha);
        QFont word = uiFont(27, true); // 36 pixels at 96 dpi
        word.setPixelSize(36);
        word.setLetterSpacing(QFont::AbsoluteSpacing, 8);
        p.setFont(word);
        p.setPen(pal.text);
        p.drawText(QRectF(0, 470 + f.wordRise, SPLASH_W, 50), Qt::AlignCenter, "Velvane");
    }

    // The warm flash over the whole window.
    if (f.flashAlpha > 0) {
        // Back to widget coordinates, so rect() also covers the margins outside the design box.
        p.resetTransform();
        p.setOpacity(f.opacity * f.flashAlpha);
        p.fillRect(rect(), QColor(255, 196, 120));
    }
}

} // namespace velvane
