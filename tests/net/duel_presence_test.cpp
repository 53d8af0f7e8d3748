// Whether the opponent is really in the duel: the right counter before its first block, the
// match that ends when it leaves, the hidden gunman who has no say, "отмена", and the server's
// address with a port. Whole game cores on the in-memory network, by the scripted clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/net_play.h"
#include "net/state_packet.h"
#include "support/game_fixture.h"
#include "support/memory_sockets.h"

namespace kestrane {
namespace {

const std::string kDash = kNoReport;

struct Machine {
  Machine(MemoryNetwork& net, const std::string& address) : sockets(net, *game.form, address) {}
  World& w() { return game.world; }
  std::string counter() { return game.host.caption(Component::edit2); }
  std::string status() { return game.host.caption(Component::NetStatus); }
  const std::vector<ScriptedHost::Box>& boxes() { return game.host.boxes; }
  TestGame game;
  MemorySockets sockets;
};

// A peer that is not a game, writing the blocks a test gives it.
struct RawPeer {
  RawPeer(MemoryNetwork& net, const std::string& address) : socket(net) {
    socket.setHost(address);
    socket.setActive(true);
    net.pump();
  }
  void write(const StateBlock& b) { socket.sendBuf(b.data(), b.size()); }
  MemoryClientSocket socket;
};

StateBlock peerBlock(int32_t health) {
  StatePacket p;
  p.senderHealth = health;
  p.pose = {30, 0, 30, 0, 0, 0};  // far away: its fighter touches nobody
  return encodeState(p);
}

// A server A in its match against a raw peer.
struct ServerMatch {
  ServerMatch() : a(net, "A") {
    a.game.form->Button9Click();
    peer.emplace(net, "A");
    a.game.form->Panel1Click();
  }
  void tick(uint32_t ms) {
    net.pump();
    a.game.tick(clock = ms);
    net.pump();
  }
  void block(int32_t health) {
    peer->write(peerBlock(health));
    net.pump();
  }
  MemoryNetwork net;
  Machine a;
  std::optional<RawPeer> peer;
  uint32_t clock = 0;
};

TEST(DuelCounter, ShowsADashUntilThePeersFirstBlockOfThisMatch) {
  ServerMatch m;
  m.tick(1000);
  EXPECT_EQ(m.a.counter(), kDash);
  m.block(64);
  m.tick(1030);
  EXPECT_EQ(m.a.counter(), "64");
  // The next match starts with a dash again, although the last block said 64.
  m.a.game.form->leaveMatch();
  m.a.game.form->Panel1Click();
  m.tick(1060);
  EXPECT_EQ(m.a.counter(), kDash);
  m.block(0);  // a peer still reporting itself beaten from before: shown, but it wins nothing
  m.tick(1090);
  EXPECT_EQ(m.a.counter(), "0");
  EXPECT_TRUE(m.a.boxes().empty());
}

TEST(DuelCounter, AMatchStartedWithNoConnectionShowsADashAndNeverEndsByItself) {
  MemoryNetwork net;
  Machine b(net, "B");
  b.game.host.setCaption(Component::Edit3, "nobody");
  b.game.form->Button8Click();
  net.pump();
  ASSERT_FALSE(b.sockets.client.active());
  b.game.form->Panel1Click();
  for (uint32_t t = 1000; t < 11000; t += 30) b.game.tick(t);
  EXPECT_EQ(b.counter(), kDash);
  EXPECT_TRUE(b.boxes().empty());
  EXPECT_TRUE(b.w().matchRunning);
}

// The ways an opponent leaves a match under way.
TEST(OpponentLeaves, TheMatchEndsWithNoWinnerTheSameResetAndTheMenu) {
  enum class Way { ClosesItsConnection, GoesSilent };
  for (const Way way : {Way::ClosesItsConnection, Way::GoesSilent}) {
    SCOPED_TRACE(way == Way::GoesSilent ? "silent" : "closed");
    ServerMatch m;
    m.tick(1000);
    m.block(55);
    m.tick(1030);
    m.a.w().playerHealth = 40;
    if (way == Way::ClosesItsConnection) {
      m.peer.reset();
      m.tick(1060);
    } else {
      // Silent for a little less than the limit: the match goes on.
      for (uint32_t t = 1060; t < 1030 + kPeerSilenceMs; t += 30) m.tick(t);
      EXPECT_TRUE(m.a.boxes().empty());
      EXPECT_TRUE(m.a.w().matchRunning);
      m.tick(1030 + kPeerSilenceMs);
    }
    ASSERT_EQ(m.a.boxes().size(), 1u);
    EXPECT_EQ(m.a.boxes()[0].text, "соперник вышел");
    EXPECT_FALSE(m.a.w().matchRunning);
    EXPECT_FALSE(m.a.game.host.timerEnabled(TimerId::Timer1));
    EXPECT_TRUE(m.a.game.host.visible(Component::Panel3));
    EXPECT_EQ(m.a.w().playerHealth, 100);
    EXPECT_EQ(m.a.w().rivalHealth, 100);
    if (way == Way::GoesSilent) {
      EXPECT_EQ(m.a.status(), "соперник не отвечает");
    }
    // Nothing carries over: the next match waits for a block again.
    m.a.game.form->Panel1Click();
    m.tick(m.clock + 30);
    EXPECT_EQ(m.a.counter(), kDash);
    EXPECT_EQ(m.a.boxes().size(), 1u);
  }
}

// The status line says what is true now: the opponent that did not answer answers again in the
// rematch, and the line says the connection again, not the silence.
TEST(OpponentLeaves, InARematchTheLineStopsSayingTheOpponentDoesNotAnswerOnceItDoes) {
  ServerMatch m;
  m.a.game.form->showNetworkStatus("подключился игрок B");  // as the sockets say it
  m.tick(1000);
  m.block(55);
  m.tick(1030);
  for (uint32_t t = 1060; m.a.w().matchRunning; t += 30) m.tick(t);
  ASSERT_EQ(m.a.status(), "соперник не отвечает");
  m.a.game.form->Panel1Click();
  m.tick(m.clock + 30);
  EXPECT_EQ(m.a.status(), "соперник не отвечает");  // not a word from it yet in this match
  m.block(70);
  m.tick(m.clock + 30);
  EXPECT_EQ(m.a.status(), "подключился игрок B");
  EXPECT_EQ(m.a.game.host.caption(Component::HudNetStatus), "подключился игрок B");
  // A line the sockets wrote meanwhile is theirs to keep.
  for (uint32_t t = m.clock + 30; m.a.w().matchRunning; t += 30) m.tick(t);
  m.a.game.form->showNetworkStatus("игрок B отключился");
  m.a.game.form->Panel1Click();
  m.block(70);
  m.tick(m.clock + 30);
  EXPECT_EQ(m.a.status(), "игрок B отключился");
}

// A LAN game is "in a duel" only while its match against its peer runs.
TEST(LanAnnouncement, SaysInADuelOnlyWhileTheHostsMatchAgainstItsPeerRuns) {
  MemoryNetwork net;
  Machine a(net, "A");
  EXPECT_FALSE(hostingInDuel(a.w()));
  a.game.form->Button9Click();
  a.game.form->Panel1Click();
  EXPECT_FALSE(hostingInDuel(a.w()));  // nobody connected: a match alone
  a.game.form->leaveMatch();
  RawPeer peer(net, "A");
  EXPECT_FALSE(hostingInDuel(a.w()));  // connected, between matches
  a.game.form->Panel1Click();
  EXPECT_TRUE(hostingInDuel(a.w()));
  a.game.form->leaveMatch();
  EXPECT_FALSE(hostingInDuel(a.w()));
}

TEST(OpponentLeaves, APeerThatNeverSentABlockThisMatchIsWaitedFor) {
  ServerMatch m;
  for (uint32_t t = 1000; t < 1000 + 3 * kPeerSilenceMs; t += 30) m.tick(t);
  EXPECT_TRUE(m.a.boxes().empty());
  EXPECT_TRUE(m.a.w().matchRunning);
}

TEST(OpponentLeaves, AConnectionClosedBetweenMatchesEndsNothingLater) {
  ServerMatch m;
  m.a.game.form->leaveMatch();
  m.peer.reset();
  m.net.pump();
  m.a.game.form->Panel1Click();
  m.tick(1000);
  m.tick(1030);
  EXPECT_TRUE(m.a.boxes().empty());
}

TEST(OpponentLeaves, TheServerLeavingWithEscFallsSilentForTheClientUntilItsNextMatch) {
  MemoryNetwork net;
  Machine a(net, "A"), b(net, "B");
  a.game.form->Button9Click();
  b.game.host.setCaption(Component::Edit3, "A");
  b.game.form->Button8Click();
  net.pump();
  a.game.form->Panel1Click();
  b.game.form->Panel1Click();
  uint32_t t = 1000;
  auto both = [&] {
    t += 30;
    b.game.tick(t);
    net.pump();
    a.game.tick(t);
    net.pump();
  };
  for (int k = 0; k < 5; ++k) both();
  EXPECT_EQ(b.counter(), "100");
  a.game.form->leaveMatch();
  const uint32_t left = t;
  while (t < left + kPeerSilenceMs + 60 && b.boxes().empty()) {
    t += 30;
    b.game.tick(t);
    net.pump();
  }
  ASSERT_EQ(b.boxes().size(), 1u);
  EXPECT_EQ(b.boxes()[0].text, "соперник вышел");
  // The server's next match answers again.
  a.game.form->Panel1Click();
  b.game.form->Panel1Click();
  for (int k = 0; k < 3; ++k) both();
  EXPECT_EQ(b.counter(), "100");
  EXPECT_TRUE(a.boxes().empty());
}

TEST(HiddenGunman, TakesNoPunchAndDecidesNothingInADuel) {
  struct Case {
    void (TForm1::*button)();
    bool duel;
  } cases[] = {
      {&TForm1::Button1Click, false}, {&TForm1::Button9Click, true}, {&TForm1::Button8Click, true}};
  for (const Case& c : cases) {
    TestGame game;
    World& w = game.world;
    game.host.setCaption(Component::Edit3, "nobody");
    (game.form.get()->*c.button)();
    game.form->Panel1Click();
    w.mouseDx = w.mouseDy = 0;
    game.host.moveCursor(game.panelCentre());
    SCOPED_TRACE(w.gameMode);
    // The player at world (-7, 0, -7) looking along +z, the gunman just ahead of the fist.
    w.player = {7, 0, 7};
    uint32_t now = 7;
    auto tick = [&] {
      w.gunmanPos = {-7, 0, -6.6f};
      game.tick(now += 30);
    };
    tick();
    game.host.press(Key::LeftButton);
    for (int t = 0; t < 10; ++t) tick();
    EXPECT_FLOAT_EQ(w.rivalHealth, c.duel ? 100 : 97);
    if (!c.duel) continue;
    EXPECT_EQ(game.host.caption(Component::edit2), kDash);
    // Even at no health he ends nothing.
    w.rivalHealth = 0;
    tick();
    EXPECT_TRUE(game.host.boxes.empty());
    EXPECT_TRUE(w.matchRunning);
  }
}

TEST(CancelButton, StopsWhicheverIsUnderWayAndSaysWhich) {
  MemoryNetwork net;
  Machine a(net, "A"), b(net, "B");
  // Nothing under way: nothing changes.
  b.game.host.setCaption(Component::NetStatus, "before");
  b.game.form->Button10Click();
  EXPECT_EQ(b.status(), "before");

  // Hosting.
  a.game.form->Button9Click();
  a.game.form->Button10Click();
  EXPECT_FALSE(a.sockets.server.active());
  EXPECT_EQ(a.status(), "сервер остановлен");

  // A connection attempt, before it is answered.
  b.game.host.setCaption(Component::Edit3, "A");
  b.game.form->Button8Click();
  b.game.form->Button10Click();
  EXPECT_FALSE(b.sockets.client.active());
  EXPECT_EQ(b.status(), "подключение к A отменено");
  net.pump();
  EXPECT_EQ(b.sockets.client.connects, 0);

  // The duel's connection, from either end.
  a.game.form->Button9Click();
  b.game.form->Button8Click();
  net.pump();
  ASSERT_TRUE(b.sockets.client.connected());
  b.game.form->Button10Click();
  EXPECT_EQ(b.status(), "соединение с A закрыто");
  EXPECT_TRUE(a.sockets.server.connections.empty());
  EXPECT_TRUE(a.sockets.server.active());
  b.game.form->Button8Click();
  net.pump();
  ASSERT_TRUE(b.sockets.client.connected());
  a.game.form->Button10Click();
  EXPECT_EQ(a.status(), "сервер остановлен, соединение закрыто");
  EXPECT_FALSE(b.sockets.client.connected());
  EXPECT_FALSE(b.sockets.client.active());
}

TEST(ServerAddress, HostAndPortAreReadAsWrittenOrRefused) {
  struct Case {
    const char* text;
    std::optional<ServerAddress> read;
  } cases[] = {
      {"127.0.0.1", ServerAddress{"127.0.0.1", kNetPort}},
      {"  10.0.0.7:14000 ", ServerAddress{"10.0.0.7", 14000}},
      {"game.lan:1", ServerAddress{"game.lan", 1}},
      {"host:65535", ServerAddress{"host", 65535}},
      {"::1", ServerAddress{"::1", kNetPort}},
      {"fe80::1:2", ServerAddress{"fe80::1:2", kNetPort}},
      {"[::1]:13700", ServerAddress{"::1", 13700}},
      {"[::1]", ServerAddress{"::1", kNetPort}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {":13666", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:99999999999", std::nullopt},
      {"host:12a", std::nullopt},
      {"host:-1", std::nullopt},
      {"host: 80", std::nullopt},
      {"[::1", std::nullopt},
      {"[]:80", std::nullopt},
      {"[::1]x80", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseServerAddress(c.text), c.read) << c.text;
  EXPECT_EQ(parseServerAddress("host", 14000), (ServerAddress{"host", 14000}));
}

}  // namespace
}  // namespace kestrane
