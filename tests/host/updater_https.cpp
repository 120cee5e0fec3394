// The self-updater end to end against an HTTPS server on the loopback address, started by each test with
// a certificate made for it by openssl and trusted by that test's updater alone. A good release installs
// and the relaunch starts it; every bad answer (a flipped byte, another signer, an older version, a
// download cut short, a server that stops sending) ends with its outcome and the install untouched.

#include "host/base64.h"
#include "host/updater.h"
#include "update_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace velvane {
namespace {

using test::fingerprint;
using test::makeTarball;
using test::makeTree;
using test::namesIn;
using test::SigningKey;
using test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes whatever byte range the fixtures use (the signature is an array of 64) and copies it into
// the vector that encodeBase64 is given.
std::string b64(const auto& bytes) { return encodeBase64(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

// The test's HTTPS server lives on this thread's event loop, so waiting has to pump events; a
// plain sleep would keep it from accepting or answering. The condition is evaluated again after
// the loop, so one that comes true in the last pass still counts, and it must be harmless to
// evaluate repeatedly.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// What the server does with a request for one path.
struct Route {
    // Its full length goes into Content-Length for the 200 answers, even in the modes that send
    // less of it.
    std::string body;
    // notFoundPage: a 404 with a page larger than the body; drip: a byte every 100 ms, never stalling.
    enum class Mode { whole, cutShort, stall, notFound, notFoundPage, drip } mode = Mode::whole;
};

// A small HTTP/1.1 server over TLS: one response per connection, then it closes (or, stalling, stays
// silent with the connection open).
class LoopbackHttpsServer {
  public:
    // Order matters here: openssl writes the key and certificate into `dir`, which must already
    // exist, then both are read back and configured before listening starts. The checks are
    // EXPECTs because an ASSERT returns from its function and cannot be used in a constructor.
    explicit LoopbackHttpsServer(const fs::path& dir) {
        const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                                "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                                "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        const std::string cert = test::readText(dir / "cert.pem");
        const std::string key = test::readText(dir / "key.pem");
        certificate_ = QSslCertificate(QByteArray::fromStdString(cert), QSsl::Pem);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate_);
        tls.setPrivateKey(QSslKey(QByteArray::fromStdString(key), QSsl::Ec, QSsl::Pem));
        // This concerns client certificates only: the server asks for none. The updater's check of
        // the server's certificate is unaffected.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] { accept(); });
        // Port 0 lets the system pick a free port, so servers can run side by side; endpoint()
        // reads the chosen port back.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }

    // Replaces an earlier route for the same path, which lets one test publish several answers in
    // turn. The request counts carry on across such a change.
    void route(const std::string& path, Route r) { routes_[path] = std::move(r); }
    [[nodiscard]] std::string endpoint() const { return "https://127.0.0.1:" + std::to_string(server_.serverPort()); }
    [[nodiscard]] QList<QSslCertificate> certificate() const { return {certificate_}; }
    // Looks up without inserting, so a path that was never asked for gives 0. A request answered
    // with 404 counts as well.
    [[nodiscard]] int requests(const std::string& path) const {
        const auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }

  private:
    void accept() {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // gives null.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // A request can arrive in pieces. Each connection gathers its own in this buffer,
            // which the lambda keeps alive as long as the connection to the socket exists.
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                if (!request->contains("\r\n\r\n")) return;
                // The path is the second word of the request line: "GET /updates/latest.json
                // HTTP/1.1" gives /updates/latest.json. A line with fewer than two words gives an
                // empty path.
                const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
                answer(*socket, first.size() >= 2 ? first[1].toStdString() : std::string());
            });
            // Deleting the socket once it disconnects also ends a drip timer, which is its child.
            // deleteLater is needed because the socket is still emitting its signal at this point.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket& socket, const std::string& path) {
        // Counted before the route is looked up, so a test can tell "asked and refused" from
        // "never asked".
        ++counts_[path];
        const auto it = routes_.find(path);
        if (it == routes_.end() || it->second.mode == Route::Mode::notFound) {
            socket.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket.disconnectFromHost();
            return;
        }
        const Route& r = it->second;
        if (r.mode == Route::Mode::notFoundPage) {
            // Twice the body plus 4096 bytes, so a 10,000 byte package gets a 24,096 byte error
            // page. The page exceeds the size in the manifest, yet the test wants the failure
            // reported as the HTTP status and not as a wrong size.
            const std::string page(r.body.size() * 2 + 4096, 'x');
            const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) +
                                         "\r\nConnection: close\r\n\r\n" + page;
            socket.write(notFound.data(), static_cast<qint64>(notFound.size()));
            socket.disconnectFromHost();
            return;
        }
        // The declared length is the whole body whatever the mode. That is what lets a client
        // notice that a shortened answer is incomplete.
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket.write(head.data(), static_cast<qint64>(head.size()));
        switch (r.mode) {
        case Route::Mode::whole:
            socket.write(r.body.data(), static_cast<qint64>(r.body.size()));
            // disconnectFromHost sends what is still queued before it closes, so the body just
            // written is not lost.
            socket.disconnectFromHost();
            break;
        case Route::Mode::cutShort:
            socket.write(r.body.data(), static_cast<qint64>(r.body.size() / 2));
            socket.disconnectFromHost();
            break;
        case Route::Mode::stall: // a little, then nothing, with the connection left open
            // At most 100 bytes and never more than half the body, so the answer stays incomplete:
            // a 39 byte manifest stops after 19 bytes.
            socket.write(r.body.data(), static_cast<qint64>(std::min<std::size_t>(r.body.size() / 2, 100)));
            break;
        case Route::Mode::drip: {
            // Parented to the socket, so the timer cannot fire on a connection that has been
            // deleted.
            auto* drip = new QTimer(&socket);
            auto sent = std::make_shared<std::size_t>(0);
            // The body is copied into the lambda because the route it came from may be replaced by
            // the next case while this connection is still open. The position is shared state that
            // survives from one tick to the next.
            QObject::connect(drip, &QTimer::timeout, &socket, [&socket, body = r.body, sent] {
                if (*sent < body.size()) socket.write(body.data() + (*sent)++, 1);
            });
            // The 100 ms gap is well below the 400 ms stall timeout in config(), so it is the
            // overall deadline that has to end this download, after about 25 bytes.
            drip->start(100);
            break;
        }
        // Both were answered above and have returned; they are listed so that the switch names
        // each mode.
        case Route::Mode::notFound:
        case Route::Mode::notFoundPage:
            break;
        }
    }

    QSslServer server_;
    QSslCertificate certificate_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> counts_;
};

constexpr const char* INSTALLED = "0.2.13";
constexpr const char* MANIFEST = "/updates/latest.json";
// The file name stays the same whatever version a test publishes. publish() writes the same name
// into its manifest, so the two must be changed together.
constexpr const char* PACKAGE = "/updates/velvane-0.2.14.tar.gz";

// Gives each test its own temporary install at version 0.2.13, its own server and its own signing
// key. A test builds a package with release(), offers it with publish(), then calls runUpdater()
// and inspects both the outcome and the tree at root().
class UpdaterTest : public ::testing::Test {
  protected:
    // The server writes its key and certificate into the temporary directory while it is
    // constructed, so dir_ must stay declared before server_.
    UpdaterTest() : server_(dir_.path()), signer_(SigningKey::make()) {
        // The install gets a parent directory of its own, so that tests can list exactly what an
        // update leaves beside it.
        fs::create_directories(dir_ / "home" / "opt");
        makeTree(root(), INSTALLED);
    }

    [[nodiscard]] fs::path root() const { return dir_.path() / "home" / "opt" / "velvane"; }

    std::vector<std::uint8_t> release(const std::string& version) {
        const fs::path tree = dir_.path() / "releases" / ("velvane-" + version);
        // Clears the tree of an earlier call for the same version, so stale files cannot end up in
        // the archive.
        fs::remove_all(tree);
        makeTree(tree, version);
        return makeTarball(tree);
    }

    // Serves `package` as `version`, with the manifest carrying `signature` of it.
    void publish(const std::string& version, const std::vector<std::uint8_t>& package,
                 const std::array<std::uint8_t, 64>& signature, Route::Mode packageMode = Route::Mode::whole,
                 const std::vector<std::uint8_t>* served = nullptr) {
        // Size and signature always describe `package`, even when other bytes are served. The
        // flipped package has the same length, so its case is decided by the signature and not by
        // the size.
        const std::string manifest = R"({"app": "Velvane", "version": ")" + version +
                                     R"(", "package": "velvane-0.2.14.tar.gz", "size": )" +
                                     std::to_string(package.size()) + R"(, "signature": ")" + b64(signature) + "\"}";
        server_.route(MANIFEST, {manifest});
        const auto& bytes = served ? *served : package;
        server_.route(PACKAGE, {std::string(bytes.begin(), bytes.end()), packageMode});
    }

    // `executable` tells the updater which install it is running from. The result is a plain
    // value, so a test can change one field before the run.
    UpdaterConfig config(const fs::path& executable) {
        UpdaterConfig c;
        c.endpoint = server_.endpoint();
        c.publicKeyBase64 = b64(signer_.publicKey);
        c.currentVersion = INSTALLED;
        c.executable = executable;
        c.stallTimeout = 400ms;
        // A loopback transfer of a small package takes milliseconds; a drip would take minutes.
        c.deadlineBase = 2500ms;
        // The drip case expects the text "not finished within 2.5 s", so whatever time this rate
        // of 1,048,576 bytes a second allows a small package must not show beside the base.
        c.slowestBytesPerSecond = 1 << 20;
        // The certificate is self-signed and made for this test, so no system store would vouch
        // for it.
        c.trustOnly = server_.certificate();
        return c;
    }

    struct Run {
        // Stays empty if the updater never reports an end, which is why the tests assert it before
        // reading through it.
        std::optional<UpdateOutcome> outcome;
        std::vector<std::string> downloading;
        std::uint64_t lastProgress = 0;
        qint64 ms = 0;
    };
    // Runs one update to its end on this thread's event loop. The callbacks write into the local
    // `r`, so the function must not return while an outcome is still to come.
    Run runUpdater(UpdaterConfig c) {
        Updater updater(std::move(c));
        Run r;
        QElapsedTimer t;
        t.start();
        updater.run({[&](const std::string& v) { r.downloading.push_back(v); },
                     [&](std::uint64_t received, std::uint64_t) { r.lastProgress = received; },
                     [&](const UpdateOutcome& o) { r.outcome = o; }});
        // run() must return before the outcome is settled, even when there is no service to ask;
        // callers can count on the callbacks coming later from the event loop.
        EXPECT_TRUE(updater.running());
        // The 20 s only stop a hang. The cases that care about duration check `ms` themselves.
        EXPECT_TRUE(waitFor([&] { return r.outcome.has_value(); }, 20000));
        EXPECT_FALSE(updater.running());
        r.ms = t.elapsed();
        return r;
    }
    Run runUpdater() { return runUpdater(config(root() / "bin" / "velvane")); }

    TempDir dir_;
    LoopbackHttpsServer server_;
    SigningKey signer_;
};

TEST_F(UpdaterTest, AGoodReleaseInstallsAndTheRelaunchStartsIt) {
    const auto package = release("0.2.14");
    publish("0.2.14", package, signer_.sign(package));
    const Run run = runUpdater();
    ASSERT_TRUE(run.outcome);
    ASSERT_EQ(run.outcome->status, UpdateStatus::installed) << run.outcome->detail;
    EXPECT_EQ(run.outcome->version, "0.2.14");
    // Comparing the whole vector also proves that the download was announced exactly once.
    EXPECT_EQ(run.downloading, std::vector<std::string>{"0.2.14"});
    EXPECT_EQ(run.lastProgress, package.size());
    EXPECT_EQ(treeVersionAt(root()), "0.2.14");
    // The replaced tree is kept under its old version number until the new one has started.
    EXPECT_EQ(treeVersionAt(dir_ / "home" / "opt" / "velvane.previous-0.2.13"), "0.2.13");

    // The relaunch starts whatever now lies at the install's path: the new version.
    const fs::path started = dir_ / "started.txt";
    // The started program inherits this environment, so the variable must be set before the
    // launch. The file it names is where the program's version is expected to appear.
    qputenv("VELVANE_TEST_STARTED", QByteArray::fromStdString(started.string()));
    ASSERT_TRUE(startInstalledProgram(run.outcome->program, {}));
    EXPECT_TRUE(waitFor([&] { return test::readText(started) == "0.2.14\n"; }, 10000));
    qunsetenv("VELVANE_TEST_STARTED");

    // Once the new version has started, the old tree goes.
    removeSetAsideTrees(root());
    EXPECT_EQ(namesIn(dir_ / "home" / "opt"), std::vector<std::string>{"velvane"});
}

// Returns what the script prints. `args` goes to the shell as it stands, so callers quote their
// paths and may add redirections.
std::string runScript(const std::string& args) {
    const std::string cmd = "bash '" + std::string(VELVANE_SOURCE_DIR) + "/scripts/sign-release.sh' " + args;
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        // Reads until the pipe ends, joining chunks, so output longer than the buffer arrives
        // complete. Waiting for the end also lets the script finish before pclose collects its
        // exit status.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << cmd;
    }
    return out;
}

// The release as the signing script makes it, with a key made by openssl: what the service will really
// serve. The key reaches the script through the environment, as from a CI secret.
TEST_F(UpdaterTest, AReleaseSignedByTheScriptInstalls) {
    const fs::path keyFile = dir_ / "release-key.pem";
    runScript("new-key '" + keyFile.string() + "' 2>/dev/null");
    const std::string pem = test::readText(keyFile);
    ASSERT_FALSE(pem.empty());
    const auto package = release("0.2.14");
    // The script signs this file while the server sends the bytes in `package`, so the signature
    // only fits if both are the same archive.
    const fs::path packageFile = dir_ / "releases" / "velvane-0.2.14.tar.gz";
    qputenv("VELVANE_SIGNING_KEY", QByteArray::fromStdString(pem));
    const std::string publicKey = runScript("public-key");
    const std::string manifest = runScript("sign '" + packageFile.string() + "'");
    // Cleared once the script calls are done, so that neither the updater nor later tests in this
    // process inherit the key.
    qunsetenv("VELVANE_SIGNING_KEY");
    server_.route(MANIFEST, {manifest});
    server_.route(PACKAGE, {std::string(package.begin(), package.end())});

    UpdaterConfig c = config(root() / "bin" / "velvane");
    // The script ends the key with a newline, which is not part of the base64 text. Without a
    // newline, find gives npos and the whole output is taken.
    c.publicKeyBase64 = publicKey.substr(0, publicKey.find('\n'));
    const Run run = runUpdater(c);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->status, UpdateStatus::installed) << run.outcome->detail << "\n" << manifest;
    EXPECT_EQ(treeVersionAt(root()), "0.2.14");
}

TEST_F(UpdaterTest, EveryBadAnswerLeavesTheInstallByteForByte) {
    const SigningKey stranger = SigningKey::make();
    const auto package = release("0.2.14");
    auto flipped = package;
    // Changes a single bit in the middle and leaves the length alone.
    flipped[flipped.size() / 2] ^= 0x40;
    const auto older = release("0.2.12");
    // A genuinely signed old release passed off as a new one.
    const auto replayed = older;

    // `publish` sets up the server for one case and is called just before that case's run, not
    // while the table is built.
    struct Case {
        const char* name;
        std::function<void()> publish;
        UpdateStatus expected;
        const char* why = ""; // what the detail must say, when it matters
    };
    // The cases share one server and each replaces the manifest. The old release under a new
    // number has a valid signature and the right size, so badPackage has to come from looking
    // inside the archive.
    const Case cases[] = {
        {"one flipped byte", [&] { publish("0.2.14", package, signer_.sign(package), Route::Mode::whole, &flipped); },
         UpdateStatus::badSignature},
        {"signed by another key", [&] { publish("0.2.14", package, stranger.sign(package)); },
         UpdateStatus::badSignature},
        {"an older version", [&] { publish("0.2.12", older, signer_.sign(older)); }, UpdateStatus::olderOffered},
        {"an old release under a new number", [&] { publish("0.2.14", replayed, signer_.sign(replayed)); },
         UpdateStatus::badPackage},
        {"download cut short", [&] { publish("0.2.14", package, signer_.sign(package), Route::Mode::cutShort); },
         UpdateStatus::downloadFailed},
        {"server stalls mid-download", [&] { publish("0.2.14", package, signer_.sign(package), Route::Mode::stall); },
         UpdateStatus::downloadFailed},
        {"package not found, with a page larger than the package",
         [&] { publish("0.2.14", package, signer_.sign(package), Route::Mode::notFoundPage); },
         UpdateStatus::downloadFailed, "HTTP status 404"},
        {"server drips a byte every 100 ms",
         [&] { publish("0.2.14", package, signer_.sign(package), Route::Mode::drip); }, UpdateStatus::downloadFailed,
         "not finished within 2.5 s"},
        {"server stalls on the manifest",
         [&] {
             server_.route(MANIFEST, {R"({"app": "Velvane", "version": "0.2.14"})", Route::Mode::stall});
         },
         UpdateStatus::unreachable},
        {"no manifest",
         [&] {
             server_.route(MANIFEST, {"", Route::Mode::notFound});
         },
         UpdateStatus::unreachable},
        {"manifest is no manifest", [&] { server_.route(MANIFEST, {"<html>maintenance</html>"}); },
         UpdateStatus::unreachable},
    };
    const auto before = fingerprint(root());
    // A leftover download or a half-unpacked tree would show up as a new name beside the install,
    // where the fingerprint of the install itself would miss it.
    const auto beside = namesIn(dir_ / "home" / "opt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.publish();
        const Run run = runUpdater();
        ASSERT_TRUE(run.outcome);
        EXPECT_EQ(run.outcome->status, c.expected) << run.outcome->detail;
        EXPECT_FALSE(run.outcome->detail.empty());
        EXPECT_NE(run.outcome->detail.find(c.why), std::string::npos) << run.outcome->detail;
        EXPECT_EQ(fingerprint(root()), before);
        EXPECT_EQ(namesIn(dir_ / "home" / "opt"), beside);
        // A stall ends after the stall timeout (0.4 s here) and a drip at the deadline (2.5 s here), not
        // after the network's own minutes.
        EXPECT_LT(run.ms, 5000);
    }
}

TEST_F(UpdaterTest, AnUntrustedCertificateIsNoAnswer) {
    const auto package = release("0.2.14");
    publish("0.2.14", package, signer_.sign(package));
    UpdaterConfig c = config(root() / "bin" / "velvane");
    TempDir other;
    // Its certificate names the same address as the real server's, so the certificate itself is
    // the one thing that can make the connection fail. It has its own directory because the key
    // and certificate file names are fixed.
    LoopbackHttpsServer stranger(other.path());
    c.trustOnly = stranger.certificate(); // trusts some other server's certificate, not this one's
    const auto before = fingerprint(root());
    const Run run = runUpdater(c);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->status, UpdateStatus::unreachable) << run.outcome->detail;
    // The TLS handshake has to fail before any HTTP request is sent.
    EXPECT_EQ(server_.requests(MANIFEST), 0);
    EXPECT_EQ(fingerprint(root()), before);
}

TEST_F(UpdaterTest, ASystemPackageIsLeftToThePackageManager) {
    const auto package = release("0.2.14");
    publish("0.2.14", package, signer_.sign(package));
    // The path alone marks a system install; the test puts nothing there. The manifest is still
    // fetched, since the outcome names the version on offer, but the package is not.
    const Run run = runUpdater(config("/usr/bin/velvane"));
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->status, UpdateStatus::viaPackageManager);
    EXPECT_EQ(run.outcome->version, "0.2.14");
    EXPECT_TRUE(run.downloading.empty());
    EXPECT_EQ(server_.requests(PACKAGE), 0);
}

TEST_F(UpdaterTest, TheSameVersionIsUpToDate) {
    const auto package = release(INSTALLED);
    publish(INSTALLED, package, signer_.sign(package));
    const Run run = runUpdater();
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->status, UpdateStatus::upToDate);
    EXPECT_EQ(server_.requests(PACKAGE), 0);
}

TEST_F(UpdaterTest, AnInstallNotYetStartedIsNotFetchedAgain) {
    const auto package = release("0.2.14");
    publish("0.2.14", package, signer_.sign(package));
    // After this run the tree on disk is 0.2.14, while config() still names 0.2.13 as the running
    // version. The second run has to notice the difference from the disk.
    ASSERT_EQ(runUpdater().outcome->status, UpdateStatus::installed);
    // The running program is still 0.2.13 (the user chose "Later") and asks again.
    const Run again = runUpdater();
    ASSERT_TRUE(again.outcome);
    EXPECT_EQ(again.outcome->status, UpdateStatus::alreadyInstalled) << again.outcome->detail;
    // The count covers both runs, so 1 means that the second fetched nothing.
    EXPECT_EQ(server_.requests(PACKAGE), 1);
}

TEST_F(UpdaterTest, ABuildWithoutAServiceSaysSo) {
    UpdaterConfig c = config(root() / "bin" / "velvane");
    c.endpoint.clear();
    const Run run = runUpdater(c);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->status, UpdateStatus::notConfigured);
    // With no endpoint configured, the updater must finish without contacting the server that is
    // in fact running.
    EXPECT_EQ(server_.requests(MANIFEST), 0);
}

} // namespace
} // namespace velvane

// Under LeakSanitizer: what Qt's network stack and OpenSSL keep for the whole process (the TLS backend,
// its certificate store, the system's proxy and host lookups) is not ours to free; our own leaks still report.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its C name, and each "leak:" line drops reports whose
    // stack mentions that library.
    return "leak:libQt6Core\nleak:libQt6Network\nleak:libqopensslbackend\nleak:libssl\nleak:libcrypto\n"
           "leak:libglib\nleak:libgio\nleak:libgobject\n";
}

int main(int argc, char** argv) {
    // A main of our own is needed because Qt's sockets, timers and event processing require an
    // application object, which has to outlive the tests.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
