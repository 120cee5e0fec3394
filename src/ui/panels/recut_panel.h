#pragma once
// "✂ The picture changed": keeps a version before conforming, shifts every sync point after an edit
// point (in this cue or in all of them), respots this cue against editorial's fresh marker list with a
// difference the composer approves, and conforms every cue to an old-and-new change list.

#include "formats/conform.h"
#include "timing-core/rates.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace velvane {

class CueStore;
class TimecodeInput;

struct RecutServices {
    std::function<bool(const std::string&)> ask;
    std::function<std::optional<std::string>(const std::string& filterName, const std::vector<std::string>& exts)>
        pickFile;
    std::function<void()> close;
    // The dialog's content grew or shrank (a difference appeared): fit the dialog again.
    std::function<void()> relayout;
};

class RecutPanel : public QWidget {
  public:
    RecutPanel(QWidget* parent, CueStore& store, RecutServices services);
    ~RecutPanel() override;

    // Fresh fields for a new opening: the edit point at the cue's start, no frames, all cues when there are
    // several.
    void reset();

    void keepVersion();
    void restoreVersion(int index);
    void shift();
    void loadRespotFile(const std::string& path);
    void applyRespot();
    void conformAll();

    struct Fields {
        QLineEdit* versionName;
        QComboBox* restore;
        TimecodeInput* editTC;
        QSpinBox* delta;
        QCheckBox* allCues;
        QLabel* preview;
        QPlainTextEdit* respotText;
        QCheckBox* addNew;
        QCheckBox* removeMissing;
        QPushButton* applyRespot;
        QWidget* respotDiff;
        QPlainTextEdit* oldList;
        QPlainTextEdit* newList;
        QLabel* changeSummary;
        QPushButton* conform;
    };
    [[nodiscard]] const Fields& fields() const { return f_; }
    [[nodiscard]] QString respotMessage() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void refresh();
    void updatePreview();
    void updateRespot();
    void updateChangeList();
    void relayout();
    [[nodiscard]] std::vector<const Cue*> consideredCues() const;

    CueStore& store_;
    RecutServices services_;
    int storeToken_ = 0;
    Fields f_{};
    QLabel* respotMessage_ = nullptr;
    QVBoxLayout* diffBox_ = nullptr;
    std::optional<RespotDiff> diff_;
    std::vector<ChangeShift> shifts_;
    Timecode editPoint_;
    bool filling_ = false;
};

} // namespace velvane
