#pragma once
// The update banner laid over the window's top edge: "Downloading version {version}…" while the new
// version arrives, then "Version {version} is installed and ready." with "Restart Velvane" and "Later".
// It shows whatever state it is given; the updater that drives it sets that state.

#include <QFrame>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace velvane {

enum class UpdPhase { downloading, ready };

struct UpdBanner {
    UpdPhase phase = UpdPhase::downloading;
    std::string version;
    friend bool operator==(const UpdBanner&, const UpdBanner&) = default;
};

[[nodiscard]] std::string updateBannerText(const UpdBanner& banner);

class UpdateBanner : public QFrame {
  public:
    UpdateBanner(QWidget* canvas, std::function<void()> onRestart, std::function<void()> onLater);
    // None hides the banner.
    void showState(const std::optional<UpdBanner>& state);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton* restartButton() const { return restart_; }
    [[nodiscard]] QPushButton* laterButton() const { return later_; }

  private:
    QLabel* text_;
    QPushButton* restart_;
    QPushButton* later_;
};

} // namespace velvane
