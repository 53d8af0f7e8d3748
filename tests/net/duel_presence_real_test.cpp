// One opponent for real, an opponent who leaves, the counter before the first block, the hidden
// gunman and "отмена", on real TCP sockets over loopback between whole game cores. The server's
// clock for its opponent's silence is the test's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/loopback.h"
#include "net/net_play.h"
#include "net/platform/qt_network.h"
#include "net/state_packet.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

const std::string kDash = kNoReport;

struct Machine {
  explicit Machine(uint16_t port) : net(game.world, *game.form, nullptr, port) {
    app();
    net.setClock([this] { return clock; });
  }
  World& w() { return game.world; }
  std::string status() { return game.host.caption(Component::NetStatus); }
  std::string counter(Component c) { return game.host.caption(c); }
  const std::vector<ScriptedHost::Box>& boxes() { return game.host.boxes; }
  void tick() {
    game.tick(clock += 30);
    drain();
  }
  TestGame game;
  QtNetwork net;
  uint32_t clock = 1000;
};

// A peer that is not a game, on a plain socket from 127.0.0.1.
struct RawPeer {
  // It waits until it is connected, unless told not to (a server may close it at once).
  explicit RawPeer(uint16_t port, bool waitConnected = true) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (waitConnected) {
      EXPECT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
  }
  void write(const StateBlock& b) {
    socket.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
    // Still connecting: the bytes go out once the connection is through.
    if (socket.state() == QAbstractSocket::ConnectedState) socket.flush();
  }
  bool turnedAway() {
    return waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
  }
  QTcpSocket socket;
};

StateBlock peerBlock(int32_t health) {
  StatePacket p;
  p.senderHealth = health;
  p.pose = {30, 0, 30, 0, 0, 0};
  return encodeState(p);
}

// A server A and a client B, connected over loopback, both in their match.
class Duel : public ::testing::Test {
 protected:
  Duel() : port_(freePort()), a(port_), b(std::make_unique<Machine>(port_)) {}
  void SetUp() override {
    a.game.form->Button9Click();
    b->game.host.setCaption(Component::Edit3, "127.0.0.1:" + std::to_string(port_));
    b->game.form->Button8Click();
    ASSERT_TRUE(
        waitFor([&] { return b->net.clientConnected() && a.net.serverConnections() == 1; }));
    a.game.form->Panel1Click();
    b->game.form->Panel1Click();
    a.w().mouseDx = b->w().mouseDx = 0;
  }
  // The client's block, the server's answer, and the server's tick.
  void round() {
    const uint64_t sent = b->net.bytesSent();
    b->tick();
    ASSERT_TRUE(waitFor([&] {
      return a.net.bytesReceived() >= sent + kStateBlockSize &&
             b->net.bytesReceived() == a.net.bytesSent();
    }));
    a.tick();
  }
  uint16_t port_;
  Machine a;
  std::unique_ptr<Machine> b;
};

TEST_F(Duel, TheCounterShowsADashUntilThePeersFirstBlockThenItsHealth) {
  a.tick();
  EXPECT_EQ(a.counter(Component::edit2), kDash);
  b->w().playerHealth = 64;
  round();
  EXPECT_EQ(a.counter(Component::edit2), "64");
  b->tick();
  EXPECT_EQ(b->counter(Component::edit2), "100");
}

TEST_F(Duel, ASecondConnectionFromTheFightersOwnAddressIsRefusedAndTheDuelGoesOn) {
  round();
  RawPeer intruder(port_,
                   false);  // also from 127.0.0.1, as a second game on the client's machine is
  intruder.write(peerBlock(1));
  ASSERT_TRUE(intruder.turnedAway());
  EXPECT_EQ(a.status(), "игрок 127.0.0.1 отклонён: идёт бой с 127.0.0.1");
  EXPECT_EQ(a.net.serverConnections(), 1);
  EXPECT_TRUE(b->net.clientConnected());
  // Blocks still apply both ways.
  b->w().playerHealth = 71;
  a.w().playerHealth = 58;
  round();
  b->tick();
  EXPECT_EQ(a.counter(Component::edit2), "71");
  EXPECT_EQ(b->counter(Component::edit2), "58");
  EXPECT_TRUE(a.boxes().empty());
  EXPECT_TRUE(b->boxes().empty());
}

TEST_F(Duel, TheClientQuittingMidMatchEndsTheServersMatchWithNoWinner) {
  for (int k = 0; k < 3; ++k) round();
  b.reset();  // the client's game quits
  ASSERT_TRUE(waitFor([&] { return a.net.serverConnections() == 0; }));
  a.tick();
  ASSERT_EQ(a.boxes().size(), 1u);
  EXPECT_EQ(a.boxes()[0].text, "соперник вышел");
  EXPECT_FALSE(a.w().matchRunning);
  EXPECT_TRUE(a.game.host.visible(Component::Panel3));
  EXPECT_EQ(a.status(), "игрок 127.0.0.1 отключился");
}

TEST_F(Duel, TheServerClosingMidMatchEndsTheClientsMatchWithNoWinner) {
  for (int k = 0; k < 3; ++k) round();
  a.w().serverSocket->setActive(false);  // its connections close, as when its game quits
  ASSERT_TRUE(waitFor([&] { return !b->w().clientSocket->active(); }));
  b->tick();
  ASSERT_EQ(b->boxes().size(), 1u);
  EXPECT_EQ(b->boxes()[0].text, "соперник вышел");
  EXPECT_FALSE(b->w().matchRunning);
}

TEST_F(Duel, AClientSilentForThreeSecondsHasLeftTheServersMatch) {
  round();
  // The client leaves its match with Esc: it stops sending, the connection stays.
  b->game.form->leaveMatch();
  while (a.boxes().empty() && a.clock < 1000 + 2 * kPeerSilenceMs) a.tick();
  ASSERT_EQ(a.boxes().size(), 1u);
  EXPECT_EQ(a.boxes()[0].text, "соперник вышел");
  EXPECT_GE(a.clock, 1000 + kPeerSilenceMs);
  EXPECT_LE(a.clock, 1000 + kPeerSilenceMs + 2 * 30 + 30);
  EXPECT_EQ(a.status(), "соперник не отвечает");
  EXPECT_EQ(a.net.serverConnections(), 1);  // the connection is kept for the next match
  // A rematch: once the client answers again, the line no longer says it does not.
  a.game.form->Panel1Click();
  b->game.form->Panel1Click();
  round();
  EXPECT_EQ(a.status(), "подключился игрок 127.0.0.1");
  EXPECT_TRUE(a.w().matchRunning);
}

TEST_F(Duel, InModeFourAPunchAtTheClientsStartPointChangesNoCounterAndEndsNothing) {
  round();
  // The server's player at world (7, 0, 6.6) looking along +z: its fist reaches (7, 0, 7), where
  // the client starts and the hidden gunman stands.
  a.w().player = {-7, 0, -6.6f};
  a.game.host.press(Key::LeftButton);
  for (int k = 0; k < 10; ++k) {
    a.w().gunmanPos = {7, 0, 7};
    round();
  }
  b->tick();
  EXPECT_EQ(a.w().rivalHealth, 100);
  EXPECT_EQ(a.counter(Component::edit2), "100");
  EXPECT_EQ(b->counter(Component::edit1), "100");
  EXPECT_EQ(b->counter(Component::edit2), "100");
  EXPECT_TRUE(a.boxes().empty());
  EXPECT_TRUE(b->boxes().empty());
  EXPECT_TRUE(a.w().matchRunning && b->w().matchRunning);
}

TEST(SilentLink, AfterTheFightersLinkIsCutSilentlyTheSameAddressComesBackAndPlays) {
  const uint16_t port = freePort();
  Machine a(port);
  a.game.form->Button9Click();
  a.game.form->Panel1Click();
  RawPeer first(port);
  first.write(peerBlock(90));
  ASSERT_TRUE(waitFor([&] { return a.net.bytesSent() == kStateBlockSize; }));
  a.tick();
  // The link is cut: nothing more comes, and nothing says so. Not long enough yet.
  while (a.clock < 1000 + QtNetwork::kReplaceAfterSilenceMs - 30) a.tick();
  RawPeer early(port, false);
  ASSERT_TRUE(early.turnedAway());
  a.tick();
  a.tick();
  RawPeer again(port);
  ASSERT_TRUE(waitFor([&] { return first.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(a.status(), "подключился игрок 127.0.0.1");
  again.write(peerBlock(45));
  ASSERT_TRUE(waitFor([&] { return a.net.bytesSent() == 2 * kStateBlockSize; }));
  a.tick();
  EXPECT_EQ(a.counter(Component::edit2), "45");
  EXPECT_TRUE(a.boxes().empty());
  EXPECT_TRUE(a.w().matchRunning);
}

TEST(CancelButton, StopsHostingAnAttemptOrTheConnectionOnRealSockets) {
  const uint16_t port = freePort();
  Machine a(port), b(port);
  // Hosting: the port is closed again.
  a.game.form->Button9Click();
  a.game.form->Button10Click();
  EXPECT_EQ(a.status(), "сервер остановлен");
  {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitFor([&] { return probe.state() == QAbstractSocket::UnconnectedState; }));
  }
  // An attempt that is not answered (a listener whose queue is full drops the handshake),
  // abandoned.
  {
    const uint16_t deaf = freePort();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(deaf);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, deaf);
    ASSERT_TRUE(waitFor([&] { return filler.state() == QAbstractSocket::ConnectedState; }));
    const std::string address = "127.0.0.1:" + std::to_string(deaf);
    b.game.host.setCaption(Component::Edit3, address);
    b.game.form->Button8Click();
    drain();
    ASSERT_FALSE(b.net.clientConnected());
    ASSERT_TRUE(b.w().clientSocket->active());
    b.game.form->Button10Click();
    EXPECT_EQ(b.status(), "подключение к " + address + " отменено");
    EXPECT_FALSE(b.w().clientSocket->active());
    ::close(listener);
  }
  // The duel's connection.
  a.game.form->Button9Click();
  b.game.host.setCaption(Component::Edit3, "127.0.0.1");
  b.game.form->Button8Click();
  ASSERT_TRUE(waitFor([&] { return a.net.serverConnections() == 1 && b.net.clientConnected(); }));
  b.game.form->Button10Click();
  EXPECT_EQ(b.status(), "соединение с 127.0.0.1 закрыто");
  ASSERT_TRUE(waitFor([&] { return a.net.serverConnections() == 0; }));
  EXPECT_EQ(a.status(), "игрок 127.0.0.1 отключился");
  EXPECT_TRUE(b.boxes().empty());
}

TEST(ServerAddress, AClientReachesAServerOnAnotherPortByHostAndPort) {
  const uint16_t port = freePort();
  Machine a(port), b(freePort());
  a.game.form->Button9Click();
  b.game.host.setCaption(Component::Edit3, "127.0.0.1:" + std::to_string(port));
  b.game.form->Button8Click();
  ASSERT_TRUE(waitFor([&] { return b.net.clientConnected(); }));
  EXPECT_EQ(a.net.serverConnections(), 1);
  b.game.form->Button10Click();
  b.game.host.setCaption(Component::Edit3, "127.0.0.1:0");
  b.game.form->Button8Click();
  EXPECT_FALSE(b.w().clientSocket->active());
  EXPECT_EQ(b.status(), "127.0.0.1:0: неверный адрес");
}

}  // namespace
}  // namespace kestrane
