#pragma once
// The one-time setup of following the notation program: put the companion plugin in place, enable and
// run it there, then start listening. Filled into a dimming layer over the window.

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace velvane {

class BackdropLayer;

struct FollowSetupActions {
    std::function<void()> installPlugin;
    std::function<void()> startListening; // remembers the setup was seen, closes, starts following
    std::function<void()> close;
};

class FollowSetup {
  public:
    FollowSetup(BackdropLayer& layer, FollowSetupActions actions);
    void refresh(bool installing, const std::optional<std::string>& installedAt);
    [[nodiscard]] QPushButton* installButton() const { return install_; }
    [[nodiscard]] QPushButton* startButton() const { return start_; }
    [[nodiscard]] QString installedText() const;

  private:
    FollowSetupActions actions_;
    QPushButton* install_ = nullptr;
    QLabel* installed_ = nullptr;
    QPushButton* start_ = nullptr;
};

} // namespace velvane
