#pragma once
// The timecode entry field: shows the model's value; on focus it edits a draft that is parsed and
// validated at the cue's rate on commit. The model never changes until a commit succeeds.

#include "timing-core/rates.h"

#include <QLineEdit>
#include <functional>

namespace velvane {

class TimecodeInput : public QLineEdit {
  public:
    TimecodeInput(QWidget* parent, std::function<void(const Timecode&)> onchange, QString label = "Timecode",
                  bool compact = false);
    void setValue(const Timecode& value, RateKey rate);
    [[nodiscard]] bool editing() const { return editing_; }
    [[nodiscard]] const QString& error() const { return error_; }

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    bool commit();
    void showModel();
    void setError(const QString& reason);

    std::function<void(const Timecode&)> onchange_;
    QString label_;
    Timecode value_;
    RateKey rate_ = RateKey::R24;
    bool editing_ = false;
    QString error_;
};

} // namespace velvane
