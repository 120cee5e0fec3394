/*
 * Paints two small widgets of the stage: a box with the timecode and position, and a dimmed screen
 * with the count-in number. Both keep the last values they were given and repaint from them, so
 * painting needs nothing from the store.
 */
#include "ui/stage/stage_overlays.h"

#include "ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace velvane {

ReadoutBox::ReadoutBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents, false); }

// Unchanged text returns early, which makes frequent calls cheap. lower_ begins with feet_, and
// paintEvent relies on that to split the line.
void ReadoutBox::setReadout(const StageReadout& readout, bool feetFrames) {
    const QString tc = QString::fromStdString(readout.timecode);
    const QString feet = feetFrames ? QString::fromStdString(readout.feetFrames) + " · " : QString();
    const QString lower = feet + "bar " + QString::fromStdString(readout.position);
    if (tc == timecode_ && lower == lower_) return;
    // Despite the name, any change of length counts, shorter too, and refits the box.
    const bool grew = lower.size() != lower_.size();
    timecode_ = tc;
    feet_ = feet;
    lower_ = lower;
    setToolTip(feetFrames ? "35mm feet+frames from first frame of picture" : QString());
    if (grew) adjustSize();
    update();
}

QSize ReadoutBox::sizeHint() const {
    const QFontMetrics big(monoFont(20, true));
    const QFontMetrics small(monoFont(9.5));
    // The timecode is measured by a fixed sample so the box does not follow its digits. The 20
    // covers the 10 pixels of margin that paintEvent leaves at the left, and as much at the right.
    const int w = std::max(big.horizontalAdvance("00:00:00:00"), small.horizontalAdvance(lower_)) + 20;
    return {w, big.height() + small.height() + 12};
}

void ReadoutBox::paintEvent(QPaintEvent*) {
    const Palette& pal = colours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(pal.line));
    p.setBrush(QColor(6, 8, 10, 215));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const QFontMetrics big(monoFont(20, true));
    p.setFont(monoFont(20, true));
    p.setPen(pal.good);
    p.drawText(QPointF(10, 5 + big.ascent()), timecode_);
    p.setFont(monoFont(9.5));
    const QFontMetrics small(monoFont(9.5));
    const double y = 7 + big.height() + small.ascent();
    double x = 10;
    if (!feet_.isEmpty()) {
        p.setPen(pal.data);
        p.drawText(QPointF(x, y), feet_);
        x += small.horizontalAdvance(feet_);
    }
    QColor dimGood = pal.good;
    dimGood.setAlphaF(0.7);
    p.setPen(dimGood);
    // Skips the feet part already drawn in its own colour; x has moved past it.
    p.drawText(QPointF(x, y), lower_.mid(feet_.size()));
}

CountInOverlay::CountInOverlay(QWidget* parent) : QWidget(parent) { hide(); }

// No number hides the overlay. Raising it keeps it above its sibling widgets.
void CountInOverlay::setNumber(std::optional<int> number) {
    number_ = number;
    setVisible(number.has_value());
    if (number) raise();
    update();
}

void CountInOverlay::paintEvent(QPaintEvent*) {
    if (!number_) return;
    const Palette& pal = colours();
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 160));
    p.setPen(pal.brightAccent);
    // The number takes 30% of the height, but at least 24: a height of 400 gives 120, while 60
    // would give 18 and gets 24.
    p.setFont(monoFont(std::max(24.0, height() * 0.3), true));
    p.drawText(QRectF(0, 0, width(), height() * 0.8), Qt::AlignCenter, QString::number(*number_));
    p.setPen(pal.text);
    p.setFont(uiFont(11));
    p.drawText(QRectF(0, height() * 0.74, width(), height() * 0.2), Qt::AlignHCenter | Qt::AlignTop,
               "count-in: start your notation software on the downbeat");
}

} // namespace velvane
