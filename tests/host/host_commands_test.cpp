// The command table as the interface calls it: names, argument checks that touch nothing, inline and
// worker answers, and results shaped as the interface expects.

#include "host/base64.h"
#include "host/command_table.h"
#include "host/host.h"
#include "test_support.h"

namespace velvane {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::TempDir;

// Calls the host by command name with JSON arguments, mostly through callAndWait, and checks what
// comes back in the HostReply: a JSON value, raw bytes or an error text. The fixture's host gets a
// data folder and a Documents folder inside a scratch directory, so files, log entries and plugin
// installs stay there. A failure is read as text in the reply's error field, and ok() tells the
// two outcomes apart. State lasts within one test, where later calls see what earlier ones wrote,
// but each test starts with a new host and directory.
std::string b64(const std::string& s) { return encodeBase64({s.begin(), s.end()}); }

class HostCommandsTest : public ::testing::Test {
  protected:
    HostCommandsTest() : host(HostPaths{{dir / "data", {}}, {dir / "Documents", {}}, {"ffmpeg"}}) {}
    // Must stay declared above host: members are built in declaration order and the host's paths
    // are made from dir. Destruction runs in reverse, so the host is gone before its directory
    // object.
    TempDir dir;
    Host host;
};

TEST(CommandTable, NineteenCommandsEachOnce) {
    const auto table = commandTable();
    EXPECT_EQ(table.size(), 19u); // the specified eighteen and detect_cuts
    // Compares addresses, not contents, so the table and the lookup must share the same entries.
    // It also catches a repeated name: one lookup can return only one address, so the other entry
    // with that name would fail.
    for (const auto& c : table) EXPECT_EQ(findCommand(c.name), &c);
    EXPECT_EQ(findCommand("media_peaks")->mode, CommandMode::Worker);
    EXPECT_EQ(findCommand("detect_cuts")->mode, CommandMode::Worker);
    EXPECT_EQ(findCommand("write_project_file")->mode, CommandMode::Inline);
}

TEST_F(HostCommandsTest, ArgumentErrorsTouchNothing) {
    struct Case {
        const char* name;
        const char* command;
        json args;
        const char* errorHas;
    };
    // No case creates this file, and the same path serves every row, so one check after the loop
    // covers them all.
    const std::string target = (dir / "export.csv").string();
    // Each row breaks one thing and names a fragment its error must contain. 70000 is over the
    // 16-bit limit of 65535. "QR==" has the right length and alphabet, but R is 17, binary 010001,
    // and its low four bits belong to no byte; they must be zero, as in "QQ==".
    const Case cases[] = {
        {"snake-case key", "write_file_bytes", {{"path", target}, {"contents_b64", b64("x")}}, "contentsB64"},
        {"mistyped path", "write_file_bytes", {{"path", 5}, {"contentsB64", b64("x")}}, "expected a string"},
        {"missing rotateBak", "write_project_file", {{"path", target}, {"contentsB64", b64("x")}}, "rotateBak"},
        {"rotateBak as text",
         "write_project_file",
         {{"path", target}, {"contentsB64", b64("x")}, {"rotateBak", "yes"}},
         "expected a boolean"},
        {"negative buckets", "media_peaks", {{"path", target}, {"buckets", -5}}, "unsigned integer"},
        {"port too large", "follow_start", {{"port", 70000}}, "16-bit"},
        {"not an object", "file_mtime", json::array({target}), "JSON object"},
        {"bad Base64", "write_file_bytes", {{"path", target}, {"contentsB64", "QR=="}}, "Invalid last symbol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostReply r = host.callAndWait(c.command, c.args);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(host.callAndWait("frobnicate", json::object()).error, "command frobnicate not found");
}

TEST_F(HostCommandsTest, FilesThroughTheTable) {
    const std::string project = (dir / "Film.velvane").string();
    // The first pass finds no older file to rotate and must still succeed. The second moves "one"
    // to the .bak file and leaves "two" in the project file.
    for (const char* content : {"one", "two"}) {
        const HostReply r = host.callAndWait("write_project_file",
                                             {{"path", project}, {"contentsB64", b64(content)}, {"rotateBak", true}});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.json.is_null());
    }
    EXPECT_EQ(host.callAndWait("read_file_text", {{"path", project}}).json, "two");
    EXPECT_EQ(test::readText(dir / "Film.velvane.bak"), "one");
    const HostReply bytes = host.callAndWait("read_media_bytes", {{"path", project}});
    ASSERT_EQ(bytes.kind, HostReply::Kind::Bytes);
    EXPECT_EQ(std::string(bytes.bytes.begin(), bytes.bytes.end()), "two");
    EXPECT_TRUE(host.callAndWait("file_mtime", {{"path", project}}).json.is_number_integer());
    EXPECT_EQ(host.callAndWait("read_file_text", {{"path", (dir / "absent").string()}}).error,
              "No such file or directory");
}

TEST_F(HostCommandsTest, ErrorLogThroughTheTable) {
    // Commands without arguments are called with null here and with an empty object below; both
    // must be accepted. A log that has never been written reads as an empty string, not as an
    // error.
    EXPECT_EQ(host.callAndWait("read_error_log", nullptr).json, "");
    ASSERT_TRUE(host.callAndWait("log_error", {{"line", "playback stalled"}}).ok());
    const std::string log = host.callAndWait("read_error_log", json::object()).json;
    EXPECT_TRUE(log.starts_with("[")) << log;
    EXPECT_TRUE(log.ends_with("] playback stalled\n")) << log;

    // With no folder resolved, the stored reason becomes the command's error, with a prefix for
    // the plugin install. The empty third field leaves no ffmpeg to find, which is answered as
    // false rather than as a failure.
    Host homeless(HostPaths{{std::nullopt, "HOME is not set"}, {std::nullopt, "HOME is not set"}, {}});
    EXPECT_EQ(homeless.callAndWait("log_error", {{"line", "x"}}).error, "HOME is not set");
    EXPECT_EQ(homeless.callAndWait("install_musescore_plugin", nullptr).error, "no Documents folder: HOME is not set");
    EXPECT_EQ(homeless.callAndWait("ffmpeg_available", nullptr).json, false);
}

TEST_F(HostCommandsTest, TwoPcmCallsAnswerEachTheirOwn) {
    ASSERT_TRUE(test::makeWithFfmpeg("-f lavfi -i sine=sample_rate=48000:duration=3 -c:a pcm_s16le", dir / "a.wav"));
    ASSERT_TRUE(test::makeWithFfmpeg("-f lavfi -i sine=sample_rate=22050:duration=0.2 -c:a pcm_s16le", dir / "b.wav"));
    auto slow = host.call("media_pcm", {{"path", (dir / "a.wav").string()}});
    auto quick = host.call("media_pcm", {{"path", (dir / "b.wav").string()}});
    // Collects the later, shorter call first, so a reply handed to the wrong caller shows up as a
    // wrong size.
    const HostReply b = quick.get(), a = slow.get();
    ASSERT_EQ(a.kind, HostReply::Kind::Bytes);
    ASSERT_EQ(b.kind, HostReply::Kind::Bytes);
    // Mono 16-bit samples take two bytes each, after 16 leading bytes: 16 + 3 × 48000 × 2 = 288016
    // here. The other file has 0.2 × 22050 = 4410 samples, giving 8836.
    EXPECT_EQ(a.bytes.size(), 16u + 3u * 48000u * 2u);
    EXPECT_EQ(b.bytes.size(), 16u + 4410u * 2u);

    const HostReply peaks = host.callAndWait("media_peaks", {{"path", (dir / "a.wav").string()}, {"buckets", 2000}});
    ASSERT_TRUE(peaks.ok()) << peaks.error;
    // Fewer than the 2000 buckets asked for: three seconds of sound give 60, or 20 a second.
    EXPECT_EQ(peaks.json["peaks"].size(), 60u);
    EXPECT_EQ(peaks.json["duration"], 3.0);
    EXPECT_EQ(host.callAndWait("media_pcm", {{"path", (dir / "absent.wav").string()}}).error,
              "No such file or directory");
    EXPECT_EQ(host.callAndWait("ffmpeg_available", nullptr).json, true);
}

TEST_F(HostCommandsTest, FollowThroughTheTable) {
    EXPECT_TRUE(host.callAndWait("follow_poll", nullptr).json.is_null());
    EXPECT_EQ(host.callAndWait("follow_command", {{"cmd", R"({"command":"pause"})"}}).error, "unknown command");
    // Accepted although follow_start was never called: queueing a command needs no running server,
    // and follow_stop below succeeds without one too.
    EXPECT_TRUE(host.callAndWait("follow_command", {{"cmd", R"({"command":"play"})"}}).ok());
    // A number no double holds is the parser's error like any other, answered as the command's own text.
    const HostReply huge = host.callAndWait("follow_command", {{"cmd", R"({"command":"apply","bpm":1e400})"}});
    EXPECT_TRUE(huge.error.starts_with("bad command json: ")) << huge.error;
    EXPECT_TRUE(host.callAndWait("follow_stop", nullptr).ok());
}

TEST_F(HostCommandsTest, PluginThroughTheTable) {
    // Nothing is installed yet, so there is nothing to refresh. The refresh after the install also
    // answers false, because that copy already matches.
    EXPECT_EQ(host.callAndWait("refresh_musescore_plugin", nullptr).json, false);
    const HostReply installed = host.callAndWait("install_musescore_plugin", nullptr);
    ASSERT_TRUE(installed.ok()) << installed.error;
    EXPECT_EQ(installed.json, (dir / "Documents/MuseScore4/Plugins/Velvane Follow.qml").string());
    EXPECT_EQ(host.callAndWait("refresh_musescore_plugin", nullptr).json, false);
}

} // namespace
} // namespace velvane
