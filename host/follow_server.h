#pragma once
// The follow link's host side: a loopback-only HTTP listener on its own thread that takes the
// companion plugin's playback reports and hands it queued commands, plus the four operations the
// interface calls. The state here is the one thing the host keeps for the interface between
// commands; every piece of it lives in FollowShared, behind its own lock or as an atomic.
//
// Retiring a server never joins its thread: a stop bumps the generation counter and the old thread
// notices within one sleep or one read timeout, closes its listener and ends by itself. So a stop
// followed at once by a start never waits on the old server.

#include "host/follow_protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velvane {

struct FollowShared {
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
};

// Handles the bytes of one request against the shared state and answers the response bytes. A request
// without the marker header, or whose Host header names anything but this machine (a web page in the
// composer's browser reaching the port through DNS rebinding), gets "{}" and changes nothing.
[[nodiscard]] std::string answerFollowRequest(FollowShared& shared, std::string_view request, std::uint64_t nowMs);

class FollowLink {
  public:
    FollowLink();
    ~FollowLink(); // stops, and lets a running server thread end before the shared state can go
    FollowLink(const FollowLink&) = delete;
    FollowLink& operator=(const FollowLink&) = delete;

    // Starts the server on 127.0.0.1:`port`, or does nothing when it runs. Failure texts:
    // "couldn't listen on 127.0.0.1:{port}: {detail}" or the system's text for non-blocking mode.
    [[nodiscard]] std::optional<std::string> start(std::uint16_t port);
    [[nodiscard]] std::optional<FollowState> poll() const;
    void stop();
    // Queues a command text, exactly as given, for the plugin's next request. Failure texts:
    // "bad command json: {detail}", "unknown command", "command queue full".
    [[nodiscard]] std::optional<std::string> command(const std::string& cmd);

  private:
    std::shared_ptr<FollowShared> shared_;
};

} // namespace velvane
