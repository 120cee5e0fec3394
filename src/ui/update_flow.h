#pragma once
// The user-started update (`checkForUpdates`): one run of the host's updater at a time, the banner while
// a new version downloads and once it is installed, and a notice for every other ending. Failures are
// also written to the error log with the updater's detail.

#include "host/updater.h"
#include "ui/update_banner.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velvane {

inline constexpr const char* UP_TO_DATE = "You're up to date.";
// Notices that explain a refusal stay up longer than the default.
inline constexpr int UPDATE_NOTICE_MS = 8000;

struct UpdateNotice {
    std::string text;
    int ms = 0; // 0: the store's default time
};

// The notice an outcome ends with; none for an install, which the banner announces instead.
[[nodiscard]] std::optional<UpdateNotice> updateNotice(const UpdateOutcome& outcome);

struct UpdateFlowHooks {
    std::function<void(std::optional<UpdBanner>)> showBanner;
    std::function<void(const std::string& text, int ms)> flash; // ms 0: the default time
    std::function<void()> closeOverlay;                         // the shortcuts overlay, once a download starts
    std::function<void(bool updating)> updatingChanged;
    std::function<void(const std::string& line)> log;
};

class UpdateFlow {
  public:
    // No service: the build has no updater, and a check says so.
    UpdateFlow(UpdateService* service, UpdateFlowHooks hooks);

    // Starts a check; ignored while one runs.
    void checkForUpdates();
    [[nodiscard]] bool updating() const { return updating_; }
    // What "Restart Velvane" starts once an update is installed; none before.
    [[nodiscard]] const std::optional<std::filesystem::path>& installedProgram() const { return installed_; }

  private:
    void end(const UpdateOutcome& outcome);
    void setUpdating(bool on);

    UpdateService* service_;
    UpdateFlowHooks hooks_;
    bool updating_ = false;
    std::optional<std::filesystem::path> installed_;
    // The updater's callbacks check this, so a flow destroyed mid-run is never called back.
    std::shared_ptr<bool> alive_;
};

} // namespace velvane
