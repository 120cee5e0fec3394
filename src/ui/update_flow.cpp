/*
 * Takes one update check from start to finish and reports it through hooks, any of which may be
 * empty. checkForUpdates gives the service two callbacks: the first puts up the downloading
 * banner, the second passes the outcome to end. There a finished install is recorded and announced
 * by the banner, while other outcomes clear the banner, flash the text from updateNotice and, for
 * failures, go to the log. The updating_ flag spans the run and turns away a second check.
 */
#include "ui/update_flow.h"

#include "ui/shell_rules.h"

namespace velvane {

std::optional<UpdateNotice> updateNotice(const UpdateOutcome& outcome) {
    const std::string& v = outcome.version;
    switch (outcome.status) {
    case UpdateStatus::installed:
    case UpdateStatus::alreadyInstalled:
        return std::nullopt;
    case UpdateStatus::upToDate:
        return UpdateNotice{UP_TO_DATE, 0};
    case UpdateStatus::unreachable:
        return UpdateNotice{UPDATE_FAILED, 0};
    // The rest are not passing trouble, so "try again later" would mislead: each says what happened and
    // that nothing was changed.
    case UpdateStatus::olderOffered:
        return UpdateNotice{"You're up to date. The update service offered an older version (" + v +
                                "), which was not installed.",
                            UPDATE_NOTICE_MS};
    case UpdateStatus::viaPackageManager:
        return UpdateNotice{"Version " + v +
                                " is available. This Velvane was installed by your system's package manager: "
                                "update it there.",
                            UPDATE_NOTICE_MS};
    case UpdateStatus::notUpdatable:
        return UpdateNotice{"Version " + v +
                                " is available. This copy of Velvane is not an installed one, so it "
                                "can't replace itself.",
                            UPDATE_NOTICE_MS};
    case UpdateStatus::notConfigured:
        return UpdateNotice{"This build of Velvane has no update service to check.", UPDATE_NOTICE_MS};
    case UpdateStatus::downloadFailed:
        return UpdateNotice{"The download of version " + v + " didn't finish. Nothing was changed; try again later.",
                            UPDATE_NOTICE_MS};
    case UpdateStatus::badSignature:
        return UpdateNotice{"Version " + v + " failed its signature check and was not installed. Nothing was changed.",
                            UPDATE_NOTICE_MS};
    case UpdateStatus::badPackage:
        return UpdateNotice{"The download of version " + v +
                                " is not the release it claims to be and was not installed. Nothing was changed.",
                            UPDATE_NOTICE_MS};
    case UpdateStatus::installFailed:
        return UpdateNotice{"Version " + v +
                                " couldn't be installed; your Velvane is unchanged. The error log has "
                                "the details.",
                            UPDATE_NOTICE_MS};
    }
    // Reached only if the status holds a value that no case names; the general failure text then
    // stands in.
    return UpdateNotice{UPDATE_FAILED, 0};
}

// The value behind alive_ is never read; only its lifetime counts. It goes when the flow does, and
// the weak pointers held by the callbacks then expire. The service is a plain pointer that the
// flow does not delete.
UpdateFlow::UpdateFlow(UpdateService* service, UpdateFlowHooks hooks)
    : service_(service), hooks_(std::move(hooks)), alive_(std::make_shared<bool>(true)) {}

void UpdateFlow::checkForUpdates() {
    if (updating_) return;
    if (!service_) {
        // Goes straight to the ending without switching updating_ on. The notice is shown, but the
        // detail is not logged, because notConfigured is not among the failures.
        end(UpdateOutcome{UpdateStatus::notConfigured, {}, "this build has no updater", {}});
        return;
    }
    if (service_->running()) return;
    // Set before run, so that if the service finishes inside that call, the reset in end still
    // comes last.
    setUpdating(true);
    // The callbacks hold a weak pointer; a shared one would keep the flag alive after the flow is
    // gone and defeat the check.
    const std::weak_ptr<bool> alive = alive_;
    UpdateEvents events;
    events.downloading = [this, alive](const std::string& version) {
        // Has to come before any use of the hooks, which are reached through a flow that may no
        // longer exist.
        if (alive.expired()) return;
        if (hooks_.showBanner) hooks_.showBanner(UpdBanner{UpdPhase::downloading, version});
        if (hooks_.closeOverlay) hooks_.closeOverlay();
    };
    events.done = [this, alive](const UpdateOutcome& outcome) {
        if (!alive.expired()) end(outcome);
    };
    service_->run(std::move(events));
}

void UpdateFlow::end(const UpdateOutcome& outcome) {
    const bool ready = outcome.status == UpdateStatus::installed || outcome.status == UpdateStatus::alreadyInstalled;
    if (ready) {
        // Stored before the banner appears, so the program is already known when its restart
        // button can be clicked.
        installed_ = outcome.program;
        if (hooks_.showBanner) hooks_.showBanner(UpdBanner{UpdPhase::ready, outcome.version});
    } else {
        // Takes down the downloading banner, which would otherwise stay up after a run that
        // installed nothing.
        if (hooks_.showBanner) hooks_.showBanner(std::nullopt);
        if (const auto notice = updateNotice(outcome); notice && hooks_.flash) hooks_.flash(notice->text, notice->ms);
        // An older version on offer counts as a failure for the log, although its notice opens
        // with "You're up to date". Being up to date, managed by a package manager, not updatable
        // or not configured is not logged.
        const bool failure =
            outcome.status == UpdateStatus::unreachable || outcome.status == UpdateStatus::downloadFailed ||
            outcome.status == UpdateStatus::badSignature || outcome.status == UpdateStatus::badPackage ||
            outcome.status == UpdateStatus::installFailed || outcome.status == UpdateStatus::olderOffered;
        if (failure && hooks_.log)
            hooks_.log("update" + (outcome.version.empty() ? std::string() : " to " + outcome.version) + ": " +
                       outcome.detail);
    }
    // Comes last, so a check started from one of the hooks above during a run is still ignored.
    setUpdating(false);
}

void UpdateFlow::setUpdating(bool on) {
    // Changed before the hook runs, so a listener that asks updating() gets the new value.
    updating_ = on;
    if (hooks_.updatingChanged) hooks_.updatingChanged(on);
}

} // namespace velvane
