// The network duel on real TCP sockets over loopback: whole game cores with the Qt sockets, and
// raw peers that write exactly the bytes a test wants.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/duel_course.h"
#include "net/net_play.h"
#include "net/platform/qt_network.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

constexpr int kWaitLimitMs = 10000;  // only a guard against a hang; nothing here is timed

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_net_real";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Runs the event loop until `done` holds (or the guard runs out); returns `done`'s last answer.
bool waitFor(const std::function<bool()>& done) {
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
void drain() {
  for (int k = 0; k < 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// A port nothing listens on at the moment.
uint16_t freePort() {
  app();
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

// A started game with its real sockets.
struct Machine {
  explicit Machine(uint16_t port) : net(game.world, *game.form, nullptr, port) { app(); }
  World& w() { return game.world; }
  StateBlock& remoteState() { return game.world.remotePlayer()->remoteState; }
  std::string status() { return game.host.caption(Component::NetStatus); }
  TestGame game;
  QtNetwork net;
};

// A peer that is not a game, on a plain socket.
struct RawPeer {
  explicit RawPeer(uint16_t port) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  }
  void write(const uint8_t* data, size_t size) {
    socket.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    socket.flush();
  }
  void write(const std::vector<uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
  void write(const StateBlock& b) { write(b.data(), b.size()); }
  // Reads until `n` bytes have come (or the guard runs out).
  std::vector<uint8_t> read(size_t n) {
    waitFor([&] { return static_cast<size_t>(socket.bytesAvailable()) >= n; });
    const QByteArray bytes = socket.read(static_cast<qint64>(n));
    return {bytes.begin(), bytes.end()};
  }
  QTcpSocket socket;
};

StateBlock peerBlock(float x, int32_t health = 77) {
  StatePacket p;
  p.senderHealth = health;
  p.pose = {x, 0, 3, 0, 0.5f, 0};
  p.leftSegmentCount = 2;
  p.leftSegments[1] = {x, 1, 3};
  p.leftSegments[2] = {x, 1.2f, 3.2f};
  return encodeState(p);
}

std::vector<StateBlock> blocksIn(const std::vector<uint8_t>& bytes) {
  std::vector<StateBlock> blocks;
  for (size_t at = 0; at + kStateBlockSize <= bytes.size(); at += kStateBlockSize) {
    StateBlock b;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kStateBlockSize, b.begin());
    blocks.push_back(b);
  }
  return blocks;
}

bool finiteState(World& w) {
  const tnetplayer& r = *w.remotePlayer();
  for (float v : {w.player.x, w.player.y, w.player.z, w.playerHealth, r.knockDir, r.x, r.z})
    if (!std::isfinite(v)) return false;
  return std::isfinite(w.leftVectorLength) && std::isfinite(w.rightVectorLength) &&
         std::isfinite(r.knockBack);
}

TEST(RealSockets, BlocksArriveWholeAndAreAnsweredBlockForBlock) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  EXPECT_TRUE(a.net.serverConnections() == 0 &&
              a.status().find(std::to_string(port)) != std::string::npos);
  RawPeer peer(port);
  std::vector<uint8_t> five;
  for (int k = 1; k <= 5; ++k) {
    const StateBlock b = peerBlock(static_cast<float>(k));
    five.insert(five.end(), b.begin(), b.end());
  }
  peer.write(five);
  const std::vector<StateBlock> answers = blocksIn(peer.read(5 * kStateBlockSize));
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(a.remoteState(), peerBlock(5));
  for (const StateBlock& answer : answers) {
    const StatePacket p = decodeState(answer);
    EXPECT_EQ(p.senderHealth, 100);
    EXPECT_EQ(answer, encodeState(a.w().statePacket));
  }
  drain();
  EXPECT_EQ(peer.socket.bytesAvailable(), 0);  // one answer per block, no more
}

TEST(RealSockets, ABlockWrittenInThreePiecesIsTakenOnceWhole) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  RawPeer peer(port);
  const StateBlock block = peerBlock(4);
  const StateBlock before = a.remoteState();
  const size_t cuts[] = {0, 600, 1200, kStateBlockSize};
  for (int k = 0; k < 3; ++k) {
    peer.write(block.data() + cuts[k], cuts[k + 1] - cuts[k]);
    ASSERT_TRUE(waitFor([&] { return a.net.bytesReceived() == cuts[k + 1]; }));
    if (k < 2) {
      drain();
      EXPECT_EQ(a.remoteState(), before);
      EXPECT_EQ(peer.socket.bytesAvailable(), 0);
    }
  }
  EXPECT_EQ(blocksIn(peer.read(kStateBlockSize)).size(), 1u);
  EXPECT_EQ(a.remoteState(), block);
  drain();
  EXPECT_EQ(peer.socket.bytesAvailable(), 0);
}

TEST(RealSockets, APingFollowedByBlocksKeepsTheStreamAligned) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  RawPeer peer(port);
  peer.write(std::vector<uint8_t>{'p', 'i', 'n', 'g'});
  EXPECT_EQ(blocksIn(peer.read(kStateBlockSize)).size(), 1u);
  EXPECT_EQ(decodeState(a.remoteState()).leftSegmentCount, 1735289200);
  std::vector<uint8_t> stream{'p', 'i', 'n', 'g'};
  for (float x : {1.f, 2.f}) {
    const StateBlock b = peerBlock(x);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  peer.write(stream);
  EXPECT_EQ(blocksIn(peer.read(3 * kStateBlockSize)).size(), 3u);
  EXPECT_EQ(a.remoteState(), peerBlock(2));
}

TEST(RealSockets, APingFromTheButtonReachesTheServerOnceConnected) {
  const uint16_t port = freePort();
  Machine a(port), b(port);
  a.game.form->Button9Click();
  b.game.host.setCaption(Component::Edit3, "127.0.0.1");
  b.game.form->Button7Click();  // starts the connection; this ping is dropped
  ASSERT_TRUE(waitFor([&] { return b.net.clientConnected() && a.net.serverConnections() == 1; }));
  drain();
  EXPECT_EQ(a.net.bytesReceived(), 0u);
  b.game.form->Button7Click();
  ASSERT_TRUE(waitFor([&] { return b.net.bytesReceived() == kStateBlockSize; }));
  EXPECT_EQ(a.net.bytesReceived(), 4u);
  EXPECT_EQ(decodeState(a.remoteState()).leftSegmentCount, 1735289200);
  EXPECT_EQ(decodeState(b.remoteState()).senderHealth, 100);
}

TEST(RealSockets, GarbageANonFiniteBlockAndAPeerLeavingMidBlockLeaveTheGameRunning) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  a.game.form->Panel1Click();
  uint32_t clock = 0;
  auto ticks = [&](int n) {
    for (int k = 0; k < n; ++k) {
      a.game.tick(clock += 30);
      drain();
    }
  };
  const StateBlock good = peerBlock(-7);
  {
    RawPeer peer(port);
    peer.write(good);
    peer.read(kStateBlockSize);
    StatePacket bad = decodeState(good);
    bad.pose.worldX = std::numeric_limits<float>::quiet_NaN();
    bad.leftSegments[1].y = std::numeric_limits<float>::infinity();
    peer.write(encodeState(bad));
    peer.read(kStateBlockSize);
    EXPECT_EQ(a.remoteState(), good);
    ticks(10);
    Random noise;
    std::vector<uint8_t> garbage(3 * kStateBlockSize + 333);
    for (auto& byte : garbage) byte = static_cast<uint8_t>(noise.randomInt(256));
    for (size_t k = 0; k < garbage.size(); k += 16) garbage[k + 3] = 0x7f, garbage[k + 2] = 0xc0;
    peer.write(garbage);
    peer.read(3 * kStateBlockSize);
    ticks(10);
    peer.write(good.data(), 700);  // half a block, then the peer goes
    ASSERT_TRUE(waitFor([&] {
      return a.net.bytesReceived() == 4 * kStateBlockSize + 333 + 700 + kStateBlockSize;
    }));
    peer.socket.close();
  }
  ASSERT_TRUE(waitFor([&] { return a.net.serverConnections() == 0; }));
  EXPECT_NE(a.status().find("отключился"), std::string::npos) << a.status();
  ticks(10);
  EXPECT_TRUE(finiteState(a.w()));
  EXPECT_TRUE(a.game.host.timerEnabled(TimerId::Timer1) || !a.game.host.boxes.empty());
  // The next peer starts at a block boundary.
  RawPeer next(port);
  next.write(peerBlock(6));
  next.read(kStateBlockSize);
  EXPECT_EQ(a.remoteState(), peerBlock(6));
}

TEST(RealSockets, ARefusedConnectionMakesTheClientInactiveAndPressingAgainRetries) {
  const uint16_t port = freePort();
  Machine b(port);
  b.game.host.setCaption(Component::Edit3, "127.0.0.1");
  b.game.form->Button8Click();
  b.game.form->Panel1Click();
  EXPECT_TRUE(b.w().clientSocket->active());
  ASSERT_TRUE(waitFor([&] { return !b.w().clientSocket->active(); }));
  EXPECT_NE(b.status().find("отклонено"), std::string::npos) << b.status();
  for (uint32_t t = 30; t <= 300; t += 30) b.game.tick(t);  // the match goes on; sends drop
  EXPECT_EQ(b.net.bytesSent(), 0u);

  Machine a(port);
  a.game.form->Button9Click();
  b.game.form->Button8Click();
  ASSERT_TRUE(waitFor([&] { return b.net.clientConnected(); }));
  EXPECT_NE(b.status().find("соединено"), std::string::npos) << b.status();
  b.game.tick(330);
  ASSERT_TRUE(waitFor([&] { return b.net.bytesReceived() == kStateBlockSize; }));
  EXPECT_EQ(decodeState(b.remoteState()).senderHealth, 100);
}

TEST(RealSockets, ALostConnectionMakesTheClientInactive) {
  const uint16_t port = freePort();
  Machine b(port);
  {
    Machine a(port);
    a.game.form->Button9Click();
    b.game.host.setCaption(Component::Edit3, "127.0.0.1");
    b.game.form->Button8Click();
    ASSERT_TRUE(waitFor([&] { return b.net.clientConnected(); }));
  }
  ASSERT_TRUE(waitFor([&] { return !b.w().clientSocket->active(); }));
  EXPECT_FALSE(b.status().empty());
  b.game.form->Panel1Click();
  for (uint32_t t = 30; t <= 300; t += 30) b.game.tick(t);
  EXPECT_TRUE(finiteState(b.w()));
}

TEST(RealSockets, APortInUseLeavesTheServerInactiveAndSaysSo) {
  const uint16_t port = freePort();
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::Any, port));
  Machine a(port);
  a.game.form->Button9Click();
  EXPECT_FALSE(a.w().serverSocket->active());
  EXPECT_EQ(a.w().gameMode, kModeServer);
  EXPECT_EQ(a.status(), "порт " + std::to_string(port) + " занят");
  squatter.close();
  a.game.form->Button9Click();
  EXPECT_TRUE(a.w().serverSocket->active());
}

TEST(RealSockets, TwoGameCoresPlayTheCourseOfAMatchOverLoopback) {
  const uint16_t port = freePort();
  Machine a(port), b(port);
  DuelLink link;
  link.connected = [&] { return b.net.clientConnected() && a.net.serverConnections() == 1; };
  // Whatever one side wrote has been read by the other, both ways.
  link.settle = [&] {
    drain();
    EXPECT_TRUE(waitFor([&] {
      return a.net.bytesReceived() == b.net.bytesSent() &&
             b.net.bytesReceived() == a.net.bytesSent();
    }));
  };
  playDuelCourse(a.game, b.game, "127.0.0.1", link);
}

}  // namespace
}  // namespace kestrane
