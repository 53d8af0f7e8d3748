// The network duel on real TCP sockets over loopback: whole game cores with the Qt sockets, and
// raw peers that write exactly the bytes a test wants.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "net/loopback.h"
#include "net/net_play.h"
#include "net/platform/qt_network.h"
#include "net/state_packet.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// A started game with its real sockets.
struct Machine {
  explicit Machine(uint16_t port) : net(game.world, *game.form, nullptr, port) { app(); }
  World& w() { return game.world; }
  StateBlock& remoteState() { return game.world.remotePlayer()->remoteState; }
  std::string status() { return game.host.caption(Component::NetStatus); }
  TestGame game;
  QtNetwork net;
};

// A peer that is not a game, on a plain socket; from 127.0.0.1 unless told otherwise. It waits
// until it is connected, unless told not to (a server may close the connection at once).
struct RawPeer {
  explicit RawPeer(uint16_t port, const char* from = nullptr, bool waitConnected = true) {
    if (from) {
      EXPECT_TRUE(socket.bind(QHostAddress(QString(from)), 0)) << from;
    }
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitConnected) return;
    EXPECT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  }
  void write(const uint8_t* data, size_t size) {
    socket.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    // Still connecting: the bytes go out once the connection is through.
    if (socket.state() == QAbstractSocket::ConnectedState) socket.flush();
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

std::vector<uint8_t> bytesOf(const StateBlock& b) {
  return {b.begin(), b.end()};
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

// The answer to a block is on its way as soon as the block has been read: it does not wait for
// the event loop to come round again, which may first run a whole tick. The peer is a plain
// socket read while the game's loop stands still.
TEST(RealSockets, AnAnswerLeavesBeforeTheEventLoopRunsAgain) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  const int peer = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(peer, 0);
  timeval guard{kWaitLimitMs / 1000, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(peer, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
  ASSERT_TRUE(waitFor([&] { return a.net.serverConnections() == 1; }));
  const StateBlock block = peerBlock(1);
  ASSERT_EQ(send(peer, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
  // One pass of the loop at a time, until the pass that read the block.
  QElapsedTimer clock;
  clock.start();
  while (a.net.bytesReceived() < kStateBlockSize && clock.elapsed() < kWaitLimitMs)
    QCoreApplication::processEvents();
  ASSERT_EQ(a.net.bytesReceived(), kStateBlockSize);
  StateBlock answer{};
  size_t got = 0;
  while (got < answer.size()) {
    const ssize_t n = recv(peer, answer.data() + got, answer.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(peer);
  ASSERT_EQ(got, answer.size()) << "the answer waited for the event loop";
  EXPECT_EQ(answer, encodeState(a.w().statePacket));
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
    ASSERT_TRUE(
        waitFor([&] { return a.net.bytesReceived() == 2 * kStateBlockSize + garbage.size(); }));
    drain();
    EXPECT_EQ(peer.socket.bytesAvailable(), 0);  // nothing a sender writes: dropped, unanswered
    EXPECT_EQ(a.remoteState(), good);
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

// The peer's left tip, count 15 and boosted, right on the local player: a strike.
StateBlock strikeBlock(World& w) {
  StatePacket p = decodeState(peerBlock(0));
  p.pose = {-w.player.x, 0, -w.player.z + 2, 0, 0, 0};
  p.leftSegmentCount = 15;
  for (int32_t i = 1; i < 15; ++i) p.leftSegments[i] = {40, 1, 40 + 0.5f * i};
  p.leftSegments[15] = {-w.player.x, -w.player.y, -w.player.z};
  p.leftBoost = 1;
  return encodeState(p);
}

// A peer whose socket layer drops what a send cannot take at once puts only the start of a block
// on the wire, then goes on writing whole blocks.
TEST(RealSockets, AfterAPeerTearsABlockItsBlocksApplyAgainAndStrike) {
  struct Case {
    size_t torn;  // bytes of the block that went out
    bool joined;  // the next block went out in the same write
  } cases[] = {{1, false},
               {700, false},
               {36 + 24 * 10, false},  // right after a segment entry
               {1475, false},          // in the last reserved byte
               {700, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("torn after " + std::to_string(c.torn) + (c.joined ? ", joined" : ""));
    const uint16_t port = freePort();
    Machine a(port);
    a.game.form->Button9Click();
    a.game.form->Panel1Click();
    RawPeer peer(port);
    uint64_t written = 0;
    auto send = [&](const std::vector<uint8_t>& bytes) {
      peer.write(bytes);
      written += bytes.size();
      ASSERT_TRUE(waitFor([&] { return a.net.bytesReceived() == written; }));
      drain();
    };
    auto whole = [](float x) { return bytesOf(peerBlock(x)); };
    send(whole(1));
    ASSERT_EQ(a.remoteState(), peerBlock(1));
    std::vector<uint8_t> torn = whole(2);
    torn.resize(c.torn);
    if (c.joined) {
      const auto next = whole(3);
      torn.insert(torn.end(), next.begin(), next.end());
    }
    send(torn);
    // Never a block the peer did not write.
    EXPECT_TRUE(a.remoteState() == peerBlock(1) || a.remoteState() == peerBlock(3));
    std::string applied;
    for (int x = c.joined ? 4 : 3; x <= 8; ++x) {
      send(whole(static_cast<float>(x)));
      applied += a.remoteState() == peerBlock(static_cast<float>(x)) ? 'y' : 'n';
    }
    // At most one read went wrong; from then on every block is taken.
    EXPECT_TRUE(applied.find('n') == std::string::npos || applied.rfind('n') == 0) << applied;
    const float health = a.w().playerHealth;
    const StateBlock strike = strikeBlock(a.w());
    send(bytesOf(strike));
    ASSERT_EQ(a.remoteState(), strike);
    a.game.tick(30);
    EXPECT_FLOAT_EQ(a.w().playerHealth, health - 10);
  }
}

TEST(RealSockets, ASecondClientFromAnotherAddressIsTurnedAwayWhileTheFirstFights) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  a.game.form->Panel1Click();
  RawPeer first(port);
  first.write(peerBlock(1));
  first.read(kStateBlockSize);
  ASSERT_EQ(a.remoteState(), peerBlock(1));

  // It writes at once: the block goes out as soon as the connection is through, before the
  // client hears that it is not wanted.
  RawPeer second(port, "127.0.0.2", false);
  second.write(peerBlock(9));
  ASSERT_TRUE(waitFor([&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }));
  drain();
  EXPECT_EQ(a.status(), "игрок 127.0.0.2 отклонён: идёт бой с 127.0.0.1");
  EXPECT_EQ(a.net.serverConnections(), 1);
  EXPECT_EQ(a.remoteState(), peerBlock(1));
  a.game.tick(30);
  EXPECT_FLOAT_EQ(a.w().remotePlayer()->x, 1);
  EXPECT_EQ(first.socket.state(), QAbstractSocket::ConnectedState);

  first.write(peerBlock(2));
  EXPECT_EQ(blocksIn(first.read(kStateBlockSize)).size(), 1u);
  EXPECT_EQ(a.remoteState(), peerBlock(2));
  a.game.tick(60);
  EXPECT_FLOAT_EQ(a.w().remotePlayer()->x, 2);
}

TEST(RealSockets, APlayerConnectingAgainTakesThePlaceOfItsOldConnection) {
  const uint16_t port = freePort();
  Machine a(port);
  uint32_t clock = 1000;
  a.net.setClock([&] { return clock; });
  a.game.form->Button9Click();
  RawPeer first(port);
  first.write(peerBlock(1));
  first.read(kStateBlockSize);
  first.write(bytesOf(peerBlock(2)).data(), 700);  // the link breaks in the middle of a block
  ASSERT_TRUE(waitFor([&] { return a.net.bytesReceived() == kStateBlockSize + 700; }));
  clock += QtNetwork::kReplaceAfterSilenceMs;  // and nothing more comes
  RawPeer again(port);
  ASSERT_TRUE(waitFor([&] { return first.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(a.status(), "подключился игрок 127.0.0.1");
  EXPECT_EQ(a.net.serverConnections(), 1);
  again.write(peerBlock(3));
  EXPECT_EQ(blocksIn(again.read(kStateBlockSize)).size(), 1u);
  EXPECT_EQ(a.remoteState(), peerBlock(3));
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

// A duel on loopback between two whole game cores, both in their match: A the server, B the
// client. Each tick is followed by the network carrying what it wrote, and the answers to it.
class RealDuel : public ::testing::Test {
 protected:
  RealDuel() : port_(freePort()), a(port_), b(port_) {}

  void SetUp() override {
    a.game.form->Button9Click();
    b.game.host.setCaption(Component::Edit3, "127.0.0.1");
    b.game.form->Button8Click();
    ASSERT_TRUE(waitFor([&] { return b.net.clientConnected() && a.net.serverConnections() == 1; }));
    a.game.form->Panel1Click();
    b.game.form->Panel1Click();
    // Start-up read the pointer far from the centre; still mice from here on, so no swipe cuts.
    a.w().mouseDx = b.w().mouseDx = 0;
    for (int k = 0; k < 5; ++k) {
      tickClient();
      tickServer();
    }
  }

  void settle() {
    drain();
    EXPECT_TRUE(waitFor([&] {
      return a.net.bytesReceived() == b.net.bytesSent() &&
             b.net.bytesReceived() == a.net.bytesSent();
    }));
  }
  void tick(Machine& m) {
    clock_ += 15;
    m.game.device->clearRecords();
    m.game.tick(clock_);
    settle();
  }
  void tickClient() { tick(b); }
  void tickServer() { tick(a); }
  void tickBoth(int rounds) {
    for (int k = 0; k < rounds; ++k) {
      tickClient();
      tickServer();
    }
  }

  // `attacker` holds Ctrl, then its right button, until `victim` sees the tip of that vector at
  // striking length; the victim's player then stands in the tip with `health` left.
  void standInTip(Machine& attacker, Machine& victim, float health) {
    attacker.game.host.press(Key::LeftCtrl);
    tick(attacker);
    attacker.game.host.press(Key::RightButton);
    StatePacket seen;
    for (int k = 0; k < 40; ++k) {
      tick(attacker);
      tick(victim);
      seen = decodeState(victim.remoteState());
      if (seen.rightBoost != 0 && seen.rightSegmentCount > 10 && seen.rightSegmentCount < 20) {
        const SegmentEntry tip = seen.rightSegments[seen.rightSegmentCount];
        victim.w().player.x = -tip.x;
        victim.w().player.y = -tip.y;
        victim.w().player.z = -tip.z;
        victim.w().playerHealth = health;
        return;
      }
    }
    ADD_FAILURE() << "the tip never came within reach: " << seen.rightSegmentCount;
  }

  static std::string counter(Machine& m, Component c) { return m.game.host.caption(c); }
  static const std::vector<ScriptedHost::Box>& boxes(Machine& m) { return m.game.host.boxes; }

  uint16_t port_;
  Machine a, b;
  uint32_t clock_ = 1000;
};

TEST_F(RealDuel, BothCountersShowTheHealthsThePlayersHave) {
  a.w().playerHealth = 81.4f;
  b.w().playerHealth = 63.6f;
  tickClient();  // the client's block, and the server's answer
  tickServer();
  EXPECT_EQ(counter(a, Component::edit1), "81");
  EXPECT_EQ(counter(a, Component::edit2), "64");
  tickClient();
  EXPECT_EQ(counter(b, Component::edit1), "64");
  EXPECT_EQ(counter(b, Component::edit2), "81");
  EXPECT_TRUE(boxes(a).empty());
  EXPECT_TRUE(boxes(b).empty());
}

TEST_F(RealDuel, AClientStruckDownGivesTheServerItsWinBoxOnTheNextTick) {
  standInTip(a, b, 10);
  tickClient();  // struck to 0 in the frame; the block it sends after the frame says so
  EXPECT_EQ(b.w().playerHealth, 0);
  EXPECT_EQ(senderHealthOf(a.remoteState()), 0);
  EXPECT_TRUE(boxes(a).empty());
  tickServer();
  ASSERT_EQ(boxes(a).size(), 1u);
  EXPECT_EQ(boxes(a)[0].text, "Вы победили");
  EXPECT_EQ(boxes(a)[0].caption, ":)");
  EXPECT_EQ(counter(a, Component::edit2), "0");
  EXPECT_FALSE(a.w().matchRunning);
  EXPECT_TRUE(a.game.host.visible(Component::Panel3));
  EXPECT_EQ(a.w().rivalHealth, 100);
  EXPECT_EQ(a.w().playerHealth, 100);
  // The client's next tick ends its match the other way.
  tickClient();
  ASSERT_EQ(boxes(b).size(), 1u);
  EXPECT_EQ(boxes(b)[0].text, "Вы сдохли");

  // The next match: no box at its start, nor while both stand.
  a.game.host.releaseAll();
  a.game.form->Panel1Click();
  b.game.form->Panel1Click();
  tickBoth(10);
  EXPECT_EQ(boxes(a).size(), 1u);
  EXPECT_EQ(boxes(b).size(), 1u);
  EXPECT_EQ(counter(a, Component::edit2), "100");
  EXPECT_EQ(counter(b, Component::edit2), "100");
}

TEST_F(RealDuel, AServerStruckDownAnswersFromItsOpenBoxAndTheClientWinsOnce) {
  standInTip(b, a, 10);
  tickServer();  // struck to 0; a server sends only in answer to a block
  EXPECT_EQ(a.w().playerHealth, 0);
  EXPECT_TRUE(boxes(b).empty());
  // The server's next tick opens its box. While it is open the server still answers.
  bool boxWasOpen = false;
  a.game.host.onMessageBox = [&] {
    boxWasOpen = true;
    tickClient();  // answered: the server reports 0
    EXPECT_EQ(senderHealthOf(b.remoteState()), 0);
    EXPECT_TRUE(boxes(b).empty());
    tickClient();
    ASSERT_EQ(boxes(b).size(), 1u);
    EXPECT_EQ(boxes(b)[0].text, "Вы победили");
    EXPECT_EQ(boxes(b)[0].caption, ":)");
    EXPECT_FALSE(b.w().matchRunning);
    // The client starts its next match while the server's box is still open: the server goes on
    // reporting 0, which wins nothing in a match it has not been seen alive in.
    b.game.host.releaseAll();
    b.game.form->Panel1Click();
    for (int k = 0; k < 5; ++k) tickClient();
    EXPECT_EQ(senderHealthOf(b.remoteState()), 0);
    EXPECT_EQ(counter(b, Component::edit2), "0");
    EXPECT_EQ(boxes(b).size(), 1u);
    EXPECT_TRUE(b.w().matchRunning);
  };
  tickServer();
  a.game.host.onMessageBox = nullptr;
  EXPECT_TRUE(boxWasOpen);
  ASSERT_EQ(boxes(a).size(), 1u);
  EXPECT_EQ(boxes(a)[0].text, "Вы сдохли");

  // The server's box is closed and its next match begins: it reports itself whole again, and
  // neither side sees another box.
  a.game.form->Panel1Click();
  tickBoth(10);
  EXPECT_EQ(counter(b, Component::edit2), "100");
  EXPECT_EQ(boxes(a).size(), 1u);
  EXPECT_EQ(boxes(b).size(), 1u);
  EXPECT_TRUE(a.w().matchRunning);
  EXPECT_TRUE(b.w().matchRunning);
}

}  // namespace
}  // namespace kestrane
