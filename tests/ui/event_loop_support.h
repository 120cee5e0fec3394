#pragma once
// Helpers for tests that talk over loopback or wait on the event loop: a free port, and waiting (while the
// event loop runs) until something holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

namespace velvane::test {

inline std::uint16_t freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// True once `done` holds; false when `ms` passed first.
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace velvane::test
