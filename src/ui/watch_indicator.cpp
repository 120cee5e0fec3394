#include "ui/watch_indicator.h"

#include "ui/theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace velvane {

namespace {
constexpr int DOT = 8;     // logical pixels
constexpr int DOT_GAP = 7; // between the dot and the name
constexpr int PULSE_MS = 1600;
constexpr double LOW = 0.3; // the dot's faintest moment
constexpr int MAX_NAME_W = 240;
} // namespace

WatchIndicator::WatchIndicator(QWidget* parent, bool reduceMotion) : QPushButton(parent) {
    setObjectName("watchIndicator");
    setToolTip("Save-to-sync is on. Click to stop");
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QString("#watchIndicator { color: %1; text-align: left; padding-left: %2px; }")
                      .arg(cssColor(colours().good))
                      .arg(12 + DOT + DOT_GAP));
    if (reduceMotion) return;
    // Bright, fading and back: an idle heartbeat that says "listening" without drawing the eye.
    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(PULSE_MS);
    pulse_->setStartValue(1.0);
    pulse_->setKeyValueAt(0.5, LOW);
    pulse_->setEndValue(1.0);
    pulse_->setEasingCurve(QEasingCurve::InOutSine);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
}

void WatchIndicator::setFileName(const QString& name) {
    // A long score name is cut in the middle, where the composer's cue numbers rarely are.
    setText(fontMetrics().elidedText(name, Qt::ElideMiddle, MAX_NAME_W));
    setAccessibleName("Watching " + name);
    updateGeometry();
}

bool WatchIndicator::pulsing() const { return pulse_ && pulse_->state() == QAbstractAnimation::Running; }

void WatchIndicator::paintEvent(QPaintEvent* e) {
    QPushButton::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor good = colours().good;
    const QPointF centre(12 + DOT / 2.0, height() / 2.0);
    // A soft halo under the dot, then the dot itself.
    QColor halo = good;
    halo.setAlphaF(0.25 * opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, DOT * 0.9, DOT * 0.9);
    QColor dot = good;
    dot.setAlphaF(opacity_);
    p.setBrush(dot);
    p.drawEllipse(centre, DOT / 2.0, DOT / 2.0);
}

void WatchIndicator::showEvent(QShowEvent* e) {
    QPushButton::showEvent(e);
    if (pulse_) pulse_->start();
}

void WatchIndicator::hideEvent(QHideEvent* e) {
    QPushButton::hideEvent(e);
    // Nothing animates while no score is watched.
    if (pulse_) pulse_->stop();
    opacity_ = 1;
}

} // namespace velvane
