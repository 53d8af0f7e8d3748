// Helpers for tests on real TCP sockets over loopback: one Qt application for the test program,
// running its event loop until something has happened, and a port nothing listens on.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <cstdint>
#include <functional>

namespace kestrane {

inline constexpr int kWaitLimitMs = 10000;  // only a guard against a hang; nothing here is timed

inline QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_net_real";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Runs the event loop until `done` holds (or the guard runs out); returns `done`'s last answer.
inline bool waitFor(const std::function<bool()>& done) {
  app();
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kWaitLimitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Lets the event loop run for a moment, so that anything in flight would arrive.
inline void drain() {
  for (int k = 0; k < 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// A port nothing listens on at the moment.
inline uint16_t freePort() {
  app();
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

}  // namespace kestrane
