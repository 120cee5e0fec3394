#pragma once
// "Timing sheet": where every downbeat of the cue falls, with the sync point each bar catches. A row
// with a sync point selects it (click, or Enter on the row) and is lit while that sync point is
// selected; a selection made elsewhere scrolls its row into view.

#include "ui/panels/measure_table_rules.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTableView;

namespace velvane {

class CueStore;
class MeasureModel;

inline constexpr int MEASURE_COLUMN_FEET_FRAMES = 2;

class MeasureTable : public QWidget {
  public:
    MeasureTable(QWidget* parent, CueStore& store);
    ~MeasureTable() override;

    // Both bring the sheet up to date first when an edit left it stale.
    [[nodiscard]] const std::vector<MeasureRow>& rows();
    [[nodiscard]] QTableView* table() const { return view_; }
    [[nodiscard]] QString subtitle();
    // Selects the sync point of the row, when it has one.
    void activateRow(int row);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void refresh();
    void followSelection();

    CueStore& store_;
    int storeToken_ = 0;
    QLabel* subtitle_ = nullptr;
    QTableView* view_ = nullptr;
    std::unique_ptr<MeasureModel> model_;
    bool stale_ = true;
    std::optional<std::string> followed_; // the sync point whose row was last brought into view
};

} // namespace velvane
