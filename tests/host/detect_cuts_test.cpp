// The cut scan as a host worker command: a plain answer of frames and confidences, progress as it goes, and a
// stop that still answers with what came before. The picture is made by ffmpeg: three sources joined at
// frames 24 and 48.
#include "host/host.h"
#include "test_support.h"

#include <condition_variable>
#include <mutex>

namespace velvane {
namespace {

using json = nlohmann::json;
using test::TempDir;

std::filesystem::path threeShots() {
    return test::mediaFixture(
        "three-shots-24.mp4",
        "-f lavfi -i testsrc2=size=160x90:rate=24:duration=1 -f lavfi -i mandelbrot=size=160x90:rate=24 "
        "-f lavfi -i smptebars=size=160x90:rate=24:duration=1 -filter_complex "
        "\"[1:v]trim=end_frame=24,setpts=PTS-STARTPTS[m];[0:v][m][2:v]concat=n=3:v=1[v]\" -map \"[v]\" "
        "-c:v libx264 -g 12 -pix_fmt yuv420p");
}

class DetectCutsTest : public ::testing::Test {
  protected:
    TempDir dir;
    Host host{HostPaths{{dir / "data", {}}, {dir / "Documents", {}}, {"ffmpeg"}}};

    // Calls and waits, collecting the progress reports.
    HostReply run(const std::string& path, WorkerWatch watch) {
        std::mutex m;
        std::condition_variable answered;
        std::optional<HostReply> reply;
        host.call(
            "detect_cuts", {{"path", path}},
            [&](HostReply r) {
                std::lock_guard lock(m);
                reply = std::move(r);
                answered.notify_one();
            },
            std::move(watch));
        std::unique_lock lock(m);
        answered.wait(lock, [&] { return reply.has_value(); });
        return *reply;
    }
};

std::vector<std::int64_t> framesOf(const json& answer) {
    std::vector<std::int64_t> frames;
    for (const auto& c : answer.at("cuts")) frames.push_back(c.at("frame").get<std::int64_t>());
    return frames;
}

TEST_F(DetectCutsTest, AnswersTheCutsWithProgressOnTheWay) {
    const auto video = threeShots();
    ASSERT_FALSE(video.empty());
    std::mutex m;
    std::vector<double> progress;
    const HostReply reply = run(video.string(), {[&](double f) {
                                                     std::lock_guard lock(m);
                                                     progress.push_back(f);
                                                 },
                                                 nullptr});
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(framesOf(reply.json), (std::vector<std::int64_t>{24, 48}));
    for (const auto& c : reply.json["cuts"]) {
        EXPECT_GT(c["confidence"].get<double>(), 0.0);
        EXPECT_LE(c["confidence"].get<double>(), 1.0);
    }
    EXPECT_EQ(reply.json["frameRate"]["num"], 24);
    EXPECT_EQ(reply.json["frameRate"]["den"], 1);
    EXPECT_EQ(reply.json["framesScanned"], 72);
    EXPECT_EQ(reply.json["cancelled"], false);
    EXPECT_EQ(reply.json["decodeFailed"], false);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    // Without a watch, through the plain call the CLI's `host` command uses, the answer is the same.
    const HostReply plain = host.callAndWait("detect_cuts", {{"path", video.string()}});
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.json, reply.json);
}

TEST_F(DetectCutsTest, AStopAnswersWithWhatCameBefore) {
    const auto video = threeShots();
    ASSERT_FALSE(video.empty());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Stopped at the first report (frame 24): the scan ends before the second shot is over.
    const HostReply reply = run(video.string(), {[cancel](double) { *cancel = true; }, cancel});
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.json["cancelled"], true);
    EXPECT_LT(reply.json["framesScanned"].get<std::int64_t>(), 72);
    for (const auto frame : framesOf(reply.json)) EXPECT_LT(frame, reply.json["framesScanned"].get<std::int64_t>());
    // Stopped before it starts: an answer all the same, with nothing scanned past the first frames.
    auto early = std::make_shared<std::atomic<bool>>(true);
    const HostReply none = run(video.string(), {{}, early});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.json["cancelled"], true);
    EXPECT_TRUE(none.json["cuts"].empty());
}

TEST_F(DetectCutsTest, FilesThatAreNoPictureFailWithTheReason) {
    const HostReply missing = host.callAndWait("detect_cuts", {{"path", (dir / "gone.mp4").string()}});
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error.empty());
    test::writeText(dir / "notes.mp4", "not a picture");
    const HostReply text = host.callAndWait("detect_cuts", {{"path", (dir / "notes.mp4").string()}});
    EXPECT_FALSE(text.ok());
    EXPECT_FALSE(text.error.empty());
    EXPECT_FALSE(host.callAndWait("detect_cuts", json::object()).ok()); // no path: the argument check
}

} // namespace
} // namespace velvane
