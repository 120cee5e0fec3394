// The user-started update without a window: one run at a time, the banner's two phases, and the notice
// and error-log line each other ending gives.

#include "ui/shell_rules.h"
#include "ui/update_flow.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// Stands in for the host's updater: records each run and lets the test play its events.
class FakeUpdater final : public UpdateService {
  public:
    // Keeps the callbacks and returns at once, so the run stays open until the test plays its
    // ending. A second run would replace the callbacks of the first, and the counter lets a test
    // see that it was not started.
    void run(UpdateEvents events) override {
        ++runs;
        events_ = std::move(events);
        running_ = true;
    }
    [[nodiscard]] bool running() const override { return running_; }
    // Passes the event straight to the flow's callback. It needs an earlier run, since the
    // callbacks are set there.
    void downloading(const std::string& v) { events_.downloading(v); }
    void done(const UpdateOutcome& o) {
        // The run is marked as over before the callback goes out, so a flow that asks from inside
        // it already sees the updater idle.
        running_ = false;
        events_.done(o);
    }
    int runs = 0;

  private:
    UpdateEvents events_;
    bool running_ = false;
};

// Records what the flow asks of its surroundings, each kind in the order it came. An empty banner
// entry means the banner was taken down, and a notice is kept with its time in milliseconds.
struct Seen {
    std::vector<std::optional<UpdBanner>> banners;
    std::vector<std::pair<std::string, int>> notices;
    std::vector<bool> updating;
    std::vector<std::string> logged;
    int overlayClosed = 0;
};

// The hooks hold a reference to the record, so it must outlive the flow. The tests declare it
// first for that reason, as locals are destroyed in reverse order.
UpdateFlowHooks hooksInto(Seen& seen) {
    UpdateFlowHooks h;
    h.showBanner = [&seen](std::optional<UpdBanner> b) { seen.banners.push_back(std::move(b)); };
    h.flash = [&seen](const std::string& t, int ms) { seen.notices.emplace_back(t, ms); };
    h.closeOverlay = [&seen] { ++seen.overlayClosed; };
    h.updatingChanged = [&seen](bool on) { seen.updating.push_back(on); };
    h.log = [&seen](const std::string& line) { seen.logged.push_back(line); };
    return h;
}

TEST(UpdateFlow, AnInstallShowsTheBannerInItsTwoPhases) {
    FakeUpdater updater;
    Seen seen;
    UpdateFlow flow(&updater, hooksInto(seen));
    flow.checkForUpdates();
    EXPECT_TRUE(flow.updating());
    flow.checkForUpdates(); // a second request while one runs is ignored
    EXPECT_EQ(updater.runs, 1);

    updater.downloading("0.2.14");
    ASSERT_EQ(seen.banners.size(), 1u);
    // Starting the check shows no banner; the first one comes with the download, which also closes
    // the overlay.
    EXPECT_EQ(seen.banners[0], (UpdBanner{UpdPhase::downloading, "0.2.14"}));
    EXPECT_EQ(seen.overlayClosed, 1);

    // The outcome carries the status, the version, a detail text and the installed program's path.
    // On success the detail goes neither to a notice nor to the log, and the path is kept for
    // installedProgram.
    updater.done({UpdateStatus::installed, "0.2.14", "kept", "/home/c/opt/velvane/bin/velvane"});
    EXPECT_EQ(seen.banners.back(), (UpdBanner{UpdPhase::ready, "0.2.14"}));
    EXPECT_EQ(flow.installedProgram(), std::filesystem::path("/home/c/opt/velvane/bin/velvane"));
    EXPECT_TRUE(seen.notices.empty());
    EXPECT_TRUE(seen.logged.empty());
    // One change to true and one to false: the ignored second request must not report a change of
    // its own.
    EXPECT_EQ(seen.updating, (std::vector<bool>{true, false}));
    EXPECT_FALSE(flow.updating());
}

TEST(UpdateFlow, EveryOtherEndingRemovesTheBannerAndSaysWhatHappened) {
    struct Case {
        UpdateStatus status;
        std::string notice;
        bool logged;
    };
    // The flag tells whether the ending also writes to the error log. Being up to date, or having
    // to update some other way, is not logged, while an older version on offer is, though its
    // notice opens with the same reassurance.
    const Case cases[] = {
        {UpdateStatus::upToDate, "You're up to date.", false},
        {UpdateStatus::unreachable, UPDATE_FAILED, true},
        {UpdateStatus::olderOffered,
         "You're up to date. The update service offered an older version (0.2.14), which was not installed.", true},
        {UpdateStatus::viaPackageManager,
         "Version 0.2.14 is available. This Velvane was installed by your system's package manager: update it there.",
         false},
        {UpdateStatus::notUpdatable,
         "Version 0.2.14 is available. This copy of Velvane is not an installed one, so it can't replace itself.",
         false},
        {UpdateStatus::downloadFailed,
         "The download of version 0.2.14 didn't finish. Nothing was changed; try again later.", true},
        {UpdateStatus::badSignature,
         "Version 0.2.14 failed its signature check and was not installed. Nothing was changed.", true},
        {UpdateStatus::badPackage,
         "The download of version 0.2.14 is not the release it claims to be and was not installed. Nothing was "
         "changed.",
         true},
        {UpdateStatus::installFailed,
         "Version 0.2.14 couldn't be installed; your Velvane is unchanged. The error log has the details.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        FakeUpdater updater;
        Seen seen;
        UpdateFlow flow(&updater, hooksInto(seen));
        flow.checkForUpdates();
        // A download is announced in every case, even where none would lead to that ending, so
        // that there is a banner to remove and the last entry proves its removal.
        updater.downloading("0.2.14");
        updater.done({c.status, "0.2.14", "what went wrong", {}});
        EXPECT_EQ(seen.banners.back(), std::nullopt);
        ASSERT_EQ(seen.notices.size(), 1u);
        EXPECT_EQ(seen.notices[0].first, c.notice);
        EXPECT_EQ(seen.logged.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            // The log line is built from the version and the outcome's detail text, which the
            // notice leaves out.
            EXPECT_EQ(seen.logged[0], "update to 0.2.14: what went wrong");
        }
        EXPECT_FALSE(flow.updating());
        // The outcome's path is empty here, and there is no new program to start.
        EXPECT_FALSE(flow.installedProgram());
    }
}

// A null updater is a valid setup: the request is answered at once with a notice, and the flow
// does not enter its updating state.
TEST(UpdateFlow, WithoutAnUpdaterTheCheckSaysSo) {
    Seen seen;
    UpdateFlow flow(nullptr, hooksInto(seen));
    flow.checkForUpdates();
    ASSERT_EQ(seen.notices.size(), 1u);
    EXPECT_EQ(seen.notices[0].first, "This build of Velvane has no update service to check.");
    EXPECT_FALSE(flow.updating());
}

TEST(UpdateFlow, AFlowGoneBeforeTheAnswerIsNotCalledBack) {
    FakeUpdater updater;
    Seen seen;
    // The flow is held by pointer so that it can be destroyed while the run is still open. The
    // updater keeps the callbacks after that, so they must notice that the flow is gone instead of
    // reaching into it.
    auto flow = std::make_unique<UpdateFlow>(&updater, hooksInto(seen));
    flow->checkForUpdates();
    flow.reset();
    updater.done({UpdateStatus::upToDate, "0.2.13", {}, {}});
    EXPECT_TRUE(seen.notices.empty());
}

} // namespace
} // namespace velvane
