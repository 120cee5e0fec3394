// The follow server under load and abuse, on loopback, with real TCP clients speaking HTTP/1.1 the way the
// plugin does (one request per connection). A paced load of reports at a fixed rate, every answer checked
// byte for byte, every report counted once and every queued command delivered once in order; meanwhile
// slow clients (a byte a second), oversized headers and bodies, a body that never ends, a foreign Host
// header and half-open connections are answered or dropped within the server's limits, and the paced
// clients still get through. The process's memory must stay flat.
//
// Label "load". Short in CI (3 s at 1000 requests a second); the full run:
//   VELVANE_LOAD_SECONDS=60 build/bin/follow_load_tests

#include "host/follow_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The run's tokens, set once the server has made them.
FollowTokens tokens;
const std::string REFUSED = followRefusal();
std::string emptyAnswer() { return followResponse("{}", tokens.answer); }

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::max(1, std::atoi(v)) : fallback;
}

std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{5, 0}; // a client gives up after 5 s: the server must have answered long before
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

std::string roundTrip(std::uint16_t port, const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) return "<no connection>";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = readAll(fd);
    ::close(fd);
    return answer;
}

std::string report(double seconds) {
    char query[96];
    std::snprintf(query, sizeof query, "/transport?playing=1&seconds=%.3f&v=3", seconds);
    return std::string("GET ") + query +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Velvane: 1\r\nX-Velvane-Token: " + tokens.request +
           "\r\nConnection: close\r\n\r\n";
}

long residentKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the allocator's quarantine grows by design: memory is not measured
#else
constexpr bool kSanitized = false;
#endif

// The abusers, each in a loop until `stop`: what a hostile or broken client on this machine can do.
struct Abuse {
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    std::vector<std::thread> threads;
    std::mutex wrongMutex;
    std::vector<std::string> wrong;

    void expectAnswer(const std::string& what, const std::string& got, bool mayBeDropped = false) {
        if (got == REFUSED || (mayBeDropped && got.empty())) {
            ++answered;
            return;
        }
        std::lock_guard lock(wrongMutex);
        wrong.push_back(what + ": " + got.substr(0, 80));
    }

    void start(std::uint16_t port) {
        // A byte a second: cut off after the one read, refused with nothing taken from the queue.
        threads.emplace_back([this, port] {
            while (!stop) {
                const int fd = connectTo(port);
                if (fd < 0) continue;
                const std::string req = report(1.0);
                std::string got;
                for (std::size_t i = 0; i < 3 && !stop; ++i) {
                    (void)::send(fd, req.data() + i, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(1s);
                }
                got = readAll(fd);
                ::close(fd);
                expectAnswer("slow client", got, true);
            }
        });
        // Half-open: connects and never sends nor closes its side until answered.
        threads.emplace_back([this, port] {
            while (!stop) {
                const int fd = connectTo(port);
                if (fd < 0) continue;
                expectAnswer("half-open", readAll(fd));
                ::close(fd);
                std::this_thread::sleep_for(200ms);
            }
        });
        // Oversized: 64 KiB of headers before the marker, then a 1 MiB body, then a foreign Host.
        threads.emplace_back([this, port] {
            const std::string bigHeaders =
                "GET /transport?playing=1&seconds=7 HTTP/1.1\r\nX-Pad: " + std::string(64 * 1024, 'a') +
                "\r\nX-Velvane: 1\r\n\r\n";
            const std::string bigBody = "POST /transport?playing=1&seconds=7 HTTP/1.1\r\nContent-Length: 1048576\r\n"
                                        "X-Pad: 1\r\n\r\n" +
                                        std::string(1 << 20, 'b');
            const std::string foreign = "GET /transport?playing=1&seconds=7&v=3 HTTP/1.1\r\nHost: evil.example\r\n"
                                        "X-Velvane: 1\r\n\r\n";
            while (!stop) {
                expectAnswer("oversized headers", roundTrip(port, bigHeaders), true);
                expectAnswer("oversized body", roundTrip(port, bigBody), true);
                expectAnswer("foreign host", roundTrip(port, foreign));
                std::this_thread::sleep_for(100ms);
            }
        });
        // A body that never ends: the server must not keep draining it.
        threads.emplace_back([this, port] {
            const std::string chunk(64 * 1024, 'c');
            while (!stop) {
                const int fd = connectTo(port);
                if (fd < 0) continue;
                const std::string head = "POST /x HTTP/1.1\r\nX-Pad: 1\r\n\r\n";
                (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
                const auto until = Clock::now() + 3s;
                while (!stop && Clock::now() < until && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
                }
                ::shutdown(fd, SHUT_WR);
                const std::string got = readAll(fd);
                ::close(fd);
                expectAnswer("endless body", got.substr(0, REFUSED.size()), true);
            }
        });
    }
    void finish() {
        stop = true;
        for (auto& t : threads) t.join();
    }
};

struct LoadResult {
    long sent = 0;
    long correct = 0;
    long commandsSeen = 0;
    bool commandsEachOnce = true;
    std::vector<double> latencyMs;
};

// `rps` reports a second for `seconds`, each on its own connection from a pool of client threads, each
// started on its schedule. The commands queued before must each come back exactly once, in order.
LoadResult paced(std::uint16_t port, int rps, int seconds) {
    const long total = static_cast<long>(rps) * seconds;
    const auto t0 = Clock::now() + 50ms;
    std::atomic<long> next{0};
    std::mutex m;
    LoadResult result;
    std::vector<int> commandOrder;
    std::vector<std::thread> pool;
    for (int w = 0; w < 48; ++w) {
        pool.emplace_back([&] {
            std::vector<double> latencies;
            long correct = 0;
            for (long i; (i = next++) < total;) {
                const auto due = t0 + std::chrono::microseconds(i * 1'000'000 / rps);
                std::this_thread::sleep_until(due);
                const std::string answer = roundTrip(port, report(static_cast<double>(i) / rps));
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
                if (answer == emptyAnswer()) {
                    ++correct;
                    continue;
                }
                const std::string prefix = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
                const std::size_t body = answer.find("\r\n\r\n");
                if (!answer.starts_with(prefix) || body == std::string::npos) continue;
                const std::string text = answer.substr(body + 4);
                if (answer != followResponse(text, tokens.answer) ||
                    !text.starts_with(R"({"command":"apply","kind":"meter","bar":)"))
                    continue;
                ++correct;
                std::lock_guard lock(m);
                commandOrder.push_back(std::atoi(text.c_str() + 40));
            }
            std::lock_guard lock(m);
            result.correct += correct;
            result.latencyMs.insert(result.latencyMs.end(), latencies.begin(), latencies.end());
        });
    }
    for (auto& t : pool) t.join();
    result.sent = total;
    result.commandsSeen = static_cast<long>(commandOrder.size());
    std::sort(commandOrder.begin(), commandOrder.end());
    for (int i = 0; i < static_cast<int>(commandOrder.size()); ++i)
        if (commandOrder[static_cast<std::size_t>(i)] != i + 1) result.commandsEachOnce = false;
    return result;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

TEST(FollowLoad, PacedReportsWithAbuseAllAnsweredCorrectlyAndMemoryFlat) {
    const int seconds = envInt("VELVANE_LOAD_SECONDS", 3);
    const int rps = envInt("VELVANE_LOAD_RPS", 1000);
    FollowLink link;
    tokens = link.tokens();
    const std::uint16_t port = freePort();
    ASSERT_EQ(link.start(port), std::nullopt);
    const int commands = 60;
    for (int i = 1; i <= commands; ++i)
        ASSERT_EQ(link.command(R"({"command":"apply","kind":"meter","bar":)" + std::to_string(i) +
                               R"(,"numerator":3,"denominator":4})"),
                  std::nullopt);

    Abuse abuse;
    // VELVANE_LOAD_ABUSE=0: the paced load alone, for the baseline latency.
    const char* abuseSwitch = std::getenv("VELVANE_LOAD_ABUSE");
    const bool withAbuse = abuseSwitch == nullptr || std::string(abuseSwitch) != "0";
    if (withAbuse) abuse.start(port);
    std::atomic<bool> sampling{true};
    long firstKb = 0;
    long peakKb = 0;
    std::thread memory([&] {
        std::this_thread::sleep_for(1s); // after the threads and buffers of the first second
        firstKb = residentKb();
        while (sampling) {
            peakKb = std::max(peakKb, residentKb());
            std::this_thread::sleep_for(200ms);
        }
    });
    const LoadResult load = paced(port, rps, seconds);
    sampling = false;
    memory.join();
    abuse.finish();

    const auto state = link.poll();
    ASSERT_TRUE(state);
    const double p50 = percentile(load.latencyMs, 0.5);
    const double p99 = percentile(load.latencyMs, 0.99);
    const double worst = percentile(load.latencyMs, 1.0);
    std::cout << load.sent << " reports in " << seconds << " s at " << rps << "/s: " << load.correct
              << " answered correctly; latency p50 " << p50 << " ms, p99 " << p99 << " ms, worst " << worst << " ms; "
              << abuse.answered << " abusive connections answered or dropped; memory " << firstKb
              << " kB after 1 s, peak " << peakKb << " kB\n";
    EXPECT_EQ(load.correct, load.sent);
    EXPECT_EQ(load.commandsSeen, commands);
    EXPECT_TRUE(load.commandsEachOnce);
    // Every paced report was valid and marked: the report counter saw each once (the abusers store none).
    EXPECT_EQ(state->seq, static_cast<std::uint64_t>(load.sent));
    EXPECT_EQ(abuse.wrong, std::vector<std::string>{});
    if (withAbuse) {
        EXPECT_GT(abuse.answered, 0);
    }
    // Every connection served at once, each read cut off at 300 ms: a paced client never waits behind an
    // abusive connection. A client that keeps sending after its request used to hold the server for as
    // long as it sent (over 1.2 s here).
    EXPECT_LT(worst, kSanitized ? 2000.0 : 1000.0);
    if (!kSanitized) {
        EXPECT_LT(peakKb - firstKb, 8 * 1024) << "memory grew under load";
    }
}

} // namespace
} // namespace velvane
