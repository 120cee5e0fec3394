#pragma once
// The toolbar band: brand, file name, shortcuts, undo and redo, New/Open/Save, the score and recut
// controls, display, compact and export. It wraps onto a second row when narrow and never clips a control.

#include <QWidget>

class QLabel;
class QPushButton;

namespace velvane {

class CueStore;
class WatchIndicator;

struct ToolbarButtons {
    QPushButton* shortcuts = nullptr;
    QPushButton* undo = nullptr;
    QPushButton* redo = nullptr;
    QPushButton* newProject = nullptr;
    QPushButton* open = nullptr;
    QPushButton* save = nullptr;
    WatchIndicator* watched = nullptr; // only while a score is watched
    QPushButton* score = nullptr;
    QPushButton* recut = nullptr;
    QPushButton* display = nullptr;
    QPushButton* compact = nullptr;
    QPushButton* exportMenu = nullptr;
};

class Toolbar : public QWidget {
  public:
    // `reduceMotion`: the watched score's dot stays still.
    Toolbar(QWidget* parent, bool reduceMotion);
    [[nodiscard]] const ToolbarButtons& buttons() const { return b_; }
    [[nodiscard]] QLabel* fileName() const { return fileName_; }
    void refresh(const CueStore& store, bool compact);

  private:
    ToolbarButtons b_;
    QLabel* fileName_ = nullptr;
};

} // namespace velvane
