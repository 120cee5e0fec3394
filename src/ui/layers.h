#pragma once
// The pieces the shell stacks over its views: a full-window backdrop holding one floating panel (menus,
// dialogs, overlays: a click on the backdrop closes it), a titled placeholder for views built elsewhere,
// a toast, and a flow layout that wraps a toolbar onto more rows instead of clipping a control.

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <functional>

namespace velvane {

class BackdropLayer : public QWidget {
  public:
    // `dim`: the backdrop blurs and darkens what lies under it (overlays); otherwise it is transparent (menus).
    BackdropLayer(QWidget* canvas, bool dim, std::function<void()> onBackdropClick);
    [[nodiscard]] QFrame* panel() const { return panel_; }
    // Shows the layer and places the panel at `logicalTopLeft`, kept inside the window.
    void openAt(QPointF logicalTopLeft, double scale);
    // Centred in the window.
    void openCentred(double scale);
    // The panel's content changed size while open: fit it again and keep it centred.
    void recentre(double scale);
    [[nodiscard]] bool isOpen() const { return isVisible(); }
    // The blurred picture of what lay under a dimming layer when it opened (null for menus).
    [[nodiscard]] const QPixmap& blurredBackdrop() const { return blurred_; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void showLayer();
    void captureBackdrop();

    bool dim_;
    std::function<void()> onBackdropClick_;
    QFrame* panel_;
    QPixmap blurred_;
};

// A titled panel standing in for a view that is built elsewhere.
class PlaceholderView : public QFrame {
  public:
    PlaceholderView(const QString& title, const QString& note, QWidget* parent = nullptr);
};

// The transient notice at the bottom centre.
class Toast : public QLabel {
  public:
    explicit Toast(QWidget* canvas);
    // Empty hides it. With `onShow`, a closing "(show)" becomes a link that calls it.
    void showText(const QString& text, std::function<void()> onShow = {});
    void reposition();
    // The notice as the composer reads it (without the link's markup).
    [[nodiscard]] QString plainText() const { return plain_; }

  private:
    QString plain_;
    std::function<void()> onShow_;
};

// Lays its items left to right and starts a new row when the next one would not fit.
class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent, int spacing = 6);
    ~FlowLayout() override;
    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }
    [[nodiscard]] QSize minimumSize() const override;

  private:
    int doLayout(const QRect& rect, bool testOnly) const;
    std::vector<QLayoutItem*> items_;
    int spacing_;
};

} // namespace velvane
