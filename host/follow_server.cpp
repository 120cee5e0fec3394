#include "host/follow_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velvane {
namespace {

using namespace std::chrono_literals;

constexpr auto BIND_RETRY_DELAY = 120ms;
constexpr auto IDLE_SLEEP = 40ms; // bounds the extra latency of a report
constexpr auto ACCEPT_ERROR_SLEEP = 200ms;
constexpr long READ_TIMEOUT_MS = 300;
constexpr std::size_t DRAIN_LIMIT_BYTES = 64 * 1024; // of a request's unread rest, before closing anyway

std::uint64_t nowMillis() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string takeOldestCommand(FollowShared& shared) {
    std::lock_guard lock(shared.queueMutex);
    if (shared.queue.empty()) return "{}";
    std::string body = std::move(shared.queue.front());
    shared.queue.pop_front();
    return body;
}

// A bound, listening socket, or the errno of the failure.
struct Listener {
    int fd = -1;
    int error = 0;
};

Listener bindLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {-1, errno};
    const int one = 1;
    // A port left in TIME_WAIT by the previous server must not block the next one.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        const int err = errno;
        ::close(fd);
        return {-1, err};
    }
    return {fd, 0};
}

void setTimeout(int fd, int option, long ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

void serveConnection(FollowShared& shared, int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); // a failure leaves it as it is
    setTimeout(fd, SO_RCVTIMEO, READ_TIMEOUT_MS);
    // A client that never reads must not hold the server either.
    setTimeout(fd, SO_SNDTIMEO, READ_TIMEOUT_MS);
    char buffer[FOLLOW_READ_BYTES];
    // The whole request must arrive in this one read; a slow client's later bytes are not waited for.
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) n = 0;
    const std::string response =
        answerFollowRequest(shared, std::string_view(buffer, static_cast<std::size_t>(n)), nowMillis());
    std::size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t w = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += static_cast<std::size_t>(w);
    }
    // Closing with unread request bytes (a request over 2048 bytes) would reset the connection and could
    // destroy the answer before the client reads it; end our side first and discard what is waiting. Only
    // so much: a client that keeps sending must not keep the server from everyone else.
    ::shutdown(fd, SHUT_WR);
    std::size_t discarded = 0;
    for (ssize_t r; discarded < DRAIN_LIMIT_BYTES && (r = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        discarded += static_cast<std::size_t>(r);
}

void serve(std::shared_ptr<FollowShared> shared, int listenFd, std::uint64_t generation) {
    while (shared->running.load() && shared->generation.load() == generation) {
        const int conn = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            std::this_thread::sleep_for(errno == EAGAIN || errno == EWOULDBLOCK ? IDLE_SLEEP : ACCEPT_ERROR_SLEEP);
            continue;
        }
        serveConnection(*shared, conn);
        ::close(conn);
    }
    ::close(listenFd);
    std::lock_guard lock(shared->liveMutex);
    --shared->liveServers;
    shared->liveChanged.notify_all();
}

} // namespace

std::string answerFollowRequest(FollowShared& shared, std::string_view request, std::uint64_t nowMs) {
    const FollowRequest req = parseFollowRequest(request);
    if (!req.marked || !req.loopbackHost) return followResponse("{}");
    if (req.report && isStorableReport(*req.report)) {
        std::lock_guard lock(shared.stateMutex);
        const std::uint64_t seq = shared.state ? shared.state->seq + 1 : 1;
        shared.state = FollowState{req.report->playing, *req.report->seconds, seq, nowMs, req.report->pluginV};
    }
    return followResponse(takeOldestCommand(shared));
}

FollowLink::FollowLink() : shared_(std::make_shared<FollowShared>()) {}

FollowLink::~FollowLink() {
    stop();
    // Not a join of any one thread: a retired server ends within one read timeout or error sleep.
    std::unique_lock lock(shared_->liveMutex);
    shared_->liveChanged.wait_for(lock, 2s, [&] { return shared_->liveServers == 0; });
}

std::optional<std::string> FollowLink::start(std::uint16_t port) {
    if (shared_->running.exchange(true)) return std::nullopt;
    const std::uint64_t generation = ++shared_->generation;
    Listener listener = bindLoopback(port);
    if (listener.fd < 0) {
        // A server stopped a moment ago may still hold the port until its next turn.
        std::this_thread::sleep_for(BIND_RETRY_DELAY);
        listener = bindLoopback(port);
    }
    if (listener.fd < 0) {
        shared_->running = false;
        return "couldn't listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(listener.error);
    }
    const int flags = ::fcntl(listener.fd, F_GETFL);
    if (flags < 0 || ::fcntl(listener.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(listener.fd);
        shared_->running = false;
        return std::string(std::strerror(err));
    }
    {
        std::lock_guard lock(shared_->liveMutex);
        ++shared_->liveServers;
    }
    std::thread(serve, shared_, listener.fd, generation).detach();
    return std::nullopt;
}

std::optional<FollowState> FollowLink::poll() const {
    std::lock_guard lock(shared_->stateMutex);
    return shared_->state;
}

void FollowLink::stop() {
    shared_->running = false;
    ++shared_->generation;
    std::lock_guard lock(shared_->stateMutex);
    shared_->state.reset();
}

std::optional<std::string> FollowLink::command(const std::string& cmd) {
    if (auto error = checkFollowCommand(cmd)) return error;
    std::lock_guard lock(shared_->queueMutex);
    if (shared_->queue.size() >= FOLLOW_QUEUE_LIMIT) return std::string("command queue full");
    shared_->queue.push_back(cmd);
    return std::nullopt;
}

} // namespace velvane
