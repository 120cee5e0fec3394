#include "ui/follow_client.h"

#include "host/host.h"
#include "model/cue_store.h"
#include "ui/stage/host_async.h"
#include "ui/timeline/timeline_geometry.h"

#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

// How far the playhead may be sent: the timeline's world, which holds every bar, sync point and the
// score's end. A report past it is a score longer than the cue or a stray value: the picture waits at the end.
double followLimit(const CueStore& store) {
    std::vector<double> hits;
    for (const HitReport& r : store.report().reports) hits.push_back(r.relSeconds);
    return timelineMaxTime(store.report().grid.downbeatTimes, hits, store.scoreEndSec());
}

} // namespace

std::optional<double> followSeconds(const nlohmann::ordered_json& value, double limitSec) {
    if (!value.is_number()) return std::nullopt;
    const double s = value.get<double>();
    if (!std::isfinite(s)) return std::nullopt;
    return std::clamp(s, 0.0, std::max(0.0, limitSec));
}

FollowClient::FollowClient(CueStore& store, Host* host, std::uint16_t port, int pollMs)
    : store_(store), host_(host), port_(port) {
    timer_.setInterval(pollMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
}

void FollowClient::startFollow() {
    if (store_.following()) return;
    const std::uint64_t session = ++session_;
    callHostAsync(host_, this, "follow_start", {{"port", port_}}, [this, session](HostReply reply) {
        if (session != session_) return; // stopped before the server answered
        if (!reply.ok()) {
            store_.flash(reply.error);
            return;
        }
        store_.setFollowing(true);
        store_.flash("Following MuseScore: open the “Velvane Follow” plugin there and press play.");
        timer_.start();
    });
}

void FollowClient::stopFollow() {
    ++session_;
    timer_.stop();
    store_.setFollowing(false);
    store_.clearFollowTarget();
    store_.resetFollowSeq();
    if (host_ != nullptr) host_->call("follow_stop", nlohmann::json::object(), [](HostReply) {});
    store_.flash("Stopped following MuseScore");
}

void FollowClient::poll() {
    const std::uint64_t session = session_;
    callHostAsync(host_, this, "follow_poll", nlohmann::json::object(), [this, session](HostReply reply) {
        // A failed poll or one that found nothing new changes nothing; the next comes in 100 ms.
        if (session != session_ || !reply.ok() || !reply.json.is_object()) return;
        accept(reply.json);
    });
}

void FollowClient::accept(const nlohmann::ordered_json& report) {
    const auto seconds = followSeconds(report.value("seconds", nlohmann::ordered_json()), followLimit(store_));
    const auto seq = report.find("seq");
    const auto playing = report.find("playing");
    if (!seconds || seq == report.end() || !seq->is_number_integer() || playing == report.end() ||
        !playing->is_boolean())
        return;
    const auto received = report.find("received_ms");
    const double receivedMs = received != report.end() && received->is_number() ? received->get<double>() : 0.0;
    store_.setFollowReport(playing->get<bool>(), *seconds, seq->get<std::int64_t>(), receivedMs);
    const auto version = report.find("plugin_v");
    const int pluginV = version != report.end() && version->is_number_integer() ? version->get<int>() : 0;
    if (pluginV < PLUGIN_V && !warned_) {
        warned_ = true;
        store_.flash("MuseScore is running an OLD copy of the plugin. Restart MuseScore to load the updated one "
                     "(Velvane already refreshed the file).",
                     OLD_PLUGIN_NOTICE_MS);
    }
}

void FollowClient::commandMuseScore(const std::string& command) {
    if (host_ == nullptr || !store_.following()) return;
    const nlohmann::ordered_json cmd{{"command", command}};
    host_->call("follow_command", {{"cmd", cmd.dump()}}, [](HostReply) {});
}

bool FollowClient::applyToMuseScore(const nlohmann::ordered_json& payload) {
    // Only while following: an edit queued for no plugin would reach the score whenever following next
    // starts, long after the composer asked for it.
    if (host_ == nullptr || !store_.following() || !payload.is_object()) return false;
    nlohmann::ordered_json cmd{{"command", "apply"}};
    for (const auto& [key, value] : payload.items())
        if (key != "command") cmd[key] = value;
    return host_->callAndWait("follow_command", {{"cmd", cmd.dump()}}).ok();
}

} // namespace velvane
