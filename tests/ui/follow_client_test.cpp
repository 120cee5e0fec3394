// Following the notation program against the real host and its follow server on a free loopback port,
// with a real HTTP client sending the plugin's reports.

#include "event_loop_support.h"
#include "host/follow_token.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/follow_client.h"
#include "ui/qt_platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace velvane {
namespace {

using test::freePort;
using test::waitFor;

// Members are built in declaration order and destroyed in reverse. The folder therefore exists
// before the host gets its path, the timer outlives the store that holds a pointer to it, and the
// client goes before the store and host it was given. Keep this order when adding members.
struct FollowRig {
    QTemporaryDir tmp;
    QtOneShotTimer noticeTimer;
    CueStore store{StorePlatform{nullptr, &noticeTimer, nullptr}};
    Host host{HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}}};
    // freePort() closes its probe on return, which leaves the number free for the follow server,
    // or for a test's own socket, to bind.
    std::uint16_t port = freePort();
    FollowClient client{store, &host, port, 20};
    QNetworkAccessManager net;

    // One report as the plugin sends it; answers the body (a queued command, or "{}").
    std::string report(bool playing, double seconds, int version = PLUGIN_V) {
        // Seconds go out with three decimals, so 12.5 is sent as 12.500. Test values that fit this
        // survive the trip exactly.
        QNetworkRequest req(QUrl(QString("http://127.0.0.1:%1/transport?playing=%2&seconds=%3&v=%4")
                                     .arg(port)
                                     .arg(playing ? 1 : 0)
                                     .arg(seconds, 0, 'f', 3)
                                     .arg(version)));
        req.setRawHeader("X-Velvane", "1");
        // The plugin reads the run's request token from the file the host wrote when it started.
        QFile tokens(tmp.filePath(FOLLOW_TOKEN_FILE_NAME));
        // Trimming removes the line ending, which must not end up in a header value. If the file
        // can't be opened, the request still goes out, without the token header.
        if (tokens.open(QIODevice::ReadOnly)) req.setRawHeader(FOLLOW_TOKEN_HEADER, tokens.readLine().trimmed());
        QNetworkReply* reply = net.get(req);
        // The reply can only finish while the event loop runs, so a plain blocking wait here would
        // stall it.
        waitFor([reply] { return reply->isFinished(); });
        const std::string body = reply->readAll().toStdString();
        reply->deleteLater();
        return body;
    }
    // No notice and an empty notice read the same here, so tests can wait for a non-empty text.
    std::string notice() const { return store.notice().value_or(""); }
    bool startAndWait() {
        client.startFollow();
        return waitFor([this] { return store.following(); });
    }
};

TEST(FollowClient, ReportsReachTheStoreAndAStopAndStartAcceptsTheServersNewCount) {
    FollowRig rig;
    ASSERT_TRUE(rig.startAndWait());
    EXPECT_EQ(rig.notice(), "Following MuseScore: open the “Velvane Follow” plugin there and press play.");
    EXPECT_TRUE(rig.client.polling());

    rig.report(true, 12.5);
    // The answer to report() doesn't show that the client has passed the position on to the store,
    // hence a second wait.
    ASSERT_TRUE(waitFor([&] { return rig.store.followTarget().has_value(); }));
    EXPECT_TRUE(rig.store.followTarget()->playing);
    EXPECT_DOUBLE_EQ(rig.store.followTarget()->seconds, 12.5);
    EXPECT_EQ(rig.store.followTarget()->seq, 1);
    rig.report(false, 14.0);
    // The first target is still set, so has_value() would hold at once; only the count shows that
    // the second report arrived.
    ASSERT_TRUE(waitFor([&] { return rig.store.followTarget()->seq == 2; }));
    EXPECT_FALSE(rig.store.followTarget()->playing);

    rig.client.stopFollow();
    EXPECT_FALSE(rig.store.following());
    // A target left over from this run would satisfy the has_value() wait after the restart before
    // any new report came in.
    EXPECT_FALSE(rig.store.followTarget().has_value());
    EXPECT_FALSE(rig.client.polling());
    EXPECT_EQ(rig.notice(), "Stopped following MuseScore");

    // The restarted server counts from 1 again; that first report is new, not a repeat.
    ASSERT_TRUE(rig.startAndWait());
    rig.report(true, 3.0);
    ASSERT_TRUE(waitFor([&] { return rig.store.followTarget().has_value(); }));
    EXPECT_EQ(rig.store.followTarget()->seq, 1);
    EXPECT_DOUBLE_EQ(rig.store.followTarget()->seconds, 3.0);
}

TEST(FollowClient, AnOldPluginIsNamedOnceForTheWholeRun) {
    FollowRig rig;
    ASSERT_TRUE(rig.startAndWait());
    rig.report(false, 1, 2);
    ASSERT_TRUE(waitFor([&] { return rig.client.warnedOldPlugin(); }));
    EXPECT_EQ(rig.notice(), "MuseScore is running an OLD copy of the plugin. Restart MuseScore to load the updated "
                            "one (Velvane already refreshed the file).");
    rig.client.stopFollow();
    ASSERT_TRUE(rig.startAndWait());
    rig.report(false, 2, 2);
    // Waiting for the target proves that the second old-version report got through. Without it,
    // the notice could be compared before a repeated warning had a chance to replace it.
    ASSERT_TRUE(waitFor([&] { return rig.store.followTarget().has_value(); }));
    EXPECT_EQ(rig.notice(), "Following MuseScore: open the “Velvane Follow” plugin there and press play.");
}

TEST(FollowClient, ABusyPortGivesTheHostsTextAndLeavesTheAppNotFollowing) {
    FollowRig rig;
    QTcpServer squatter;
    // Taking the rig's port before startFollow() makes the host's own listen fail.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, rig.port));
    rig.client.startFollow();
    ASSERT_TRUE(waitFor([&] { return !rig.notice().empty(); }));
    // rfind with position 0 can match only at the start, making this a prefix check; the rest is
    // the system's error text, which varies.
    EXPECT_EQ(rig.notice().rfind("couldn't listen on 127.0.0.1:" + std::to_string(rig.port) + ": ", 0), 0u)
        << rig.notice();
    EXPECT_FALSE(rig.store.following());
    EXPECT_FALSE(rig.client.polling());
}

TEST(FollowClient, CommandsAndEditsGoOutWithTheNextAnswerInTheirOrder) {
    FollowRig rig;
    // The refused tempo edit must not turn up later: the first answer after the start is "play".
    EXPECT_FALSE(rig.client.applyToMuseScore({{"kind", "tempo"}, {"bar", 3}, {"bpm", 96}}))
        << "not following: not queued";
    ASSERT_TRUE(rig.startAndWait());
    rig.client.commandMuseScore("play");
    EXPECT_EQ(rig.report(false, 0), R"({"command":"play"})");
    // Queued with no plugin reporting; it waits for the next report.
    nlohmann::ordered_json ramp{{"kind", "ramp"}, {"bar", 9}, {"endBar", 13}, {"bpm", 100}, {"endBpm", 120}};
    EXPECT_TRUE(rig.client.applyToMuseScore(ramp));
    EXPECT_EQ(rig.report(false, 0), R"({"command":"apply","kind":"ramp","bar":9,"endBar":13,"bpm":100,"endBpm":120})");
    // Each answer uses up what it delivers, so with "play" and the ramp gone the third report gets
    // an empty object.
    EXPECT_EQ(rig.report(false, 0), "{}");
}

TEST(FollowClient, NonsenseSecondsAreDroppedOrHeldInsideTheCue) {
    struct Case {
        const char* name;
        nlohmann::ordered_json value;
        std::optional<double> seconds;
    };
    // With a 600-second cue, -3 becomes 0 and 1e9 becomes 600. NaN and infinity are stored as JSON
    // numbers, so a type check alone would let them through; the string "12.5" is not parsed.
    const Case cases[] = {
        {"a plain position", 12.5, 12.5},
        {"before the top", -3.0, 0.0},
        {"past the cue", 1e9, 600.0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
        {"text", "12.5", std::nullopt},
        {"missing", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(followSeconds(c.value, 600.0), c.seconds);
    }
}

} // namespace
} // namespace velvane
