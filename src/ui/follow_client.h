#pragma once
// Following the notation program: starts and stops the host's follow server, polls the plugin's latest
// playback report ten times a second into the store, and sends transport commands and score edits back.
// The score and Velvane share one tempo map, so the reported seconds are playhead seconds as they stand.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velvane {

class CueStore;
class Host;

inline constexpr std::uint16_t FOLLOW_PORT = 7391;
inline constexpr int PLUGIN_V = 3;         // the plugin protocol this build ships
inline constexpr int FOLLOW_POLL_MS = 100; // between polls
inline constexpr int OLD_PLUGIN_NOTICE_MS = 10000;

class FollowClient : public QObject {
  public:
    // `port` and `pollMs` stay at their defaults in the product; tests pick a free port.
    FollowClient(CueStore& store, Host* host, std::uint16_t port = FOLLOW_PORT, int pollMs = FOLLOW_POLL_MS);

    void startFollow();
    void stopFollow();
    // "play" or "stop". A command that is not queued is dropped here: the stage notices that the
    // reported playing state did not change and tells the composer.
    void commandMuseScore(const std::string& command);
    // Queues a score edit ({"kind": "meter"|"tempo"|"ramp", ...} without "command"); true when queued.
    bool applyToMuseScore(const nlohmann::ordered_json& payload);

    [[nodiscard]] bool polling() const { return timer_.isActive(); }
    [[nodiscard]] bool warnedOldPlugin() const { return warned_; }

  private:
    void poll();
    void accept(const nlohmann::ordered_json& report);

    CueStore& store_;
    Host* host_;
    std::uint16_t port_;
    QTimer timer_;
    std::uint64_t session_ = 0; // answers from an earlier session are dropped
    bool warned_ = false;       // the old-plugin notice, once for the client's whole life
};

// The reported seconds as the playhead may take them: none for a value that is not a number, else held
// inside the cue's world (0 .. `limitSec`).
[[nodiscard]] std::optional<double> followSeconds(const nlohmann::ordered_json& value, double limitSec);

} // namespace velvane
