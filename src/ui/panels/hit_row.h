#pragma once
// One row of the hit list: star, timecode, name, where it lands, how close, pin and delete. The row shows
// a HitRowModel and hands every action to the list; a name being typed is never overwritten by a refresh.

#include "ui/panels/hit_list_rules.h"

#include <QAbstractButton>
#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;

namespace velvane {

class CueStore;
class HitList;
class TimecodeInput;

// The table's column widths, shared by the head row and every row.
struct HitColumns {
    int star = 26;
    int time = 0;
    int target = 0;
    int landing = 0;
    int pin = 22;
    int remove = 22;
};
[[nodiscard]] HitColumns hitColumns();

// A bare glyph that acts as a button (star, pin, delete): its colour, an optional wash behind it, and a
// colour while the pointer is over it.
class GlyphButton : public QAbstractButton {
  public:
    GlyphButton(QWidget* parent, const QString& glyph, int width);
    void setLook(const QColor& colour, const QColor& wash = Qt::transparent, const QColor& hover = {});
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QColor colour_;
    QColor wash_{Qt::transparent};
    QColor hover_;
};

class HitRow : public QFrame {
  public:
    HitRow(QWidget* parent, HitList& list, CueStore& store);
    void setModel(const HitRowModel& model, RateKey rate, bool selected, bool multi);
    [[nodiscard]] const HitRowModel& model() const { return model_; }

    [[nodiscard]] GlyphButton* starButton() const { return star_; }
    [[nodiscard]] TimecodeInput* timeField() const { return time_; }
    [[nodiscard]] QLabel* warnSign() const { return warn_; }
    [[nodiscard]] QLineEdit* labelField() const { return label_; }
    [[nodiscard]] QLabel* landsOn() const { return landsOn_; }
    [[nodiscard]] QLabel* closeness() const { return closeness_; }
    [[nodiscard]] GlyphButton* pinButton() const { return pin_; }
    [[nodiscard]] GlyphButton* deleteButton() const { return delete_; }
    // "selected", "multi" or "" (with "-warn" when outside tolerance): what the row's wash says.
    [[nodiscard]] QString look() const { return look_; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override {
        QFrame::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QFrame::focusOutEvent(e);
        update();
    }
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    HitList& list_;
    CueStore& store_;
    HitRowModel model_;
    QString look_;
    GlyphButton* star_ = nullptr;
    TimecodeInput* time_ = nullptr;
    QLabel* warn_ = nullptr;
    QLineEdit* label_ = nullptr;
    QLabel* landsOn_ = nullptr;
    QLabel* closeness_ = nullptr;
    GlyphButton* pin_ = nullptr;
    GlyphButton* delete_ = nullptr;
};

} // namespace velvane
