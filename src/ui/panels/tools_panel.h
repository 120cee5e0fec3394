#pragma once
// The tools panel, the work row's right column: four tabs ("Find the tempo", "By hand", "Timing sheet",
// "Write in"), the last with a badge counting the write-in items. Selecting a stretch, or several sync
// points, brings "Find the tempo" forward; an unrelated edit never moves the tab.

#include "ui/panels/write_in_panel.h"

#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velvane {

class CueStore;
class MeasureTable;
class MeterTempoTools;
class SegmentInspector;

enum class ToolsTab { FindTempo = 0, ByHand = 1, TimingSheet = 2, WriteIn = 3 };

class ToolsPanel : public QWidget {
  public:
    ToolsPanel(QWidget* parent, CueStore& store, WriteInServices writeIn);
    ~ToolsPanel() override;

    void showTab(ToolsTab tab);
    [[nodiscard]] ToolsTab tab() const { return tab_; }
    [[nodiscard]] WriteInPanel* writeIn() const { return writeIn_; }
    [[nodiscard]] SegmentInspector* inspector() const { return inspector_; }
    [[nodiscard]] MeterTempoTools* byHand() const { return byHand_; }
    [[nodiscard]] MeasureTable* sheet() const { return sheet_; }
    [[nodiscard]] QPushButton* tabButton(ToolsTab tab) const { return tabs_[static_cast<std::size_t>(tab)]; }
    [[nodiscard]] QString badgeText() const;

  private:
    void refresh();

    CueStore& store_;
    int storeToken_ = 0;
    ToolsTab tab_ = ToolsTab::FindTempo;
    std::array<QPushButton*, 4> tabs_{};
    QLabel* badge_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    WriteInPanel* writeIn_ = nullptr;
    SegmentInspector* inspector_ = nullptr;
    MeterTempoTools* byHand_ = nullptr;
    MeasureTable* sheet_ = nullptr;
    // The selection's identity as last seen: the stretch's index and the multi-selected ids.
    std::optional<int> lastSegment_;
    std::vector<std::string> lastHitIds_;
};

} // namespace velvane
