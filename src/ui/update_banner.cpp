/*
 * Shows an update's progress as a bar on the canvas: a line of text, joined by two buttons once
 * the new version is ready. The constructor builds it hidden, and showState then does all the
 * switching, with its wording from updateBannerText. A click only runs the callback given for that
 * button; the handlers do not hide the banner themselves.
 */
#include "ui/update_banner.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velvane {

std::string updateBannerText(const UpdBanner& banner) {
    if (banner.phase == UpdPhase::downloading) return "Downloading version " + banner.version + "…";
    return "Version " + banner.version + " is installed and ready.";
}

UpdateBanner::UpdateBanner(QWidget* canvas, std::function<void()> onRestart, std::function<void()> onLater)
    : QFrame(canvas), text_(new QLabel(this)), restart_(new QPushButton("Restart Velvane", this)),
      later_(new QPushButton("Later", this)) {
    const Palette& pal = colours();
    setObjectName("updateBanner");
    setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name, so the label and buttons inside do not take on the
    // background and border.
    setStyleSheet(QString("#updateBanner { background: %1; border-bottom: 2px solid %2; }")
                      .arg(cssColor(pal.panel), cssColor(pal.accent)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    text_->setStyleSheet(QString("color: %1;").arg(cssColor(pal.text)));
    row->addWidget(text_, 1);
    restart_->setProperty("primary", true);
    later_->setToolTip("The new version takes over the next time you open the app");
    for (QPushButton* b : {restart_, later_}) {
        // A click on the banner leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
    }
    // One height in both phases, so the bar does not jump when its buttons appear.
    setMinimumHeight(restart_->sizeHint().height() + row->contentsMargins().top() + row->contentsMargins().bottom() +
                     2);
    // Calling an empty std::function throws, so a missing callback makes the click do nothing.
    connect(restart_, &QPushButton::clicked, this, [onRestart = std::move(onRestart)] {
        if (onRestart) onRestart();
    });
    connect(later_, &QPushButton::clicked, this, [onLater = std::move(onLater)] {
        if (onLater) onLater();
    });
    hide();
}

void UpdateBanner::showState(const std::optional<UpdBanner>& state) {
    if (!state) {
        hide();
        return;
    }
    text_->setText(QString::fromStdString(updateBannerText(*state)));
    const bool ready = state->phase == UpdPhase::ready;
    restart_->setVisible(ready);
    later_->setVisible(ready);
    // Must follow the text and the button visibility, since the size hint depends on both.
    adjustSize();
    show();
    // Siblings created later on the canvas would otherwise cover the banner.
    raise();
}

// The label keeps its last text after hiding, so the hidden state is checked first. isHidden looks
// at the banner's own state, so the text is also given while the window itself is not yet shown.
QString UpdateBanner::text() const { return isHidden() ? QString() : text_->text(); }

} // namespace velvane
