// A network duel on real loopback sockets, recorded on both sides, replays on each side's own
// demo with no socket at all, the rules' state the same at every tick: one left with Esc, and one
// the client's player quits mid-match.
#include <gtest/gtest.h>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "net/loopback.h"
#include "net/platform/qt_network.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// A started game with its real sockets, recording its matches (a game that has quit has none).
struct RecordingMachine {
  explicit RecordingMachine(uint16_t port) {
    app();
    net.emplace(game.world, *game.form, nullptr, port);
    game.form->demos().recordInto(kept.sink(), nullptr);
  }
  TestGame game;
  std::optional<QtNetwork> net;
  KeptDemos kept;
  std::vector<std::vector<uint8_t>>& files = kept.files;
  std::vector<uint64_t> hashes;
};

// The client connects to the server and both click, each somewhere on its arena.
void startDuel(RecordingMachine& server, RecordingMachine& client) {
  server.game.form->Button9Click();
  client.game.host.setCaption(Component::Edit3, "127.0.0.1");
  client.game.form->Button8Click();
  ASSERT_TRUE(waitFor(
      [&] { return client.net->clientConnected() && server.net->serverConnections() == 1; }));
  // The client's blocks start when it clicks; the server's answers follow them.
  const Point sc = server.game.panelCentre();
  server.game.host.moveCursor({sc.x - 30, sc.y + 12});
  server.game.form->Panel1Click();
  const Point cc = client.game.panelCentre();
  client.game.host.moveCursor({cc.x + 5, cc.y + 2});
  client.game.form->Panel1Click();
}

// Tick `t` of the script on `m`, which plays it at its own pace.
void scriptedTick(RecordingMachine& m, int t, bool client) {
  scriptDemoInput(m.game, client ? t : t + 57);
  m.game.tick(demoScriptClock(t) + (client ? 0 : 13));
  m.hashes.push_back(rulesStateHash(m.game.world));
}

// The machine's one demo, replayed to its end on a game with no socket (a replay must not need
// any) with the hashes the machine had; nothing when there is no such demo.
std::optional<Demo> expectReplays(const RecordingMachine& m) {
  std::string error;
  std::optional<Demo> demo;
  if (m.files.size() == 1) demo = readDemo(m.files[0].data(), m.files[0].size(), error);
  EXPECT_TRUE(demo) << m.files.size() << " demos; " << error;
  if (!demo) return demo;
  TestGame replay;
  EXPECT_EQ(replay.world.clientSocket, nullptr);
  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(replay, *demo, replayed), "");
  EXPECT_EQ(replayed, m.hashes);
  return demo;
}

TEST(DemoOfADuel, EachSideReplaysItsOwnDemoWithNoSocket) {
  const uint16_t port = freePort();
  RecordingMachine server(port), client(port);
  auto settle = [&] {
    drain();
    EXPECT_TRUE(waitFor([&] {
      return server.net->bytesReceived() == client.net->bytesSent() &&
             client.net->bytesReceived() == server.net->bytesSent();
    }));
  };
  startDuel(server, client);
  for (int t = 0; t < 180; ++t) {
    for (RecordingMachine* m : {&client, &server}) {
      scriptedTick(*m, t, m == &client);
      settle();
    }
  }
  // The server's player leaves; the client plays on a little, then leaves too.
  server.game.form->leaveMatch();
  for (int t = 180; t < 200; ++t) {
    scriptedTick(client, t, true);
    settle();
  }
  client.game.form->leaveMatch();
  // The blocks arrived and counted: each saw the other move.
  EXPECT_NE(decodeState(server.game.world.remotePlayer()->remoteState).pose.worldX, 0);

  for (RecordingMachine* m : {&server, &client}) {
    SCOPED_TRACE(m == &server ? "server" : "client");
    const std::optional<Demo> demo = expectReplays(*m);
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->header.gameMode, m == &server ? kModeServer : kModeClient);
    // A minute of duel with a mouse that never rests stays well under a megabyte.
    const double minutes = static_cast<double>(demo->ticks) * kDemoTickMs / 60000.0;
    EXPECT_LT(static_cast<double>(m->files[0].size()) / minutes, 1e6);
  }
}

TEST(DemoOfADuel, EndedByTheClientQuittingEachSideReplaysToItsEnd) {
  const uint16_t port = freePort();
  RecordingMachine server(port), client(port);
  startDuel(server, client);
  for (int t = 0; t < 120; ++t) {
    for (RecordingMachine* m : {&client, &server}) scriptedTick(*m, t, m == &client);
    drain();
  }
  ASSERT_TRUE(server.game.world.matchRunning);
  // The client's player closes the game mid-match, as the game quits: the form first, then the
  // sockets.
  client.game.form->FormClose();
  client.net.reset();
  ASSERT_TRUE(waitFor([&] { return server.net->serverConnections() == 0; }));
  // The server's match ends on its next tick, the opponent gone.
  scriptedTick(server, 120, false);
  EXPECT_FALSE(server.game.world.matchRunning);
  ASSERT_EQ(server.game.host.boxes.size(), 1u);
  EXPECT_EQ(server.game.host.boxes[0].text, "соперник вышел");

  expectReplays(client);
  const std::optional<Demo> demo = expectReplays(server);
  ASSERT_TRUE(demo);

  // The server plays its demo while a new client connects, clicks, plays and quits: nothing of
  // its live connection reaches the playback.
  std::optional<RecordingMachine> late(std::in_place, port);
  std::vector<uint64_t> replayed;
  const std::string problem = playDemoToEnd(server.game, *demo, replayed, true, [&](uint32_t k) {
    if (k == 10) {
      late->game.host.setCaption(Component::Edit3, "127.0.0.1");
      late->game.form->Button8Click();
      ASSERT_TRUE(waitFor([&] { return late->net->clientConnected(); }));
      late->game.form->Panel1Click();
    }
    if (k > 10 && k < 60 && late) scriptedTick(*late, static_cast<int>(k), true);
    if (k == 60) {
      late->game.form->FormClose();
      late.reset();
    }
    drain();
  });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(replayed, server.hashes);
}

}  // namespace
}  // namespace kestrane
