/*
 * Fills the panel of a BackdropLayer with the setup steps and passes each button click to one of
 * the three callbacks in FollowSetupActions. It does no installing or listening itself: the owner
 * does the work and reports progress through refresh(), which updates the install button and the
 * result line.
 */
#include "ui/stage/follow_setup.h"

#include "ui/layers.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velvane {

namespace {

QLabel* line(QWidget* parent, const QString& s, double size = 10, bool bold = false, bool dim = false) {
    auto* l = new QLabel(s, parent);
    l->setWordWrap(true);
    l->setFont(uiFont(size, bold));
    if (dim) l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

} // namespace

// The click handlers capture `this`, but their connections last as long as the panel, so this
// object must live as long as the panel's buttons can be clicked. The handlers call the actions
// unchecked, and an empty std::function throws, so all three must be set.
FollowSetup::FollowSetup(BackdropLayer& layer, FollowSetupActions actions) : actions_(std::move(actions)) {
    QFrame* panel = layer.panel();
    panel->setFixedWidth(560);
    // The panel must come without a layout, because Qt won't install a second one.
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(18, 16, 18, 16);
    box->setSpacing(10);
    box->addWidget(line(panel, "Follow your notation software", 14, true));
    box->addWidget(line(panel, "Press play in MuseScore and the picture chases it. One-time setup, about a minute:", 10,
                        false, true));
    auto* step1 = new QHBoxLayout;
    step1->addWidget(line(panel, "1", 11, true));
    install_ = new QPushButton("Put the plugin into MuseScore for me", panel);
    install_->setProperty("primary", true);
    install_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(install_, &QPushButton::clicked, panel, [this] { actions_.installPlugin(); });
    step1->addWidget(install_);
    step1->addStretch();
    box->addLayout(step1);
    installed_ = new QLabel(panel);
    installed_->setFont(monoFont(9));
    installed_->setWordWrap(true);
    installed_->setStyleSheet(QString("color: %1;").arg(cssColor(colours().good)));
    installed_->hide();
    box->addWidget(installed_);
    box->addWidget(line(panel,
                        "2  In MuseScore: Plugins ▸ Manage plugins…, enable Velvane Follow. (Restart MuseScore first "
                        "if it was open.)"));
    box->addWidget(line(panel, "3  Run Plugins ▸ Velvane Follow. Its status line should say it's reporting."));
    box->addWidget(
        line(panel, "Velvane listens only on this machine (127.0.0.1). Nothing leaves your computer.", 9, false, true));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* notNow = new QPushButton("Not now", panel);
    notNow->setFocusPolicy(Qt::NoFocus);
    QObject::connect(notNow, &QPushButton::clicked, panel, [this] { actions_.close(); });
    start_ = new QPushButton("Start listening", panel);
    start_->setProperty("primary", true);
    start_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(start_, &QPushButton::clicked, panel, [this] { actions_.startListening(); });
    buttons->addWidget(notNow);
    buttons->addWidget(start_);
    box->addLayout(buttons);
}

void FollowSetup::refresh(bool installing, const std::optional<std::string>& installedAt) {
    install_->setText(installing ? "Installing…" : "Put the plugin into MuseScore for me");
    // Disabled while an install runs, so a second click can't start another.
    install_->setEnabled(!installing);
    // Hiding leaves the old text in the label, which is why installedText() checks visibility
    // before it returns anything.
    installed_->setVisible(installedAt.has_value());
    if (installedAt) installed_->setText(QString("✓ installed: %1").arg(QString::fromStdString(*installedAt)));
}

// isVisible() also needs the panel and its window to be showing, so this returns an empty string
// while the layer is closed, even after a successful install.
QString FollowSetup::installedText() const { return installed_->isVisible() ? installed_->text() : QString(); }

} // namespace velvane
