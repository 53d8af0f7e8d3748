// A network duel on real loopback sockets, recorded on both sides, replays on each side's own
// demo with no socket at all, the rules' state the same at every tick.
#include <gtest/gtest.h>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "net/loopback.h"
#include "net/platform/qt_network.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// A started game with its real sockets, recording its matches.
struct RecordingMachine {
  explicit RecordingMachine(uint16_t port) : net(game.world, *game.form, nullptr, port) {
    app();
    game.form->demos().recordInto(kept.sink(), nullptr);
  }
  TestGame game;
  QtNetwork net;
  KeptDemos kept;
  std::vector<std::vector<uint8_t>>& files = kept.files;
  std::vector<uint64_t> hashes;
};

TEST(DemoOfADuel, EachSideReplaysItsOwnDemoWithNoSocket) {
  const uint16_t port = freePort();
  RecordingMachine server(port), client(port);
  auto settle = [&] {
    drain();
    EXPECT_TRUE(waitFor([&] {
      return server.net.bytesReceived() == client.net.bytesSent() &&
             client.net.bytesReceived() == server.net.bytesSent();
    }));
  };
  server.game.form->Button9Click();
  client.game.host.setCaption(Component::Edit3, "127.0.0.1");
  client.game.form->Button8Click();
  ASSERT_TRUE(
      waitFor([&] { return client.net.clientConnected() && server.net.serverConnections() == 1; }));
  // The client's blocks start when it clicks; the server's answers follow them.
  const Point sc = server.game.panelCentre();
  server.game.host.moveCursor({sc.x - 30, sc.y + 12});
  server.game.form->Panel1Click();
  const Point cc = client.game.panelCentre();
  client.game.host.moveCursor({cc.x + 5, cc.y + 2});
  client.game.form->Panel1Click();
  for (int t = 0; t < 180; ++t) {
    for (RecordingMachine* m : {&client, &server}) {
      // Each side plays the script at its own pace in the script.
      scriptDemoInput(m->game, m == &client ? t : t + 57);
      m->game.tick(demoScriptClock(t) + (m == &client ? 0 : 13));
      m->hashes.push_back(rulesStateHash(m->game.world));
      settle();
    }
  }
  // The server's player leaves; the client plays on a little, then leaves too.
  server.game.form->leaveMatch();
  for (int t = 180; t < 200; ++t) {
    scriptDemoInput(client.game, t);
    client.game.tick(demoScriptClock(t));
    client.hashes.push_back(rulesStateHash(client.game.world));
    settle();
  }
  client.game.form->leaveMatch();
  // The blocks arrived and counted: each saw the other move.
  EXPECT_NE(decodeState(server.game.world.remotePlayer()->remoteState).pose.worldX, 0);

  for (RecordingMachine* m : {&server, &client}) {
    SCOPED_TRACE(m == &server ? "server" : "client");
    ASSERT_EQ(m->files.size(), 1u);
    std::string error;
    const std::optional<Demo> demo = readDemo(m->files[0].data(), m->files[0].size(), error);
    ASSERT_TRUE(demo) << error;
    EXPECT_EQ(demo->header.gameMode, m == &server ? kModeServer : kModeClient);
    // No sockets here: a replay must not need any.
    TestGame replay;
    ASSERT_EQ(replay.world.clientSocket, nullptr);
    std::vector<uint64_t> replayed;
    EXPECT_EQ(playDemoToEnd(replay, *demo, replayed), "");
    EXPECT_EQ(replayed, m->hashes);
    // A minute of duel with a mouse that never rests stays well under a megabyte.
    const double minutes = static_cast<double>(demo->ticks) * kDemoTickMs / 60000.0;
    EXPECT_LT(static_cast<double>(m->files[0].size()) / minutes, 1e6);
  }
}

}  // namespace
}  // namespace kestrane
