#pragma once
// The hit editor: a small panel at the top of the timeline over the sync point it edits. Its name and
// spotting note (one undo step per rename, however many keystrokes), the streamer's length and colour, the
// timecode, the pin and the must-land star; "Delete hit" removes it. Escape or "✕" closes it.

#include <QFrame>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velvane {

class CueStore;
class TimecodeInput;

class HitEditor : public QFrame {
  public:
    HitEditor(QWidget* parent, CueStore& store);

    // Opens on the hit `id`, centred on `hitX` in the parent and kept inside it.
    void openOn(const std::string& id, double hitX);
    void close();
    [[nodiscard]] const std::string& hitId() const { return id_; }
    // Brings the panel up to date with the cue; closes it when its hit is gone.
    void refresh();
    void removeHit();

    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QLineEdit* noteField() const { return note_; }
    [[nodiscard]] QComboBox* lengthChoice() const { return length_; }
    [[nodiscard]] QComboBox* colourChoice() const { return colour_; }
    [[nodiscard]] TimecodeInput* timeField() const { return time_; }
    [[nodiscard]] QPushButton* pinToggle() const { return pin_; }
    [[nodiscard]] QPushButton* starToggle() const { return star_; }
    [[nodiscard]] QString heading() const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void place();
    void takeStep();

    CueStore& store_;
    std::string id_;
    double hitX_ = 0;
    QLabel* heading_ = nullptr;
    QPushButton* star_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* note_ = nullptr;
    QComboBox* length_ = nullptr;
    QComboBox* colour_ = nullptr;
    TimecodeInput* time_ = nullptr;
    QPushButton* pin_ = nullptr;
    bool stepPending_ = false; // a text field was focused and has not been typed in yet
};

} // namespace velvane
