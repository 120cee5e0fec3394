// The user-started update in the real window: the shortcuts overlay's "Check for updates" runs the
// updater once, reads "Checking…" while it runs, closes the overlay when a download starts, and the
// banner's "Restart Velvane" follows an install; a refusal ends with its notice and a line in the error log.
#include "app/shell_menus.h"
#include "host/app_identity.h"
#include "shell_fixture.h"
#include "ui/layers.h"
#include "ui/shell_rules.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

class FakeUpdater final : public UpdateService {
  public:
    void run(UpdateEvents events) override {
        ++runs;
        events_ = std::move(events);
    }
    [[nodiscard]] bool running() const override { return static_cast<bool>(events_.done); }
    void downloading(const std::string& v) { events_.downloading(v); }
    void done(const UpdateOutcome& o) {
        UpdateEvents e = std::move(events_);
        events_ = {};
        e.done(o);
    }
    int runs = 0;

  private:
    UpdateEvents events_;
};

QPushButton* checkButton(ShellFixture& f) {
    return f.window->layer(ShellLayer::Shortcuts)->findChild<QPushButton*>(CHECK_UPDATES_BUTTON);
}

TEST(UpdateCheckTest, TheOverlaysButtonRunsTheUpdaterAndTheBannerFollows) {
    FakeUpdater updater;
    ShellFixture f(true, FOLLOW_PORT, &updater);
    f.window->show();
    f.window->openLayer(ShellLayer::Shortcuts);
    QPushButton* button = checkButton(f);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Check for updates");

    button->click();
    EXPECT_EQ(updater.runs, 1);
    EXPECT_EQ(button->text(), "Checking…");
    EXPECT_FALSE(button->isEnabled());
    f.window->checkForUpdates(); // a second request while one runs is ignored
    EXPECT_EQ(updater.runs, 1);

    updater.downloading("0.2.14");
    EXPECT_EQ(f.window->updateBanner().text(), "Downloading version 0.2.14…");
    EXPECT_FALSE(f.window->isLayerOpen(ShellLayer::Shortcuts));

    updater.done({UpdateStatus::installed, "0.2.14", {}, "/home/c/opt/velvane/bin/velvane"});
    EXPECT_EQ(f.window->updateBanner().text(), "Version 0.2.14 is installed and ready.");
    EXPECT_EQ(button->text(), "Check for updates");
    EXPECT_TRUE(button->isEnabled());
    f.window->updateBanner().restartButton()->click();
    EXPECT_EQ(f.relaunches, 1);
}

TEST(UpdateCheckTest, ARefusedUpdateIsShownAndLogged) {
    FakeUpdater updater;
    ShellFixture f(true, FOLLOW_PORT, &updater);
    f.window->show();
    f.window->checkForUpdates();
    updater.downloading("0.2.14");
    updater.done({UpdateStatus::badSignature, "0.2.14", "the package's signature does not match", {}});
    EXPECT_FALSE(f.window->updBanner());
    EXPECT_EQ(f.window->toastText(),
              "Version 0.2.14 failed its signature check and was not installed. Nothing was changed.");
    f.window->openErrorLog();
    EXPECT_TRUE(f.window->errorLogText().endsWith("update to 0.2.14: the package's signature does not match"));
}

TEST(UpdateCheckTest, UpToDateIsTheShortNotice) {
    FakeUpdater updater;
    ShellFixture f(true, FOLLOW_PORT, &updater);
    f.window->show();
    f.window->checkForUpdates();
    updater.done({UpdateStatus::upToDate, "0.2.13", {}, {}});
    EXPECT_EQ(f.window->toastText(), "You're up to date.");
    EXPECT_FALSE(f.window->updBanner());
}

// The card shows the very line `velvane --version` and `velvane-cli --version` print (packaging_version
// checks those against the CMake project's version).
TEST(UpdateCheckTest, TheHelpCardShowsTheVersionTheProgramsPrint) {
    ShellFixture f;
    f.window->show();
    f.window->openLayer(ShellLayer::Shortcuts);
    int shown = 0;
    for (QLabel* l : f.window->layer(ShellLayer::Shortcuts)->findChildren<QLabel*>())
        if (l->text() == QString::fromStdString(versionLine())) ++shown;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(versionLine(), "Velvane " + std::string(APP_VERSION));
}

} // namespace
} // namespace velvane
