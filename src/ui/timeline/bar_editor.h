#pragma once
// The bar editor: a small panel at the top of the timeline, over the bar it shapes. Steady tempo and meter,
// an accel. or rit. to a later bar, or a fermata or caesura on one of its beats; "Remove" takes the bar's own
// tempo and meter change away. Escape or "✕" closes it.

#include "ui/timeline/bar_editor_rules.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velvane {

class CueStore;

class BarEditor : public QFrame {
  public:
    BarEditor(QWidget* parent, CueStore& store);

    // Opens on `bar` (counted from the cue's first bar), centred on `downbeatX` in the parent and kept inside it.
    void openAt(int bar, double downbeatX, bool fermata = false);
    void close();
    [[nodiscard]] int bar() const { return bar_; }
    [[nodiscard]] const BarEditorFields& fields() const { return f_; }
    [[nodiscard]] QString heading() const;

    void setMode(BarEditorMode mode);
    void setFields(const BarEditorFields& fields);
    void set();
    void remove();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void rebuild();
    void place();

    CueStore& store_;
    int bar_ = 1;
    double downbeatX_ = 0;
    BarEditorFields f_;
    QLabel* heading_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyBox_ = nullptr;
    QPushButton* modes_[4] = {};
    QPushButton* remove_ = nullptr;
};

} // namespace velvane
