// Cuts found in a real picture made by ffmpeg (make-cut-test-set.sh): distinct sources joined at known frames,
// with a fade through black, a dissolve, a flash frame and a fast pan that must not read as cuts.
#include "media/cut_scan.h"

#include "frame_coded_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace velvane {
namespace {

// Frame numbers counted as CutCandidate::frame counts them. They are kept ascending because the
// test compares the two lists in order.
const std::vector<std::int64_t> KNOWN_CUTS{24, 48, 102, 150, 174, 222};

// Makes the video once and returns its path. An existing file is used as it is, so after changing
// the script, delete the old one.
std::string cutTestSet() {
    const std::filesystem::path out = std::filesystem::path(test::fixtureDir()) / "cut-test-set-320x180.mp4";
    if (std::filesystem::exists(out)) return out.string();
    // The process id keeps test processes running in parallel from writing to the same file. The
    // rename within one directory then puts a finished video in place, so no process picks up half
    // of one.
    const std::filesystem::path tmp = out.parent_path() / ("tmp-" + std::to_string(getpid()) + "-cut-test-set.mp4");
    const std::string cmd = std::string("bash '") + VELVANE_CUT_SET_SCRIPT + "' '" + tmp.string() + "' 320x180";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "could not make the cut test set with: " << cmd;
        // The empty path makes the caller's scan fail too, after the failure above has given the
        // reason.
        return {};
    }
    std::filesystem::rename(tmp, out);
    return out.string();
}

TEST(CutScan, EveryCutAtItsExactFrameAndNothingInsideTheTransitions) {
    std::vector<CutScanProgress> reports;
    const auto scanned = scanPictureCuts(cutTestSet(), {}, [&](const CutScanProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(std::holds_alternative<CutScan>(scanned));
    const CutScan& scan = std::get<CutScan>(scanned);
    EXPECT_EQ(scan.framesScanned, 246);
    EXPECT_FALSE(scan.cancelled);
    EXPECT_FALSE(scan.decodeFailed);
    std::vector<std::int64_t> found;
    for (const CutCandidate& c : scan.cuts) found.push_back(c.frame);
    EXPECT_EQ(found, KNOWN_CUTS);
    int hits = 0;
    for (const auto f : found) hits += std::count(KNOWN_CUTS.begin(), KNOWN_CUTS.end(), f) > 0 ? 1 : 0;
    // Both figures go into the test report and decide nothing. Seven cuts found with six of them
    // right would give a precision of 0.857 and a recall of 1.
    RecordProperty("precision", found.empty() ? 0.0 : static_cast<double>(hits) / static_cast<double>(found.size()));
    RecordProperty("recall", static_cast<double>(hits) / static_cast<double>(KNOWN_CUTS.size()));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().framesDone, 246);
    // Progress may repeat a number but must not go back.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].framesDone, reports[i - 1].framesDone);
}

TEST(CutScan, ACancelStopsTheScanAndKeepsWhatCameBefore) {
    std::atomic<bool> cancel{false};
    const auto scanned = scanPictureCuts(
        cutTestSet(), {},
        [&](const CutScanProgress& p) {
            // The flag is set from inside the scan's own callback. The exact count of 96 below
            // therefore needs a report at 96 and a look at the flag before another frame is
            // counted.
            if (p.framesDone >= 96) cancel = true;
        },
        &cancel);
    ASSERT_TRUE(std::holds_alternative<CutScan>(scanned));
    const CutScan& scan = std::get<CutScan>(scanned);
    EXPECT_TRUE(scan.cancelled);
    EXPECT_EQ(scan.framesScanned, 96);
    // An ASSERT, since the next lines index the first two cuts. Of the known cuts, 24 and 48 lie
    // before the stop and 102 after it.
    ASSERT_GE(scan.cuts.size(), 2u);
    EXPECT_EQ(scan.cuts[0].frame, 24);
    EXPECT_EQ(scan.cuts[1].frame, 48);
    for (const CutCandidate& c : scan.cuts) EXPECT_LT(c.frame, 96);
}

TEST(CutScan, AFileThatIsNotAPictureSaysWhy) {
    // The two kinds keep a path with nothing there apart from a file that exists but holds no
    // video.
    const auto missing = scanPictureCuts(test::fixtureDir() + "/no-such-file.mp4");
    ASSERT_TRUE(std::holds_alternative<PictureOpenFailure>(missing));
    EXPECT_EQ(std::get<PictureOpenFailure>(missing).kind, PictureOpenError::missingFile);
    const auto text = scanPictureCuts(test::fixtureFile("not-a-picture.mp4", "just some words, no picture"));
    ASSERT_TRUE(std::holds_alternative<PictureOpenFailure>(text));
    EXPECT_EQ(std::get<PictureOpenFailure>(text).kind, PictureOpenError::unrecognisedContainer);
}

} // namespace
} // namespace velvane
