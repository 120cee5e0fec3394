#pragma once
// The work row: the hit list and the tools panel side by side with a splitter between them (or the score
// view alone); the two columns stack when the window is narrow.

#include "ui/panels/hit_list.h"
#include "ui/panels/write_in_panel.h"

#include <QWidget>

class QBoxLayout;

namespace velvane {

class CueStore;
class ScoreView;
class ToolsPanel;

class WorkRow : public QWidget {
  public:
    WorkRow(QWidget* parent, CueStore& store, HitListServices hitList, WriteInServices writeIn);
    [[nodiscard]] HitList* hitList() const { return hitList_; }
    [[nodiscard]] ToolsPanel* tools() const { return tools_; }
    [[nodiscard]] ScoreView* scoreView() const { return scoreView_; }
    // `stacked`: the window is 860 window pixels wide or less.
    void refresh(bool stacked);
    [[nodiscard]] bool stacked() const { return stacked_; }
    [[nodiscard]] QWidget* splitter() const { return handle_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    CueStore& store_;
    QBoxLayout* box_ = nullptr;
    HitList* hitList_ = nullptr;
    QWidget* handle_ = nullptr;
    ToolsPanel* tools_ = nullptr;
    ScoreView* scoreView_ = nullptr;
    bool stacked_ = false;
    bool dragging_ = false;
};

} // namespace velvane
