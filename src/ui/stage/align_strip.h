#pragma once
// The "video start" strip under the transport: how many pickup bars play before the picture, and the
// reel timecode of the file's first frame (typed, or offered from the file's own embedded timecode).

#include "timing-core/rates.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace velvane {

class CueStore;
class TimecodeInput;

class AlignStrip : public QWidget {
  public:
    AlignStrip(QWidget* parent, CueStore& store);
    // The start timecode the loaded picture carries, offered in one click when the cue has no reel timecode.
    void setEmbeddedStart(std::optional<Timecode> tc);
    void refresh();

    [[nodiscard]] QSpinBox* pickupField() const { return pickup_; }
    [[nodiscard]] TimecodeInput* reelField() const { return reel_; }
    [[nodiscard]] QPushButton* embeddedButton() const { return embedded_; }
    [[nodiscard]] QString noteText() const;

  private:
    CueStore& store_;
    QSpinBox* pickup_ = nullptr;
    QLabel* pickupNote_ = nullptr;
    QLabel* pictureAt_ = nullptr;
    QPushButton* none_ = nullptr;
    TimecodeInput* reel_ = nullptr;
    QLabel* reelNote_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* embedded_ = nullptr;
    std::optional<Timecode> embeddedStart_;
};

} // namespace velvane
