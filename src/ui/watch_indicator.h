#pragma once
// The toolbar's save-to-sync indicator: a green dot that pulses gently while a score is watched, and the
// watched file's name. It is a button: a click stops the watch. With reduce-motion on the dot stays still.

#include <QPushButton>

class QVariantAnimation;

namespace velvane {

class WatchIndicator : public QPushButton {
  public:
    WatchIndicator(QWidget* parent, bool reduceMotion);
    void setFileName(const QString& name);
    [[nodiscard]] double dotOpacity() const { return opacity_; }
    [[nodiscard]] bool pulsing() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    QVariantAnimation* pulse_ = nullptr; // none with reduce-motion
    double opacity_ = 1;
};

} // namespace velvane
