// Demos at every door: a duel ended by the peer's connection closing, a window closed mid-match,
// F11 while the end-of-match box is open, Esc on a paused playback; and nothing of the live
// sockets reaches a playback.
#include <gtest/gtest.h>

#include "app/demo_file.h"
#include "app/rules_state.h"
#include "support/demo_script.h"
#include "support/game_fixture.h"
#include "support/scripted_duel.h"

namespace kestrane {
namespace {

Demo readWhole(const std::vector<uint8_t>& file) {
  std::string error;
  std::optional<Demo> demo = readDemo(file.data(), file.size(), error);
  EXPECT_TRUE(demo) << error;
  return demo ? *demo : Demo{};
}

int eventsOfKind(const Demo& demo, DemoEventKind kind) {
  DemoEventStream events(demo);
  std::string error;
  int count = 0;
  for (DemoEvent e; events.next(e, error) && e.kind != DemoEventKind::End;) count += e.kind == kind;
  return count;
}

TEST(DemoDoors, ADuelEndedByTheClientQuittingReplaysToItsEndOnBothSides) {
  KeptDemos serverKept, clientKept;
  ScriptedDuel duel(serverKept.sink(), clientKept.sink());
  duel.keepHashes = true;
  for (int t = 0; t < 150; ++t) duel.tick(t);
  ASSERT_TRUE(duel.server.world.matchRunning);
  ASSERT_TRUE(duel.client.world.matchRunning);
  // The client's player closes the game mid-match: the match is kept whole, the connection closes.
  duel.client.form->FormClose();
  EXPECT_FALSE(duel.client.world.matchRunning);
  ASSERT_EQ(clientKept.files.size(), 1u);
  duel.clientSockets.client.setActive(false);
  // The server's match ends on its next tick.
  for (int t = 150; t < 300 && duel.server.world.matchRunning; ++t) {
    scriptDemoInput(duel.server, t + 57);
    duel.server.tick(demoScriptClock(t) + 13);
    duel.serverHashes.push_back(rulesStateHash(duel.server.world));
  }
  ASSERT_EQ(duel.server.host.boxes.size(), 1u);
  EXPECT_EQ(duel.server.host.boxes[0].text, "соперник вышел");
  ASSERT_EQ(serverKept.files.size(), 1u);
  const Demo serverDemo = readWhole(serverKept.files[0]);
  EXPECT_EQ(eventsOfKind(serverDemo, DemoEventKind::PeerClosed), 1);
  EXPECT_EQ(serverDemo.ticks, duel.serverHashes.size());

  for (const bool server : {true, false}) {
    SCOPED_TRACE(server ? "server" : "client");
    TestGame replay;
    std::vector<uint64_t> replayed;
    EXPECT_EQ(
        playDemoToEnd(replay, readWhole((server ? serverKept : clientKept).files[0]), replayed),
        "");
    EXPECT_EQ(replayed, server ? duel.serverHashes : duel.clientHashes);
    if (server) {
      ASSERT_EQ(replay.host.boxes.size(), 1u);
      EXPECT_EQ(replay.host.boxes[0].text, "соперник вышел");
    }
  }

  // The server's demo again, on a game whose own duel's connection is live: the peer's blocks
  // arrive all through the playback, and its connection closes halfway.
  ScriptedDuel live(nullptr, nullptr);
  for (int t = 0; t < 20; ++t) live.tick(t);
  live.server.form->leaveMatch();
  ASSERT_TRUE(live.client.world.matchRunning);
  std::vector<uint64_t> replayed;
  const std::string problem =
      playDemoToEnd(live.server, serverDemo, replayed, true, [&](uint32_t k) {
        if (k < 60) {
          scriptDemoInput(live.client, static_cast<int>(k));
          live.client.tick(demoScriptClock(static_cast<int>(k) + 20));
        }
        if (k == 60) live.clientSockets.client.setActive(false);
        live.net.pump();
      });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(replayed, duel.serverHashes);
}

TEST(DemoDoors, FullScreenBetweenTicksAndWhileTheBoxIsOpenReplaysEqual) {
  // "мясо" until the gunmen's shots end it, F11 mid-match and again while its box is open.
  KeptDemos kept;
  TestGame rec;
  rec.form->demos().recordInto(kept.sink(), nullptr);
  const Size before = rec.arenaSize();
  rec.host.onMessageBox = [&] { rec.form->fullScreenKey(); };
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec, &TForm1::Button3Click, 20000, recorded, true, [&](int t) {
    if (t == 100) rec.form->fullScreenKey();
  });
  ASSERT_EQ(rec.host.boxes.size(), 1u);
  ASSERT_EQ(kept.files.size(), 1u);
  // Twice toggled: the same size again, changed in between.
  EXPECT_EQ(rec.arenaSize().width, before.width);
  const Demo demo = readWhole(kept.files[0]);
  EXPECT_EQ(eventsOfKind(demo, DemoEventKind::Arena), 1);

  TestGame play;
  std::vector<uint64_t> replayed;
  EXPECT_EQ(playDemoToEnd(play, demo, replayed), "");
  EXPECT_EQ(replayed, recorded);
}

TEST(DemoDoors, EscOnAPausedPlaybackEndsItAndTheNextClickStartsAMatch) {
  KeptDemos kept;
  TestGame rec;
  rec.form->demos().recordInto(kept.sink(), nullptr);
  std::vector<uint64_t> recorded;
  playScriptedMatch(rec, &TForm1::Button2Click, 120, recorded);
  ASSERT_EQ(kept.files.size(), 1u);

  TestGame play;
  std::string error;
  ASSERT_TRUE(play.form->demos().play(readWhole(kept.files[0]), true, error)) << error;
  for (int k = 0; k < 30; ++k) play.form->Timer1Timer();
  play.form->pauseKey();
  ASSERT_TRUE(play.form->paused());
  ASSERT_TRUE(play.host.visible(Component::PauseLabel));
  play.form->leaveMatch();
  EXPECT_FALSE(play.form->demos().playing());
  EXPECT_FALSE(play.form->paused());
  EXPECT_FALSE(play.host.visible(Component::PauseLabel));
  EXPECT_TRUE(play.host.visible(Component::Panel3));
  play.form->Panel1Click();
  EXPECT_TRUE(play.world.matchRunning);
  EXPECT_TRUE(play.host.timerEnabled(TimerId::Timer1));
}

}  // namespace
}  // namespace kestrane
