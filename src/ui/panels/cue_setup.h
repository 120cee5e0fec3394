#pragma once
// The cue setup strip under the toolbar: the cue switcher with its menu, the cue's name, and a summary
// of its settings (rate, first meter, start) that opens the settings section, which is set once and
// rarely changed: rate, number, start and end, meter, the counted beat, tolerance, titles and notes.

#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace velvane {

class CueStore;
class TimecodeInput;

class CueSetup : public QWidget {
  public:
    // `ask` puts a yes/no question (deleting a cue cannot be undone).
    CueSetup(QWidget* parent, CueStore& store, std::function<bool(const std::string&)> ask);
    ~CueSetup() override;

    void setSettingsOpen(bool open);
    [[nodiscard]] bool settingsOpen() const { return open_; }
    void openCueMenu();
    [[nodiscard]] QFrame* cueMenu() const { return menu_; }

    [[nodiscard]] QPushButton* switcher() const { return switcher_; }
    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QPushButton* summary() const { return summary_; }
    [[nodiscard]] QComboBox* rateBox() const { return rate_; }
    [[nodiscard]] QComboBox* beatUnitBox() const { return beatUnit_; }
    [[nodiscard]] QSpinBox* toleranceBox() const { return tolerance_; }
    [[nodiscard]] QLabel* endHint() const { return endHint_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void buildStrip();
    void buildSettings();
    void refresh();
    void fillMenu();
    void typed(QObject* field);

    CueStore& store_;
    std::function<bool(const std::string&)> ask_;
    int storeToken_ = 0;
    bool open_ = false;
    bool filling_ = false;         // the fields are being set from the store, not typed
    QObject* stepTaken_ = nullptr; // the field whose typing already has its undo step

    QPushButton* switcher_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* summary_ = nullptr;
    QFrame* menu_ = nullptr;
    QWidget* menuBody_ = nullptr;
    QFrame* settings_ = nullptr;
    QComboBox* rate_ = nullptr;
    QLabel* rateHint_ = nullptr;
    QLineEdit* number_ = nullptr;
    TimecodeInput* start_ = nullptr;
    TimecodeInput* end_ = nullptr;
    QPushButton* autoEnd_ = nullptr;
    QLabel* endHint_ = nullptr;
    QSpinBox* beats_ = nullptr;
    QSpinBox* unit_ = nullptr;
    QComboBox* beatUnit_ = nullptr;
    QSpinBox* tolerance_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* composer_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};

} // namespace velvane
