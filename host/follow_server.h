#pragma once
// The follow link's host side: a loopback-only HTTP listener on its own thread that takes the
// companion plugin's playback reports and hands it queued commands, plus the four operations the
// interface calls. The state here is the one thing the host keeps for the interface between
// commands; every piece of it lives in FollowShared, behind its own lock or as an atomic.
//
// One thread serves every connection at once, multiplexed with poll(): a connection is answered as soon
// as its first read arrives, or refused when nothing came within the read timeout, so idle or slow
// sockets never hold up a report behind them. Retiring a server never joins its thread: a stop bumps
// the generation counter and the old thread notices within one poll, closes its sockets and ends by
// itself. So a stop followed at once by a start never waits on the old server.

#include "host/follow_protocol.h"
#include "host/follow_token.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velvane {

struct FollowShared {
    FollowTokens tokens; // set before any server runs, never changed after
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> generation{0};
    std::mutex stateMutex;
    std::optional<FollowState> state;
    std::mutex queueMutex;
    std::deque<std::string> queue;
    // Counts live server threads, only so the owner's destruction can let them finish first.
    std::mutex liveMutex;
    std::condition_variable liveChanged;
    int liveServers = 0;
    // Turns of the server's loop (one poll each): the server's own clock, by which tests measure how
    // long a report waited.
    std::atomic<std::uint64_t> serverTurns{0};
    // Connections accepted and waiting for their first bytes, as of the end of the latest turn.
    std::atomic<std::size_t> waitingConnections{0};
};

// Handles the bytes of one request against the shared state and answers the response bytes. A request
// without the marker header, without the run's request token, with an Origin header or as a preflight
// (a web page in the composer's browser), or whose Host header names anything but this machine (DNS
// rebinding) is refused and changes nothing.
[[nodiscard]] std::string answerFollowRequest(FollowShared& shared, std::string_view request, std::uint64_t nowMs);

class FollowLink {
  public:
    // `tokenFile`: where each start writes the run's tokens for the plugin (follow_token.h); none only
    // for tests that read the tokens from here.
    explicit FollowLink(std::optional<std::filesystem::path> tokenFile = std::nullopt);
    ~FollowLink(); // stops, and lets a running server thread end before the shared state can go
    FollowLink(const FollowLink&) = delete;
    FollowLink& operator=(const FollowLink&) = delete;

    // Starts the server on 127.0.0.1:`port`, or does nothing when it runs. Failure texts:
    // "couldn't write the follow token {path}: {detail}", "couldn't listen on 127.0.0.1:{port}: {detail}"
    // or the system's text for non-blocking mode.
    [[nodiscard]] std::optional<std::string> start(std::uint16_t port);
    [[nodiscard]] std::optional<FollowState> poll() const;
    void stop();
    // Queues a command text, exactly as given, for the plugin's next request. Failure texts:
    // "bad command json: {detail}", "unknown command", "command queue full".
    [[nodiscard]] std::optional<std::string> command(const std::string& cmd);

    [[nodiscard]] const FollowTokens& tokens() const { return shared_->tokens; }
    [[nodiscard]] std::uint64_t serverTurns() const { return shared_->serverTurns.load(); }
    [[nodiscard]] std::size_t waitingConnections() const { return shared_->waitingConnections.load(); }

  private:
    std::optional<std::filesystem::path> tokenFile_;
    std::shared_ptr<FollowShared> shared_;
};

} // namespace velvane
