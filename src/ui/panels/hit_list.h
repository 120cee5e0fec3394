#pragma once
// The hit list, "Your sync points": the work row's left column. Every sync point of the open cue in time
// order with where it lands, an add row that takes a timecode, and a drawer that brings in a whole
// spotting list (pasted, dropped or chosen). Selection is the store's, shared with the timeline.

#include "ui/panels/hit_list_rules.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace velvane {

class ContextMenu;
class CueStore;
class HitRow;

struct HitListServices {
    // The open dialog for one file with a named filter; unset: no file chooser.
    std::function<std::optional<std::string>(const std::string& filterName, const std::vector<std::string>& exts)>
        pickFile;
    // A question with several answers: the index chosen (the last one changes nothing).
    std::function<int(const std::string&, const std::vector<std::string>&)> choose;
};

class HitList : public QWidget {
  public:
    HitList(QWidget* parent, CueStore& store, HitListServices services);
    ~HitList() override;
    // The window's context menu, once the shell has made it.
    void setContextMenu(ContextMenu* menu) { contextMenu_ = menu; }

    // The add row: parses the timecode field at the cue's rate and adds the hit, or shows the reason.
    void addFromFields();
    // Brings in a spotting list; `source` names it in the messages.
    void addList(const std::string& text, const std::string& source);
    void addFile(const std::string& path);
    void setDrawerOpen(bool open);

    [[nodiscard]] bool drawerOpen() const { return showPaste_; }
    [[nodiscard]] QLineEdit* newTcField() const { return newTc_; }
    [[nodiscard]] QLineEdit* newLabelField() const { return newLabel_; }
    [[nodiscard]] QPushButton* addButton() const { return add_; }
    [[nodiscard]] QString addError() const;
    [[nodiscard]] QPushButton* drawerToggle() const { return toggle_; }
    [[nodiscard]] QPlainTextEdit* pasteBox() const { return pasteBox_; }
    [[nodiscard]] QString pasteMessage() const;
    [[nodiscard]] QPushButton* addListButton() const { return addList_; }
    [[nodiscard]] QWidget* drawer() const;
    // The rows' models in time order, and the row widget showing one (only rows in view have one: a cue
    // of thousands of sync points keeps a screenful of row widgets, re-filled as it scrolls).
    [[nodiscard]] const std::vector<HitRowModel>& models() const { return models_; }
    [[nodiscard]] HitRow* row(const std::string& id) const;
    // Scrolls the row of `index` into view and gives it the keyboard; `toName` puts it in the name field.
    void focusRow(std::size_t index, bool toName = false);
    [[nodiscard]] std::size_t rowIndex(const std::string& id) const;
    [[nodiscard]] QWidget* emptyView() const { return empty_; }

    // Row actions, as the row's clicks and keys and its menu call them.
    void clickRow(const std::string& id, bool toggle);
    void jumpTo(const std::string& id);
    void remove(const std::string& id, bool fromMenu);
    void openRowMenu(const std::string& id, QPoint windowPos);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void buildHeader(QVBoxLayout* box);
    void buildDrawer(QVBoxLayout* box);
    void buildAddRow(QVBoxLayout* box);
    void buildTable(QVBoxLayout* box);
    void refresh();
    void layoutRows();
    void setPasteMessage(const std::optional<std::string>& message);
    void setDragOver(bool over);

    CueStore& store_;
    HitListServices services_;
    ContextMenu* contextMenu_ = nullptr;
    int storeToken_ = 0;

    QLabel* count_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QFrame* drawer_ = nullptr;
    QPlainTextEdit* pasteBox_ = nullptr;
    QLabel* pasteMsg_ = nullptr;
    QPushButton* addList_ = nullptr;
    QLineEdit* newTc_ = nullptr;
    QLineEdit* newLabel_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* addError_ = nullptr;
    QWidget* viewport_ = nullptr; // the rows' window; rows are placed by hand at index x row height
    QScrollBar* scroll_ = nullptr;
    QWidget* empty_ = nullptr;
    std::vector<HitRowModel> models_;
    std::vector<HitRow*> pool_; // the row widgets, each showing models_[first + its slot]
    int rowHeight_ = 1;
    bool showPaste_ = false;
    bool dragOver_ = false;
};

} // namespace velvane
