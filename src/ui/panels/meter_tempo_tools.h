#pragma once
// "By hand": meter changes, tempo changes and ramps typed at any bar, no sync point needed; the cue's
// holds, its stair-step runs that read as one written accel. or rit., and every tempo change, each
// loadable back into the fields and removable.

#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velvane {

class CueStore;

class MeterTempoTools : public QWidget {
  public:
    MeterTempoTools(QWidget* parent, CueStore& store);
    ~MeterTempoTools() override;

    struct Fields {
        QLineEdit* tsBar;
        QLineEdit* tsNum;
        QLineEdit* tsDen;
        QLineEdit* tBar;
        QLineEdit* tBeat;
        QLineEdit* tBpm;
        QLineEdit* rFrom;
        QLineEdit* rTo;
        QLineEdit* rStart;
        QLineEdit* rEnd;
    };
    [[nodiscard]] const Fields& fields() const { return f_; }
    [[nodiscard]] QString rampLineText() const;
    // The meter changes under the time signature's fields, and the lists under the ramp.
    [[nodiscard]] QWidget* meterList() const { return meters_; }
    [[nodiscard]] QWidget* listsBox() const { return lists_; }

    void setMeter();
    void setTempo();
    void setRamp();
    // The three "@ bar" chips: the playhead's bar (and tempo) into the section's fields.
    void meterHere();
    void tempoHere();
    void rampHere();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void refresh();
    void refreshNow();
    void rebuildLists();
    void updateRampLine();
    [[nodiscard]] std::string glyph() const;

    CueStore& store_;
    int storeToken_ = 0;
    Fields f_{};
    QPushButton* meterChip_ = nullptr;
    QPushButton* tempoChip_ = nullptr;
    QPushButton* rampChip_ = nullptr;
    QLabel* tempoGlyph_ = nullptr;
    QLabel* rampGlyph_ = nullptr;
    QLabel* rampLine_ = nullptr;
    QWidget* meters_ = nullptr;
    QVBoxLayout* metersBox_ = nullptr;
    QWidget* lists_ = nullptr;
    QVBoxLayout* listsBox_ = nullptr;
    std::string shownLists_;
    bool listsStale_ = false; // changed while hidden: rebuilt when shown
    std::string shownNow_;
};

} // namespace velvane
