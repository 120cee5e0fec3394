// The follow link: the request parsing and answer rules, then the running server on a free loopback
// port, reached by a real HTTP client (Qt's) and by a raw socket for malformed, slow, idle, foreign and
// browser-made requests.

#include "host/follow_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velvane {
namespace {

using namespace std::chrono_literals;

const FollowTokens TOKENS{"request-token", "answer-token"};

std::string marked(const std::string& token) { return "X-Velvane: 1\r\nX-Velvane-Token: " + token + "\r\n"; }

std::string request(const std::string& target, const std::string& extraHeaders = marked(TOKENS.request)) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:7391\r\n" + extraHeaders + "\r\n";
}

std::string bodyOf(const std::string& response) {
    const auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
}

TEST(FollowProtocol, ReportValues) {
    struct Case {
        const char* name;
        const char* query;
        bool storable;
        bool playing;
        double seconds;
        std::uint32_t v;
    };
    const Case cases[] = {
        {"plugin report", "playing=1&seconds=12.345&v=3", true, true, 12.345, 3},
        {"true reads as playing", "playing=true&seconds=1", true, true, 1, 0},
        {"yes reads as stopped", "playing=yes&seconds=1", true, false, 1, 0},
        {"negative ignored", "playing=1&seconds=-1", false, true, -1, 0},
        {"minus zero kept", "seconds=-0&v=3", true, false, -0.0, 3},
        {"malformed seconds", "playing=1&seconds=12s", false, true, 0, 0},
        {"infinite seconds", "seconds=inf", false, false, 0, 0},
        {"last repeat wins", "seconds=1&seconds=2&v=+4", true, false, 2, 4},
        {"bad version is 0", "seconds=1&v=4294967296", true, false, 1, 0},
        {"pair without =", "playing&seconds=3", true, false, 3, 0},
        {"keys are case-sensitive", "Playing=1&seconds=3", true, false, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FollowRequest req = parseFollowRequest(request(std::string("/transport?") + c.query));
        ASSERT_TRUE(req.marked);
        ASSERT_TRUE(req.report);
        EXPECT_EQ(isStorableReport(*req.report), c.storable);
        EXPECT_EQ(req.report->playing, c.playing);
        EXPECT_EQ(req.report->pluginV, c.v);
        if (c.storable) {
            EXPECT_EQ(*req.report->seconds, c.seconds);
            EXPECT_EQ(std::signbit(*req.report->seconds), std::signbit(c.seconds));
        }
    }
}

TEST(FollowProtocol, MarkerAndHost) {
    EXPECT_TRUE(parseFollowRequest("GET /transport?seconds=1 HTTP/1.1\nx-velvane:yes\n\n").marked);
    EXPECT_FALSE(parseFollowRequest("GET /transport?seconds=1 HTTP/1.1\nX-Velvane 1\n\n").marked);
    EXPECT_FALSE(parseFollowRequest(request("/transport?seconds=1", "")).marked);
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case hosts[] = {{"127.0.0.1:7391", true},
                          {"localhost:7391", true},
                          {"LOCALHOST", true},
                          {"127.1.2.3", true},
                          {"[::1]:7391", true},
                          {"evil.example:7391", false},
                          {"127.0.0.1.evil.example", false},
                          {"localhost.evil.example", false},
                          {"10.0.0.7", false}};
    for (const auto& c : hosts) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(isLoopbackHostHeader(c.host), c.loopback);
    }
    EXPECT_EQ(followResponse("{}", "answer"), "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                              "2\r\nX-Velvane-Proof: answer\r\nConnection: close\r\n\r\n{}");
    EXPECT_EQ(followRefusal(), "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// What a web page in the composer's browser, or another program on this machine, can send. Only the
// plugin's own request, with the marker and the token among its headers, is let in.
const struct RefusalCase {
    const char* name;
    std::string bytes;
    bool allowed;
} REFUSAL_CASES[] = {
    {"the plugin's request", request("/transport?playing=1&seconds=5&v=3"), true},
    {"marker and token in a no-cors text/plain body only",
     "POST /transport?playing=1&seconds=5 HTTP/1.1\r\nHost: 127.0.0.1:7391\r\nContent-Type: text/plain\r\n"
     "Origin: https://evil.example\r\n\r\n" +
         marked(TOKENS.request),
     false},
    {"marker and token in a body, no Origin",
     "POST /transport?playing=1&seconds=5 HTTP/1.1\r\nHost: 127.0.0.1:7391\r\n\r\n" + marked(TOKENS.request), false},
    {"an Origin header beside everything else",
     request("/transport?playing=1&seconds=5", marked(TOKENS.request) + "Origin: https://evil.example\r\n"), false},
    {"a null Origin (sandboxed frame, file page)",
     request("/transport?playing=1&seconds=5", "origin: null\r\n" + marked(TOKENS.request)), false},
    {"a preflight",
     "OPTIONS /transport?playing=1&seconds=5 HTTP/1.1\r\nHost: 127.0.0.1:7391\r\n" + marked(TOKENS.request) +
         "Access-Control-Request-Method: GET\r\n\r\n",
     false},
    {"marker without token", request("/transport?playing=1&seconds=5", "X-Velvane: 1\r\n"), false},
    {"a wrong token", request("/transport?playing=1&seconds=5", marked("request-tokem")), false},
    {"the answer token instead", request("/transport?playing=1&seconds=5", marked(TOKENS.answer)), false},
    {"an empty token", request("/transport?playing=1&seconds=5", marked("")), false},
    {"a token prefix", request("/transport?playing=1&seconds=5", marked("request-toke")), false},
};

TEST(FollowAnswers, OnlyThePluginsOwnRequestIsLetIn) {
    for (const RefusalCase& c : REFUSAL_CASES) {
        SCOPED_TRACE(c.name);
        FollowShared shared;
        shared.tokens = TOKENS;
        shared.queue = {R"({"command":"play"})"};
        const std::string answer = answerFollowRequest(shared, c.bytes, 1);
        EXPECT_EQ(answer.find("Access-Control"), std::string::npos);
        if (c.allowed) {
            EXPECT_EQ(answer, followResponse(R"({"command":"play"})", TOKENS.answer));
            EXPECT_TRUE(shared.state);
        } else {
            EXPECT_EQ(answer, followRefusal());
            EXPECT_FALSE(shared.state);
            EXPECT_EQ(shared.queue.size(), 1u) << "the queued command stays for the plugin";
        }
    }
}

TEST(FollowProtocol, CommandChecks) {
    struct Case {
        const char* cmd;
        const char* error; // nullptr: accepted; a prefix otherwise
    };
    const Case cases[] = {
        {R"({"command":"play"})", nullptr},
        {R"({ "command": "apply", "kind": "meter", "bar": 5, "numerator": 3, "denominator": 4 })", nullptr},
        {R"({"command":"pause"})", "unknown command"},
        {R"(["play"])", "unknown command"},
        {R"({"command":7})", "unknown command"},
        {"play", "bad command json: "},
        {R"({"command":"apply","kind":"tempo","bar":1,"bpm":1e400})", "bad command json: "},
        {R"({"command":"play","x":-1e999})", "bad command json: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        const auto error = checkFollowCommand(c.cmd);
        if (!c.error)
            EXPECT_EQ(error, std::nullopt);
        else {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->starts_with(c.error)) << *error;
        }
    }
    EXPECT_NE(checkFollowCommand("play")->find("line 1, column"), std::string::npos);
}

TEST(FollowAnswers, StateSequenceAndQueue) {
    FollowShared shared;
    shared.tokens = TOKENS;
    shared.queue = {R"({"command":"play"})"};
    // Unmarked: nothing read, nothing taken.
    EXPECT_EQ(answerFollowRequest(shared, request("/transport?playing=1&seconds=5", ""), 1), followRefusal());
    EXPECT_FALSE(shared.state);
    EXPECT_EQ(shared.queue.size(), 1u);
    // A web page reaching the port by DNS rebinding: its Host names the attacker's domain.
    EXPECT_EQ(answerFollowRequest(shared,
                                  "GET /transport?playing=1&seconds=5 HTTP/1.1\r\nHost: evil.example:7391\r\n" +
                                      marked(TOKENS.request) + "\r\n",
                                  1),
              followRefusal());
    EXPECT_FALSE(shared.state);
    EXPECT_EQ(shared.queue.size(), 1u);
    // Marked, no report in the target: no state, but the command is delivered.
    EXPECT_EQ(bodyOf(answerFollowRequest(shared, request("/status"), 2)), R"({"command":"play"})");
    EXPECT_FALSE(shared.state);
    EXPECT_EQ(bodyOf(answerFollowRequest(shared, request("/transport?playing=1&seconds=1.5&v=3"), 3)), "{}");
    EXPECT_EQ(shared.state, (FollowState{true, 1.5, 1, 3, 3}));
    (void)answerFollowRequest(shared, request("/transport?playing=0&seconds=-1&v=3"), 4);
    EXPECT_EQ(shared.state->seq, 1u);
    (void)answerFollowRequest(shared, request("/transport?playing=0&seconds=2&v=3"), 5);
    EXPECT_EQ(shared.state, (FollowState{false, 2, 2, 5, 3}));
    EXPECT_EQ(followStateJson(*shared.state).dump(),
              R"({"playing":false,"seconds":2.0,"seq":2,"received_ms":5,"plugin_v":3})");
}

TEST(FollowAnswers, QueueHoldsSixtyFive) {
    FollowLink link;
    for (int i = 0; i < 65; ++i) ASSERT_EQ(link.command(R"({"command":"stop"})"), std::nullopt) << i;
    EXPECT_EQ(link.command(R"({"command":"stop"})"), "command queue full");
}

// ---- the running server ----

std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Sends `first`, optionally waits and sends `later`, then reads the whole answer until the server closes.
std::string talk(std::uint16_t port, const std::string& first, std::chrono::milliseconds pause = 0ms,
                 const std::string& later = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    if (!first.empty()) (void)::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
    if (pause > 0ms) std::this_thread::sleep_for(pause);
    if (!later.empty()) (void)::send(fd, later.data(), later.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class FollowServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port = freePort();
        ASSERT_EQ(link.start(port), std::nullopt);
    }
    // A request as the plugin sends it, with this run's token.
    [[nodiscard]] std::string plugin(const std::string& target) const {
        return request(target, marked(link.tokens().request));
    }
    [[nodiscard]] std::string answer(const std::string& body) const {
        return followResponse(body, link.tokens().answer);
    }
    FollowLink link;
    std::uint16_t port = 0;
};

TEST_F(FollowServerTest, QtHttpClientReportsAndReceivesCommands) {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QNetworkAccessManager net;
    const auto get = [&](const QString& query) {
        QNetworkRequest req(QUrl(QString("http://127.0.0.1:%1/transport?%2").arg(port).arg(query)));
        req.setRawHeader("X-Velvane", "1");
        req.setRawHeader("X-Velvane-Token", QByteArray::fromStdString(link.tokens().request));
        QNetworkReply* reply = net.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        EXPECT_EQ(reply->rawHeader("X-Velvane-Proof").toStdString(), link.tokens().answer);
        reply->deleteLater();
        return std::pair{status, body.toStdString()};
    };
    ASSERT_EQ(link.command(R"({ "command": "play" })"), std::nullopt);
    EXPECT_EQ(get("playing=0&seconds=0.000&v=3"), (std::pair{200, std::string(R"({ "command": "play" })")}));
    EXPECT_EQ(get("playing=1&seconds=3.250&v=3"), (std::pair{200, std::string("{}")}));
    const auto state = link.poll();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->playing);
    EXPECT_EQ(state->seconds, 3.25);
    EXPECT_EQ(state->seq, 2u);
    EXPECT_EQ(state->pluginV, 3u);
    EXPECT_GT(state->receivedMs, 1'700'000'000'000u);
}

TEST_F(FollowServerTest, RawRequestsMalformedOversizedAndSlow) {
    const std::string refused = followRefusal();
    // Nothing sent at all: the read gives up and the refusal still goes out.
    EXPECT_EQ(talk(port, ""), refused);
    // A slow client whose marker has not arrived by the one read: unmarked, so nothing is stored.
    EXPECT_EQ(talk(port, "GET /transport?playing=1&seconds=9 HTTP/1.1\r\n"), refused);
    EXPECT_FALSE(link.poll());
    // A request over 2048 bytes: its marker beyond them is not seen.
    const std::string padding = "X-Pad: " + std::string(2100, 'a') + "\r\n";
    EXPECT_EQ(talk(port, "GET /transport?playing=1&seconds=9 HTTP/1.1\r\n" + padding + marked(link.tokens().request) +
                             "\r\n"),
              refused);
    EXPECT_FALSE(link.poll());
    EXPECT_EQ(talk(port, "\x01\xff garbage \xfe\r\n\r\n"), refused);
    EXPECT_EQ(talk(port, plugin("/transport?playing=1&seconds=4.5&v=3")), answer("{}"));
    ASSERT_TRUE(link.poll());
    EXPECT_EQ(link.poll()->seconds, 4.5);
}

// Over real sockets: every request a web page or a stranger can make is refused whole, and the command
// waiting for the plugin stays queued until the plugin's own request takes it.
TEST_F(FollowServerTest, BrowserAndStrangerRequestsAreRefused) {
    ASSERT_EQ(link.command(R"({"command":"play"})"), std::nullopt);
    const std::string stranger = request("/transport?playing=1&seconds=5&v=3", "X-Velvane: 1\r\n");
    const std::string page =
        "POST /transport?playing=1&seconds=5&v=3 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: text/plain;charset=UTF-8\r\nOrigin: https://evil.example\r\n"
        "Content-Length: 14\r\n\r\nX-Velvane: 1\r\n";
    const std::string preflight = "OPTIONS /transport?playing=1&seconds=5 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Origin: https://evil.example\r\nAccess-Control-Request-Method: GET\r\n"
                                  "Access-Control-Request-Headers: x-velvane,x-velvane-token\r\n\r\n";
    for (const std::string& bytes : {stranger, page, preflight}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(talk(port, bytes), followRefusal());
    }
    EXPECT_FALSE(link.poll());
    EXPECT_EQ(talk(port, plugin("/transport?playing=0&seconds=1&v=3")), answer(R"({"command":"play"})"));
    ASSERT_TRUE(link.poll());
    EXPECT_EQ(link.poll()->seq, 1u);
}

// Idle connections (opened, never written to) used to be served one after another, each until its read
// timed out, ahead of the plugin's report. Counted in turns of the server's own loop: the report is
// answered within the turn that sees it, whatever waits beside it, and more idle sockets than the
// server keeps open only push out the oldest idle ones.
TEST_F(FollowServerTest, IdleConnectionsDoNotDelayAReport) {
    for (const int idleCount : {100, 400}) {
        SCOPED_TRACE(idleCount);
        std::vector<int> idle;
        for (int i = 0; i < idleCount; ++i) idle.push_back(connectTo(port));
        // Once the server holds them all (or as many as it keeps), counted by the server itself.
        const std::size_t held = std::min<std::size_t>(static_cast<std::size_t>(idleCount), 256);
        for (int i = 0; i < 1000 && link.waitingConnections() < held; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(link.waitingConnections(), held);
        const std::uint64_t before = link.serverTurns();
        const std::string got = talk(port, plugin("/transport?playing=1&seconds=" + std::to_string(idleCount)));
        const std::uint64_t turns = link.serverTurns() - before;
        EXPECT_EQ(got, answer("{}"));
        ASSERT_TRUE(link.poll());
        EXPECT_EQ(link.poll()->seconds, idleCount);
        // The turn under way, the one accepting the connection, the one reading it.
        EXPECT_LE(turns, 3u);
        for (const int fd : idle) ::close(fd);
    }
}

// The tokens reach the plugin through a file only the user can read, replaced whole at each start.
TEST(FollowToken, WrittenForTheOwnerOnly) {
    const test::TempDir dir;
    const std::filesystem::path file = dir / "config" / "follow-token";
    FollowLink link(file);
    ASSERT_EQ(link.start(freePort()), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, followTokenFileText(link.tokens()));
    EXPECT_EQ(link.tokens().request.size(), 64u);
    EXPECT_EQ(link.tokens().answer.size(), 64u);
    EXPECT_NE(link.tokens().request, link.tokens().answer);
    EXPECT_NE(FollowLink().tokens().request, link.tokens().request) << "each run has its own";
    // A file left readable by others from elsewhere is replaced by an owner-only one.
    link.stop();
    ::chmod(file.c_str(), 0644);
    ASSERT_EQ(link.start(freePort()), std::nullopt);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A folder it cannot write: the start fails naming the file, and the server stays stopped.
    FollowLink blocked(dir / "config" / "follow-token" / "inside");
    const auto error = blocked.start(freePort());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("couldn't write the follow token " +
                                   (dir / "config" / "follow-token" / "inside").string() + ": "))
        << *error;
}

TEST_F(FollowServerTest, StartTwiceThenStopAndRestart) {
    EXPECT_EQ(link.start(port), std::nullopt); // already running: nothing new
    (void)talk(port, plugin("/transport?playing=1&seconds=1&v=3"));
    ASSERT_TRUE(link.poll());
    link.stop();
    EXPECT_FALSE(link.poll());
    // At once on the same port: the retired server frees it before the retry.
    ASSERT_EQ(link.start(port), std::nullopt);
    (void)talk(port, plugin("/transport?playing=0&seconds=7&v=3"));
    ASSERT_TRUE(link.poll());
    EXPECT_EQ(link.poll()->seq, 1u);
}

TEST_F(FollowServerTest, PortTakenFailsWithItsText) {
    FollowLink other;
    const auto error = other.start(port);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "couldn't listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
    // The failed link is stopped: once the port is free, it starts.
    link.stop();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(other.start(port), std::nullopt);
}

TEST_F(FollowServerTest, CommandsQueuedBeforeAStopAreDeliveredAfter) {
    ASSERT_EQ(link.command(R"({"command":"stop"})"), std::nullopt);
    link.stop();
    ASSERT_EQ(link.start(port), std::nullopt);
    EXPECT_EQ(bodyOf(talk(port, plugin("/transport?playing=1&seconds=1&v=3"))), R"({"command":"stop"})");
}

} // namespace
} // namespace velvane
