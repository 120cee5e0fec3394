// Finding ffmpeg among the candidates, the proxy's name, reuse of an existing proxy, the failure
// texts, and one real transcode by the installed ffmpeg.

#include "host/transcoder.h"
#include "media/audio_peaks.h"
#include "test_support.h"

namespace velvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A stand-in transcoder: a shell script, made executable.
fs::path script(const TempDir& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    test::writeText(p, "#!/bin/sh\n" + body);
    // writeText creates a plain file; without the execute bit the script could not be started as a
    // program.
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

TEST(Transcoder, ProxyNames) {
    struct Case {
        const char* source;
        const char* proxy;
    };
    const Case cases[] = {
        {"/films/Reel 3.mov", "/films/Reel 3 (Velvane proxy).mp4"},
        {"Reel 3.mov", "Reel 3 (Velvane proxy).mp4"}, // the current folder
        {"/films/cut.v2.mxf", "/films/cut.v2 (Velvane proxy).mp4"},
        {"/films/", "/films/video (Velvane proxy).mp4"},
        {"/films/\xff\xfe.mov", "/films/video (Velvane proxy).mp4"},
    };
    // Only the last extension is dropped, so "cut.v2.mxf" keeps "cut.v2". A path with no file
    // name, or a name that is not UTF-8, falls back to "video" in the same folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(proxyPathFor(c.source).string(), c.proxy);
    }
    // The order counts as well as the content: the fake ffmpeg further down logs the first
    // argument, "-y", and creates the last one, the output path.
    const auto args = proxyArguments("/films/a.mov", "/films/a (Velvane proxy).mp4");
    EXPECT_EQ(args, (std::vector<std::string>{"-y", "-i", "/films/a.mov", "-c:v", "libx264", "-preset", "veryfast",
                                              "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                              "-movflags", "+faststart", "/films/a (Velvane proxy).mp4"}));
}

TEST(Transcoder, FindsTheFirstWorkingCandidate) {
    TempDir dir;
    const fs::path failing = script(dir, "failing", "exit 1\n");
    const fs::path working = script(dir, "working", "exit 0\n");
    // Candidates are tried in list order. One that does not exist and one that exits with 1 are
    // both passed over, and the answer is the candidate's own text.
    EXPECT_EQ(findFfmpeg({(dir / "absent").string(), failing.string(), working.string()}), working.string());
    EXPECT_EQ(findFfmpeg({(dir / "absent").string(), failing.string()}), std::nullopt);
    // a.mov is never created, yet the error is about ffmpeg: without a working candidate, that is
    // what gets reported.
    EXPECT_EQ(transcodeToProxy(dir / "a.mov", {failing.string()}).error, "ffmpeg not found");
}

TEST(Transcoder, RunsOnceAndReusesTheProxy) {
    TempDir dir;
    // Logs every run and "transcodes" by creating its last argument.
    const fs::path fake = script(dir, "fake-ffmpeg",
                                 "echo \"$1\" >> '" + (dir / "runs.log").string() +
                                     "'\n[ \"$1\" = -version ] && exit 0\nfor last; do :; done\n: > \"$last\"\n");
    const fs::path source = dir / "Reel 1.mov";
    test::writeText(source, "picture");
    const auto first = transcodeToProxy(source, {fake.string()});
    ASSERT_TRUE(first.proxy) << first.error;
    EXPECT_EQ(*first.proxy, dir / "Reel 1 (Velvane proxy).mp4");
    // The proxy made by the first call is still there, so this call has to return it without
    // transcoding.
    const auto second = transcodeToProxy(source, {fake.string()});
    EXPECT_EQ(second.proxy, first.proxy);
    // The first call logs its probe, "-version", and its transcode, "-y". The second logs only a
    // probe, so the candidate is checked even when the proxy is reused.
    EXPECT_EQ(test::readText(dir / "runs.log"), "-version\n-y\n-version\n");
}

TEST(Transcoder, FailureTexts) {
    TempDir dir;
    // The cases share one source and therefore one proxy path. None of the scripts creates that
    // file; if one did, the next call would reuse it and report no error.
    const fs::path source = dir / "Reel 1.mov";
    test::writeText(source, "picture");
    // Passes the probe, then is gone when the transcode starts.
    const fs::path vanishing = script(dir, "vanishing", "rm -f \"$0\"\nexit 0\n");
    EXPECT_EQ(transcodeToProxy(source, {vanishing.string()}).error,
              "ffmpeg failed to start: No such file or directory");
    // Passes the probe, then exits with 1 for the transcode itself.
    const fs::path refusing = script(dir, "refusing", "[ \"$1\" = -version ] && exit 0\nexit 1\n");
    EXPECT_EQ(transcodeToProxy(source, {refusing.string()}).error,
              "transcode failed — the file may be corrupt or an unknown codec");
    // Exit 0 without writing the file is a failure too.
    const fs::path idle = script(dir, "idle", "exit 0\n");
    EXPECT_EQ(transcodeToProxy(source, {idle.string()}).error,
              "transcode failed — the file may be corrupt or an unknown codec");
}

TEST(Transcoder, RealFfmpegMakesAPlayableProxy) {
    TempDir dir;
    const fs::path source = dir / "Reel 2.avi";
    // One second of picture and tone, in codecs that differ from the H.264 and AAC the proxy is
    // encoded to, so both streams are really converted.
    ASSERT_TRUE(test::makeWithFfmpeg("-f lavfi -i testsrc=size=64x48:rate=24:duration=1 -f lavfi -i "
                                     "sine=duration=1 -c:v mpeg4 -c:a pcm_s16le",
                                     source));
    const auto result = transcodeToProxy(source, defaultFfmpegCandidates());
    ASSERT_TRUE(result.proxy) << result.error;
    EXPECT_EQ(*result.proxy, dir / "Reel 2 (Velvane proxy).mp4");
    const auto peaks = computeMediaPeaks(result.proxy->string(), 2000);
    ASSERT_TRUE(peaks) << peaks.error;
    // The tolerance allows for codec padding. AAC packs 1024 samples a frame, so one second at
    // 44100 Hz rounds up to 44 frames, about 1.02 s.
    EXPECT_NEAR(peaks.value->duration, 1.0, 0.1);

    // The real ffmpeg starts but cannot read this text as media, which has to give the same
    // message as the scripted failures.
    test::writeText(dir / "broken.mov", "not a film");
    EXPECT_EQ(transcodeToProxy(dir / "broken.mov", defaultFfmpegCandidates()).error,
              "transcode failed — the file may be corrupt or an unknown codec");
}

} // namespace
} // namespace velvane
