// The course of a network match between two whole game cores, played over whatever network
// joins their sockets (the in-memory one, or real TCP on loopback).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/state_packet.h"
#include "support/game_fixture.h"

namespace kestrane {

struct DuelLink {
  // Lets the network carry what has been written, and the answers to it.
  std::function<void()> settle;
  // Whether the client's connection to the server is up.
  std::function<bool()> connected;
};

// Whether the last frame of `game` drew a body (not a vector segment) standing at world (x, z).
inline bool drewBodyAt(const TestGame& game, float x, float z) {
  for (const auto& d : game.device->draws)
    if (d.world._11 != 0.1f && std::fabs(d.world._41 - x) < 1e-3f &&
        std::fabs(d.world._43 - z) < 1e-3f)
      return true;
  return false;
}

// The server clicks "создать", the client types the server's address and clicks "коннект",
// both click the arena; then they fight. The server stands at world (-7, 0, -7), the client at
// (7, 0, 7).
inline void playDuelCourse(TestGame& server, TestGame& client, const std::string& serverAddress,
                           const DuelLink& link) {
  World& s = server.world;
  World& c = client.world;
  server.form->Button9Click();
  client.host.setCaption(Component::Edit3, serverAddress);
  client.form->Button8Click();
  EXPECT_EQ(s.gameMode, kModeServer);
  EXPECT_EQ(c.gameMode, kModeClient);
  for (int k = 0; k < 300 && !link.connected(); ++k) link.settle();
  ASSERT_TRUE(link.connected());
  server.form->Panel1Click();
  client.form->Panel1Click();

  uint32_t clock = 1000;
  auto tickClient = [&] {
    clock += 15;
    client.device->clearRecords();
    client.tick(clock);
    link.settle();
  };
  auto tickServer = [&] {
    clock += 15;
    server.device->clearRecords();
    server.tick(clock);
    link.settle();
  };
  for (int k = 0; k < 20; ++k) {
    tickClient();
    tickServer();
  }

  // Each sees the other's fighter where the other stands.
  const tnetplayer& atServer = *s.remotePlayer();
  const tnetplayer& atClient = *c.remotePlayer();
  EXPECT_FLOAT_EQ(atServer.x, 7);
  EXPECT_FLOAT_EQ(atServer.z, 7);
  EXPECT_FLOAT_EQ(atClient.x, -7);
  EXPECT_FLOAT_EQ(atClient.z, -7);
  EXPECT_TRUE(drewBodyAt(server, 7, 7));
  tickClient();
  EXPECT_TRUE(drewBodyAt(client, -7, -7));
  EXPECT_EQ(decodeState(atServer.remoteState).senderHealth, 100);
  EXPECT_EQ(decodeState(atClient.remoteState).senderHealth, 100);

  // The client holds Ctrl, then the right button: its right vector reaches out. The server
  // watches it grow, untouched while the vector is far away.
  client.host.press(Key::LeftCtrl);
  tickClient();
  tickServer();
  client.host.press(Key::RightButton);
  StatePacket seen;
  bool reaching = false;
  for (int k = 0; k < 30 && !reaching; ++k) {
    tickClient();
    seen = decodeState(atServer.remoteState);
    reaching = seen.rightBoost != 0 && seen.rightSegmentCount > 10 && seen.rightSegmentCount < 20;
    if (!reaching) tickServer();
  }
  ASSERT_TRUE(reaching) << "right vector count seen: " << seen.rightSegmentCount;
  EXPECT_EQ(s.playerHealth, 100);
  EXPECT_EQ(c.playerHealth, 100);

  // The server's player steps into the tip it sees: a strike.
  const SegmentEntry tip = seen.rightSegments[seen.rightSegmentCount];
  s.player.x = -tip.x;
  s.player.y = -tip.y;
  s.player.z = -tip.z;
  tickServer();
  EXPECT_FLOAT_EQ(s.playerHealth, 90);
  EXPECT_LT(s.rightVectorLength, -5.5);  // both vectors halved, less six
  EXPECT_LT(s.leftVectorLength, -5.5);
  EXPECT_EQ(s.player.y, 0);  // the tip was over half a unit up: down and into a somersault
  EXPECT_EQ(s.flipDir, 1);
  EXPECT_GT(atServer.knockBack, 0);
  // The client's own vectors never hurt the client; the server reports its own health.
  tickClient();
  EXPECT_EQ(c.playerHealth, 100);
  EXPECT_EQ(decodeState(atClient.remoteState).senderHealth, 90);

  // The server is beaten. The client reads it in the server's answer, and its next tick wins
  // the match: the right counter shows the server's report, then the win box and the reset.
  s.playerHealth = -5;
  client.host.releaseAll();
  tickClient();
  EXPECT_EQ(decodeState(atClient.remoteState).senderHealth, -5);
  EXPECT_TRUE(client.host.boxes.empty());
  tickClient();
  ASSERT_EQ(client.host.boxes.size(), 1u);
  EXPECT_EQ(client.host.boxes.back().text, "Вы победили");
  EXPECT_EQ(client.host.boxes.back().caption, ":)");
  EXPECT_EQ(client.host.caption(Component::edit2), "-5");
  EXPECT_FALSE(c.matchRunning);
  EXPECT_FALSE(client.host.timerEnabled(TimerId::Timer1));
  EXPECT_TRUE(client.host.visible(Component::Panel3));
  // The server's match ends with its own box, and its menu returns.
  tickServer();
  ASSERT_EQ(server.host.boxes.size(), 1u);
  EXPECT_EQ(server.host.boxes.back().text, "Вы сдохли");
  EXPECT_FALSE(server.host.timerEnabled(TimerId::Timer1));
  EXPECT_EQ(s.playerHealth, 100);
  EXPECT_EQ(decodeState(atServer.remoteState).senderHealth, 100);
  // Its socket still answers, now with its restored health: the client's next match starts
  // against a full counter, with no box.
  client.form->Panel1Click();
  tickClient();
  tickClient();
  EXPECT_EQ(decodeState(atClient.remoteState).senderHealth, 100);
  EXPECT_EQ(client.host.caption(Component::edit2), "100");
  EXPECT_EQ(client.host.boxes.size(), 1u);
}

}  // namespace kestrane
