// The companion plugin file for the notation program, run as it is shipped in a real QML engine against a
// stand-in of the program's plugin interface (tests/app/plugin_fake), talking to the real follow server:
// its reports, the transport commands and score edits it carries out, and the whole window following it.

#include "../ui/event_loop_support.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "shell_fixture.h"
#include "ui/follow_client.h"
#include "ui/qt_platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace velvane {
namespace {

using test::freePort;
using test::waitFor;

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The shipped plugin file, created in a QML engine that imports the stand-in of the notation program.
struct Plugin {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    std::string errors;

    // `tokenDir`: the folder where the host under test writes its follow token.
    Plugin(std::uint16_t port, const QString& tokenDir) {
        // The stand-in's file reader reads through a local XMLHttpRequest.
        qputenv("QML_XHR_ALLOW_FILE_READ", "1");
        engine.addImportPath(VELVANE_SOURCE_DIR "/tests/app/plugin_fake");
        QQmlComponent component(&engine,
                                QUrl::fromLocalFile(VELVANE_SOURCE_DIR "/musescore-plugin/Velvane Follow.qml"));
        root.reset(component.beginCreate(engine.rootContext()));
        if (!root) {
            errors = component.errorString().toStdString();
            return;
        }
        // The plugin reports to the product's port; here, to the test's server, with its token.
        root->setProperty("host", QString("http://127.0.0.1:%1").arg(port));
        root->setProperty("tokenFile", tokenDir + "/follow-token");
        component.completeCreate();
    }
    [[nodiscard]] QObject* model() const { return root->property("playbackModel").value<QObject*>(); }
    void startAt(double seconds) const {
        QMetaObject::invokeMethod(model(), "startAt", Q_ARG(QVariant, QVariant(seconds)));
    }
    void stop() const { QMetaObject::invokeMethod(model(), "stop"); }
    [[nodiscard]] bool playing() const { return model()->property("playing").toBool(); }
    // Where the stand-in's transport is now.
    [[nodiscard]] double position() const {
        QVariant v;
        QMetaObject::invokeMethod(model(), "now", Q_RETURN_ARG(QVariant, v));
        return v.toDouble();
    }
    [[nodiscard]] QStringList calls() const { return root->property("calls").toStringList(); }
    [[nodiscard]] std::string applyStatus() const { return root->property("applyStatus").toString().toStdString(); }
    [[nodiscard]] std::string status() const { return root->property("status").toString().toStdString(); }
};

// The host's follow server and a store that takes its reports, as the window has them.
struct Link {
    QTemporaryDir tmp;
    QtOneShotTimer noticeTimer;
    CueStore store{StorePlatform{nullptr, &noticeTimer, nullptr}};
    Host host{HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}}};
    std::uint16_t port = freePort();
    FollowClient client{store, &host, port};
    std::vector<FollowTarget> reports;
    int token = store.subscribe([this](ChangeSet) {
        if (store.followTarget() && (reports.empty() || reports.back().seq != store.followTarget()->seq))
            reports.push_back(*store.followTarget());
    });

    Link() {
        client.startFollow();
        EXPECT_TRUE(waitFor([this] { return store.following(); }));
    }
    ~Link() { store.unsubscribe(token); }
};

TEST(FollowPlugin, ReportsTenTimesASecondWhilePlayingAndParksWhenStopped) {
    Link link;
    Plugin plugin(link.port, link.tmp.path());
    ASSERT_TRUE(plugin.root) << plugin.errors;
    ASSERT_TRUE(plugin.model()) << "the plugin found the playback model";
    // Counted by the server's sequence numbers: the window's poll keeps only the latest report, so two
    // reports between polls show there as one.
    const auto sequence = [&] { return link.store.followTarget() ? link.store.followTarget()->seq : 0; };
    plugin.startAt(3.0);
    settle(1000);
    link.reports.clear();
    const std::int64_t before = sequence();
    settle(1000);
    const std::int64_t played = sequence() - before;
    ASSERT_GE(played, 8) << "about ten reports in a second of playing";
    EXPECT_LE(played, 12);
    for (std::size_t i = 1; i < link.reports.size(); ++i) {
        EXPECT_TRUE(link.reports[i].playing);
        EXPECT_GT(link.reports[i].seconds, link.reports[i - 1].seconds);
    }
    // The latest report the window holds trails the plugin by at most one report period plus one poll
    // (100 ms each), with room for a loaded machine's scheduling; a stale or frozen position shows as more.
    EXPECT_LE(link.reports.back().seconds, plugin.position() + 0.01);
    EXPECT_GE(link.reports.back().seconds, plugin.position() - 0.35);

    plugin.stop();
    settle(400);
    link.reports.clear();
    const std::int64_t parkedFrom = sequence();
    settle(1500);
    EXPECT_LE(sequence() - parkedFrom, 6) << "parked: a heartbeat about every 300 ms, not ten a second";
    for (const FollowTarget& r : link.reports) EXPECT_FALSE(r.playing);
}

TEST(FollowPlugin, QueuedPlayAndStopToggleTheTransport) {
    Link link;
    Plugin plugin(link.port, link.tmp.path());
    ASSERT_TRUE(plugin.root) << plugin.errors;
    link.client.commandMuseScore("play");
    EXPECT_TRUE(waitFor([&] { return plugin.playing(); }, 2000));
    ASSERT_TRUE(waitFor([&] { return !link.reports.empty() && link.reports.back().playing; }, 2000));
    link.client.commandMuseScore("stop");
    EXPECT_TRUE(waitFor([&] { return !plugin.playing(); }, 2000));
}

TEST(FollowPlugin, EachKindOfEditIsWrittenAsOneStepAndSaved) {
    struct Case {
        const char* name;
        nlohmann::ordered_json payload;
        QStringList calls;
        const char* status;
    };
    const Case cases[] = {
        {"meter",
         {{"kind", "meter"}, {"bar", 5}, {"numerator", 7}, {"denominator", 8}},
         {"startCmd", "newElement TIMESIG", "add bar 5 TIMESIG timesig=7/8", "endCmd", "cmd file-save"},
         "✓ applied 7/8 at bar 5"},
        {"tempo in a dotted-quarter cue",
         {{"kind", "tempo"}, {"bar", 3}, {"bpm", 64}, {"beatUnit", 6}},
         {"startCmd", "newElement TEMPO_TEXT",
          "add bar 3 TEMPO_TEXT tempo=0.7111 followText=true text=<sym>metNoteQuarterUp</sym> = 43", "endCmd",
          "cmd file-save"},
         "✓ applied tempo 43 at bar 3"},
        {"ramp",
         {{"kind", "ramp"}, {"bar", 9}, {"endBar", 13}, {"bpm", 100}, {"endBpm", 120}, {"beatUnit", 4}},
         {"startCmd", "newElement GRADUAL_TEMPO_CHANGE", "selectRange 15360 23040 0 1",
          "add bar 9 GRADUAL_TEMPO_CHANGE tempoChangeType=0 beginText=accel.", "newElement TEMPO_TEXT",
          "add bar 13 TEMPO_TEXT tempo=2.0000 followText=true text=<sym>metNoteQuarterUp</sym> = 120", "endCmd",
          "cmd file-save"},
         "✓ applied accel. bars 9–13 (line)"},
        {"a bar past the score's end",
         {{"kind", "tempo"}, {"bar", 40}, {"bpm", 90}},
         {"startCmd", "endCmd rollback"},
         "apply: bar 40 is past the score end"},
    };
    Link link;
    Plugin plugin(link.port, link.tmp.path());
    ASSERT_TRUE(plugin.root) << plugin.errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.root->setProperty("calls", QVariantList());
        plugin.root->setProperty("applyStatus", QString());
        ASSERT_TRUE(link.client.applyToMuseScore(c.payload));
        ASSERT_TRUE(
            waitFor([&] { return plugin.applyStatus().rfind("apply: got", 0) != 0 && !plugin.applyStatus().empty(); }));
        EXPECT_EQ(plugin.applyStatus(), c.status);
        EXPECT_EQ(plugin.calls(), c.calls);
    }
}

TEST(FollowPlugin, TheWindowFollowsThePluginAndStopsWithIt) {
    const std::uint16_t port = freePort();
    ShellFixture f(true, port);
    f.store.newProject();
    f.window->show();
    f.window->followClient().startFollow();
    ASSERT_TRUE(waitFor([&] { return f.store.following(); }));
    Plugin plugin(port, f.tmp.path());
    ASSERT_TRUE(plugin.root) << plugin.errors;
    settle(300); // parked reports at 0 s

    plugin.startAt(12.5);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(waitFor([&] {
        return f.store.playing() && std::abs(f.store.playheadSec() - plugin.position()) <= 0.15;
    })) << "playhead "
        << f.store.playheadSec() << " master " << plugin.position();
    const auto arrivedMs = t.elapsed();
    EXPECT_LT(arrivedMs, 1000) << "arrived within a few reports";

    // Then it tracks: each time the clock moves the playhead, over two seconds, it is within 50 ms of where
    // the master is at that moment.
    std::vector<double> distances;
    const int token = f.store.subscribe([&](ChangeSet changes) {
        if (changes.has(ChangeGroup::Playhead) && f.store.playing())
            distances.push_back(std::abs(f.store.playheadSec() - plugin.position()));
    });
    settle(2000);
    f.store.unsubscribe(token);
    ASSERT_GT(distances.size(), 30u);
    std::sort(distances.begin(), distances.end());
    const double median = distances[distances.size() / 2], worst = distances.back();
    const double p95 = distances[distances.size() * 95 / 100];
    std::cout << "arrived after " << arrivedMs << " ms; while tracking, " << distances.size()
              << " playhead moves: median " << median * 1000 << " ms, 95th percentile " << p95 * 1000 << " ms, worst "
              << worst * 1000 << " ms from the master\n";
#if !defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers the window's event loop runs several times slower than real time; the figures
    // above are only reported there. The 50 ms promise is held at the 95th percentile: a single late
    // paint on a machine busy with other builds says nothing about the follow path, while a drift
    // correction that stopped working would push most moves past it. The worst move may still not
    // trail by a whole report period.
    EXPECT_LE(p95, 0.05);
    EXPECT_LE(worst, 0.1);
#endif

    plugin.stop();
    ASSERT_TRUE(waitFor([&] { return !f.store.playing(); }, 2000)) << "stopping the master stops the window";
    EXPECT_NEAR(f.store.playheadSec(), plugin.position(), 0.05);
}

// A program holding the follow port before Velvane does: it answers every report with a "play" command,
// but cannot send the answer token it never saw. The plugin must not obey it.
TEST(FollowPlugin, AServerThatCannotProveItIsVelvaneIsNotObeyed) {
    QTemporaryDir tmp;
    FollowLink genuine(std::filesystem::path(tmp.path().toStdString()) / "follow-token");
    const std::uint16_t unused = freePort();
    ASSERT_EQ(genuine.start(unused), std::nullopt); // writes the token file the plugin reads
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    int requests = 0;
    QByteArray tokenSeen;
    QObject::connect(&squatter, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = squatter.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray request = socket->readAll();
                for (const QByteArray& line : request.split('\n'))
                    if (line.toLower().startsWith("x-velvane-token:")) tokenSeen = line.mid(16).trimmed();
                ++requests;
                const QByteArray body = R"({"command":"play"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nX-Velvane-Proof: " + tokenSeen +
                              "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    Plugin plugin(squatter.serverPort(), tmp.path());
    ASSERT_TRUE(plugin.root) << plugin.errors;
    ASSERT_TRUE(waitFor([&] { return requests >= 3; }));
    EXPECT_EQ(tokenSeen.toStdString(), genuine.tokens().request) << "the plugin sends the run's token";
    EXPECT_FALSE(plugin.playing());
    EXPECT_FALSE(plugin.root->property("reachable").toBool());
    EXPECT_EQ(plugin.status(), "Something other than Velvane answers on its port; its commands are ignored.");
}

TEST(FollowPlugin, WithoutTheTokenFileNothingIsSent) {
    QTemporaryDir tmp;
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    Plugin plugin(listener.serverPort(), tmp.path());
    ASSERT_TRUE(plugin.root) << plugin.errors;
    ASSERT_TRUE(waitFor([&] { return plugin.status().find("no follow token") != std::string::npos; }));
    settle(300);
    EXPECT_FALSE(listener.hasPendingConnections());
}

} // namespace
} // namespace velvane
