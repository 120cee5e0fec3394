#pragma once
// What floats over the picture area: the instrument-style readout (timecode, feet+frames, bar) and the
// count-in number.

#include "ui/stage/stage_rules.h"

#include <QWidget>
#include <optional>

namespace velvane {

class ReadoutBox : public QWidget {
  public:
    explicit ReadoutBox(QWidget* parent);
    void setReadout(const StageReadout& readout, bool feetFrames);
    [[nodiscard]] QString timecodeText() const { return timecode_; }
    [[nodiscard]] QString lowerText() const { return lower_; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString timecode_;
    QString feet_; // with its " · " when shown
    QString lower_;
};

// A full-area dim with the count-in number very large, re-drawn on each change.
class CountInOverlay : public QWidget {
  public:
    explicit CountInOverlay(QWidget* parent);
    void setNumber(std::optional<int> number);
    [[nodiscard]] std::optional<int> number() const { return number_; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    std::optional<int> number_;
};

} // namespace velvane
