#include "host/follow_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velvane {
namespace {

using namespace std::chrono_literals;

constexpr auto BIND_RETRY_DELAY = 120ms;
constexpr int POLL_MS = 40; // bounds how long a stop takes to be noticed
constexpr auto ACCEPT_ERROR_SLEEP = 200ms;
constexpr auto READ_TIMEOUT = 300ms;
constexpr std::size_t DRAIN_LIMIT_BYTES = 64 * 1024; // of a request's unread rest, before closing anyway
// Open connections waiting for their first bytes. Beyond this the oldest waiting one is refused at
// once: it has sent nothing, and the plugin's own connections send their request the moment they open.
constexpr std::size_t OPEN_LIMIT = 256;
constexpr std::size_t ACCEPTS_PER_TURN = OPEN_LIMIT;

using SteadyClock = std::chrono::steady_clock;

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
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int err = errno;
        ::close(fd);
        return {-1, err};
    }
    return {fd, 0};
}

// A connection accepted and not yet answered.
struct Waiting {
    int fd = -1;
    SteadyClock::time_point deadline;
};

void answerAndClose(FollowShared& shared, int fd, std::string_view request) {
    const std::string response = answerFollowRequest(shared, request, nowMillis());
    // A fresh connection's send buffer takes the small answer whole; a client that does not read
    // cannot make a non-blocking send wait.
    std::size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t w = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w <= 0) break;
        sent += static_cast<std::size_t>(w);
    }
    // Closing with unread request bytes (a request over 2048 bytes) would reset the connection and could
    // destroy the answer before the client reads it; end our side first and discard what is waiting. Only
    // so much: a client that keeps sending must not keep the server from everyone else.
    ::shutdown(fd, SHUT_WR);
    char buffer[FOLLOW_READ_BYTES];
    std::size_t discarded = 0;
    for (ssize_t r; discarded < DRAIN_LIMIT_BYTES && (r = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        discarded += static_cast<std::size_t>(r);
    ::close(fd);
}

// The one read of a connection that poll() found ready: the whole request must be in it, as the
// plugin sends it in one piece; a slow client's later bytes are not waited for.
void readAndAnswer(FollowShared& shared, int fd) {
    char buffer[FOLLOW_READ_BYTES];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) n = 0;
    answerAndClose(shared, fd, std::string_view(buffer, static_cast<std::size_t>(n)));
}

int pollTimeoutMs(const std::deque<Waiting>& waiting, SteadyClock::time_point now) {
    int ms = POLL_MS;
    for (const Waiting& w : waiting) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.deadline - now).count();
        ms = std::min<int>(ms, static_cast<int>(std::max<long long>(0, left)));
    }
    return ms;
}

// Accepts what the listener holds; false when accepting failed for another reason than an empty queue.
bool acceptWaiting(FollowShared& shared, int listenFd, std::deque<Waiting>& waiting, SteadyClock::time_point now) {
    for (std::size_t i = 0; i < ACCEPTS_PER_TURN; ++i) {
        const int conn = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (waiting.size() >= OPEN_LIMIT) {
            answerAndClose(shared, waiting.front().fd, {});
            waiting.pop_front();
        }
        waiting.push_back({conn, now + READ_TIMEOUT});
    }
    return true;
}

void serve(std::shared_ptr<FollowShared> shared, int listenFd, std::uint64_t generation) {
    std::deque<Waiting> waiting; // in order of arrival, so reports are handled in that order
    std::vector<pollfd> fds;
    while (shared->running.load() && shared->generation.load() == generation) {
        ++shared->serverTurns;
        fds.assign(1, pollfd{listenFd, POLLIN, 0});
        for (const Waiting& w : waiting) fds.push_back(pollfd{w.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), pollTimeoutMs(waiting, SteadyClock::now())) < 0) {
            if (errno != EINTR) std::this_thread::sleep_for(ACCEPT_ERROR_SLEEP);
            continue;
        }
        const auto now = SteadyClock::now();
        std::deque<Waiting> still;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (fds[i + 1].revents != 0)
                readAndAnswer(*shared, waiting[i].fd);
            else if (now >= waiting[i].deadline)
                answerAndClose(*shared, waiting[i].fd, {}); // sent nothing in time: refused
            else
                still.push_back(waiting[i]);
        }
        waiting.swap(still);
        if ((fds[0].revents & POLLIN) != 0 && !acceptWaiting(*shared, listenFd, waiting, now)) {
            // Out of descriptors or another failure: the oldest waiting connection makes room, or, with
            // none, the server pauses rather than spin on a listener it cannot empty.
            if (!waiting.empty()) {
                answerAndClose(*shared, waiting.front().fd, {});
                waiting.pop_front();
            } else {
                std::this_thread::sleep_for(ACCEPT_ERROR_SLEEP);
            }
        }
        shared->waitingConnections = waiting.size();
    }
    for (const Waiting& w : waiting) ::close(w.fd);
    ::close(listenFd);
    std::lock_guard lock(shared->liveMutex);
    --shared->liveServers;
    shared->liveChanged.notify_all();
}

} // namespace

std::string answerFollowRequest(FollowShared& shared, std::string_view request, std::uint64_t nowMs) {
    const FollowRequest req = parseFollowRequest(request);
    if (!req.marked || !req.loopbackHost || req.fromBrowser || !sameFollowToken(req.token, shared.tokens.request))
        return followRefusal();
    if (req.report && isStorableReport(*req.report)) {
        std::lock_guard lock(shared.stateMutex);
        const std::uint64_t seq = shared.state ? shared.state->seq + 1 : 1;
        shared.state = FollowState{req.report->playing, *req.report->seconds, seq, nowMs, req.report->pluginV};
    }
    return followResponse(takeOldestCommand(shared), shared.tokens.answer);
}

FollowLink::FollowLink(std::optional<std::filesystem::path> tokenFile)
    : tokenFile_(std::move(tokenFile)), shared_(std::make_shared<FollowShared>()) {
    shared_->tokens = makeFollowTokens();
}

FollowLink::~FollowLink() {
    stop();
    // Not a join of any one thread: a retired server ends within one poll or error sleep.
    std::unique_lock lock(shared_->liveMutex);
    shared_->liveChanged.wait_for(lock, 2s, [&] { return shared_->liveServers == 0; });
}

std::optional<std::string> FollowLink::start(std::uint16_t port) {
    if (shared_->running.exchange(true)) return std::nullopt;
    // Written at every start, so a plugin finds the run's tokens even when the file was removed since.
    if (tokenFile_) {
        if (auto error = writeFollowTokenFile(*tokenFile_, shared_->tokens)) {
            shared_->running = false;
            return error;
        }
    }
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
