#pragma once
// The host: every command of the command table, called by name with one JSON object of named
// arguments. Inline commands run on the calling thread, one at a time across all callers; worker
// commands (file reads, media decoding, transcoding) run on the host's own worker pool and answer when
// done, so a long decode never blocks the window. The desktop app and velvane-cli share this one entry.

#include "host/follow_server.h"
#include "host/host_paths.h"
#include "host/host_reply.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

class QThreadPool;

namespace velvane {

// Following a long worker command (detect_cuts): how far it has got, 0 to 1, called on the worker thread
// as the work goes (a few times a second at most); and a flag that stops it. A stopped command still
// answers once, with what it found before the stop and "cancelled": true. Commands that finish quickly
// ignore both.
struct WorkerWatch {
    std::function<void(double fraction)> progress;
    std::shared_ptr<std::atomic<bool>> cancel;
};

class Host {
  public:
    using Callback = std::function<void(HostReply)>;

    explicit Host(HostPaths paths);
    ~Host(); // waits for running worker commands; stops the follow server
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Runs the command. `done` is called exactly once: before `call` returns for an inline command or a
    // refused call (unknown name, argument error), and on a worker thread for a worker command. The Qt
    // app posts the reply back to its event thread from there.
    void call(std::string_view name, const nlohmann::json& args, Callback done);
    // The same, followed and stoppable through `watch`.
    void call(std::string_view name, const nlohmann::json& args, Callback done, WorkerWatch watch);

    // The same, answered through a future; waiting on it blocks, so the window thread only polls it.
    [[nodiscard]] std::future<HostReply> call(std::string_view name, const nlohmann::json& args);

    // Convenience for tools and tests: calls and waits.
    [[nodiscard]] HostReply callAndWait(std::string_view name, const nlohmann::json& args);

  private:
    [[nodiscard]] HostReply runInline(std::string_view name, const nlohmann::json& args);

    HostPaths paths_;
    FollowLink follow_;
    std::mutex inlineMutex_;
    std::unique_ptr<QThreadPool> pool_;
};

} // namespace velvane
