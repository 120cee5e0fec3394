#pragma once
// The application's single context menu: one state for the whole window, drawn at the pointer over a
// transparent backdrop and kept on screen. Opening another replaces it; Escape closes it before any other
// Escape handling.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct CtxItem {
    std::string label;
    std::string glyph;
    bool danger = false;
    bool disabled = false;
    std::function<void()> action;
    bool divider = false;
};

struct CtxState {
    double x = 0; // the pointer in window pixels
    double y = 0;
    std::vector<CtxItem> items;
};

class ContextMenu : public QWidget {
  public:
    // `canvas` is the scaled logical canvas; `scale` answers the UI scale in force.
    ContextMenu(QWidget* canvas, std::function<double()> scale);
    void open(double windowX, double windowY, std::vector<CtxItem> items);
    void close();
    [[nodiscard]] const std::optional<CtxState>& current() const { return state_; }
    [[nodiscard]] QWidget* panel() const { return panel_; }
    // Runs the item at `index` as a click on it would.
    void choose(std::size_t index);

  protected:
    void mousePressEvent(QMouseEvent* e) override;

  private:
    void rebuild();

    std::function<double()> scale_;
    std::optional<CtxState> state_;
    QWidget* panel_ = nullptr;
};

} // namespace velvane
