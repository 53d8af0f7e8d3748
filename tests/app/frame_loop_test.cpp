#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/world.h"
#include "game/unit.h"
#include "net/state_packet.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

// A started game with a match of the given line-up running and the mouse at rest.
class FrameLoop : public ::testing::Test {
 protected:
  void start(void (TForm1::*modeButton)()) {
    (game.form.get()->*modeButton)();
    game.form->Panel1Click();
    game.host.moveCursor(game.panelCentre());
    w.mouseDx = w.mouseDy = 0;
  }
  float gunmanDistanceFromPlayer() const {
    return std::hypot(w.gunmanPos.x + w.player.x, w.gunmanPos.z + w.player.z);
  }

  TestGame game;
  World& w = game.world;
  ScriptedHost& host = game.host;
};

// Index of the first call at or after `from` that starts with `prefix`; -1 when there is none.
int find(const std::vector<std::string>& calls, const std::string& prefix, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(calls.size()); ++i)
    if (calls[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

bool parseWorld(const std::string& call, Vector3& v) {
  return std::sscanf(call.c_str(), "setTransform World %f %f %f", &v.x, &v.y, &v.z) == 3;
}

// Index of the first world transform placed at (x, y, z), within a small tolerance.
int findPlacedAt(const std::vector<std::string>& calls, float x, float y, float z) {
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    Vector3 v;
    if (parseWorld(calls[i], v) && std::fabs(v.x - x) < 1e-3f && std::fabs(v.y - y) < 1e-3f &&
        std::fabs(v.z - z) < 1e-3f)
      return i;
  }
  return -1;
}

TEST_F(FrameLoop, OneTickRunsItsStepsInOrder) {
  start(&TForm1::Button3Click);  // "мясо": the duel gunman and five plain units
  game.device->clearRecords();
  game.tick(1001);
  const auto& calls = game.device->calls;
  const int view = find(calls, "setTransform View");
  const int clear = find(calls, "clear");
  const int begin = find(calls, "beginScene");
  const int arena = find(calls, "setTransform World 0 -0.5 0");
  const int lit = find(calls, "setRenderState Lighting 1", arena);
  const int gunman = findPlacedAt(calls, w.gunmanPos.x, -0.1f, w.gunmanPos.z);
  std::vector<int> units;
  for (int k = 1; k <= 5; ++k) {
    const tunit& u = *w.units[k];
    units.push_back(findPlacedAt(calls, u.x, u.y, u.z));
  }
  const tunit& s = *w.subject();
  const int subject = findPlacedAt(calls, s.x, s.y, s.z);
  const int end = find(calls, "endScene");
  const int present = find(calls, "present");
  // Camera before the frame; arena, light, gunman (with its 25 shots), units, subject; then
  // the scene is closed and shown.
  EXPECT_GE(view, 0);
  EXPECT_LT(view, clear);
  EXPECT_LT(clear, begin);
  EXPECT_LT(begin, arena);
  EXPECT_LT(arena, lit);
  EXPECT_LT(lit, gunman);
  // Between the gunman and the first unit's body: the gunman's 25 shots and that unit's 25.
  int shots = 0;
  for (int i = gunman + 1; i < units[0]; ++i)
    if (calls[i].rfind("setTransform World", 0) == 0) ++shots;
  EXPECT_EQ(shots, 50);
  for (int k = 1; k < 5; ++k) EXPECT_LT(units[k - 1], units[k]) << k;
  EXPECT_LT(units[4], subject);
  EXPECT_LT(subject, end);
  EXPECT_EQ(present, end + 1);
  EXPECT_EQ(static_cast<int>(calls.size()), present + 1);  // nothing drawn after presenting
}

TEST_F(FrameLoop, TheDuelGunmanIsDrawnOnlyInModeZeroButWalksInEveryMode) {
  start(&TForm1::Button2Click);  // "против ILVI"
  w.gunmanPos = {3, 0, 8};
  w.gunmanHeading = 0;
  w.gunmanSpeed = 1;
  game.device->clearRecords();
  game.tick(1001);
  EXPECT_NEAR(w.gunmanPos.z, 8 + 1 / 30.0, 1e-5);
  EXPECT_EQ(findPlacedAt(game.device->calls, w.gunmanPos.x, -0.1f, w.gunmanPos.z), -1);
}

struct WalkCase {
  float rivalHealth;
  int nextBullet;
  double step;
  bool closing;
};

class GunmanWalk : public FrameLoop, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(GunmanWalk, BacksAwayUntilTheSecondShotThenClosesInAtDoubleSpeed) {
  const WalkCase c = GetParam();
  start(&TForm1::Button1Click);
  w.rivalHealth = c.rivalHealth;
  w.gunmanNextBullet = c.nextBullet;
  w.gunmanPos = {2, 0, 4};  // the player stands at world (-7, 0, -7)
  game.tick(2000);          // a multiple of 20: the gunman picks a heading and a speed
  for (uint32_t ms = 2001; ms < 2010; ++ms) {
    const Vector3 before = w.gunmanPos;
    const float distance = gunmanDistanceFromPlayer();
    game.tick(ms);
    EXPECT_NEAR(std::hypot(w.gunmanPos.x - before.x, w.gunmanPos.z - before.z), c.step, 1e-5);
    if (c.closing) {
      EXPECT_LT(gunmanDistanceFromPlayer(), distance);
    } else {
      EXPECT_GT(gunmanDistanceFromPlayer(), distance);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GunmanWalk,
                         ::testing::Values(WalkCase{100, 1, 1 / 30.0, false},
                                           WalkCase{100, 2, 1 / 30.0, false},
                                           WalkCase{100, 3, 2 / 30.0, true},
                                           WalkCase{50, 1, 0.5 / 30.0, false},
                                           WalkCase{50, 9, 1 / 30.0, true}));

TEST_F(FrameLoop, TheGunmanKeepsItsHeadingWhenThePlayerSharesItsZ) {
  start(&TForm1::Button1Click);
  w.gunmanPos = {2, 0, -7};  // the player's world z
  w.gunmanHeading = 1.0;
  game.tick(2000);
  EXPECT_EQ(w.gunmanHeading, 1.0);
  EXPECT_EQ(w.gunmanSpeed, 1.0f);  // the speed is still set
}

TEST_F(FrameLoop, TheDuelGunmansKnockBackGlidesFurtherEachTick) {
  start(&TForm1::Button1Click);
  w.gunmanKnockTicks = 4;
  w.gunmanKnockAngle = 0;  // along +z
  w.gunmanSpeed = 0;
  for (double expected : {0.625, 10 / 9.0, 2.5, 10.0, 0.0}) {
    const float z = w.gunmanPos.z;
    game.tick(3001);
    EXPECT_NEAR(w.gunmanPos.z - z, expected, 1e-4);
  }
  EXPECT_EQ(w.gunmanKnockTicks, 0);
}

// ---- The counters and the end of a match ---------------------------------------------------

struct EndCase {
  float playerHealth, rivalHealth;
  const char* edit1;
  const char* edit2;
  std::vector<std::string> boxes;  // text|caption, in order
};

class EndOfMatch : public FrameLoop, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfMatch, CountersRoundHalvesToEvenAndAUsedUpHealthEndsTheMatch) {
  const EndCase c = GetParam();
  start(&TForm1::Button1Click);
  w.playerHealth = c.playerHealth;
  w.rivalHealth = c.rivalHealth;
  std::vector<std::string> shownWhileOpen;
  host.onMessageBox = [&] {
    // The frame clock is already off, and the counter already shows the used-up health.
    EXPECT_FALSE(host.timerEnabled(TimerId::Timer1));
    shownWhileOpen.push_back(host.caption(Component::edit1) + "/" + host.caption(Component::edit2));
  };
  game.device->clearRecords();
  game.tick(1001);
  EXPECT_EQ(host.caption(Component::edit1), c.edit1);
  EXPECT_EQ(host.caption(Component::edit2), c.edit2);
  std::vector<std::string> boxes;
  for (const auto& b : host.boxes) boxes.push_back(b.text + "|" + b.caption);
  EXPECT_EQ(boxes, c.boxes);
  const bool ended = !c.boxes.empty();
  EXPECT_EQ(host.timerEnabled(TimerId::Timer1), !ended);
  EXPECT_EQ(host.visible(Component::Panel3), ended);
  if (ended) {
    for (const auto& s : shownWhileOpen) EXPECT_EQ(s, std::string(c.edit1) + "/" + c.edit2);
    // The health that ran out is 100 again; the counter keeps its text until the next match.
    if (!(c.playerHealth > 0)) {
      EXPECT_EQ(w.playerHealth, 100);
    }
    if (!(c.rivalHealth > 0)) {
      EXPECT_EQ(w.rivalHealth, 100);
      EXPECT_EQ(decodeState(w.remotePlayer()->remoteState).senderHealth, 100);
    }
  }
  // The ending tick still draws and shows its frame.
  EXPECT_GE(find(game.device->calls, "present"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfMatch,
    ::testing::Values(EndCase{0.4f, 100, "0", "100", {}}, EndCase{2.5f, 3.5f, "2", "4", {}},
                      EndCase{0, 100, "0", "100", {"Вы сдохли|:("}},
                      EndCase{-2.6f, 100, "-3", "100", {"Вы сдохли|:("}},
                      EndCase{100, 0, "100", "0", {"Вы победили|:)"}},
                      EndCase{-1, -0.5f, "-1", "0", {"Вы победили|:)", "Вы сдохли|:("}}));

// The box that ends a match opens inside the tick: the frame clock is already off (so no tick
// runs while it is open), the menu is still hidden and nothing is reset yet; the menu comes back
// after it closes, and the tick then goes on to draw and show its frame.
TEST_F(FrameLoop, TheEndOfAMatchStopsTheClockThenOpensTheBoxThenBringsBackTheMenu) {
  start(&TForm1::Button1Click);
  w.playerHealth = -1;
  game.device->clearRecords();
  bool opened = false, clockOn = true, menuUp = true;
  float health = 0;
  size_t callsBefore = 0;
  host.onMessageBox = [&] {
    opened = true;
    clockOn = host.timerEnabled(TimerId::Timer1);
    menuUp = host.visible(Component::Panel3);
    health = w.playerHealth;
    callsBefore = game.device->calls.size();
  };
  game.tick(1001);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(clockOn);
  EXPECT_FALSE(menuUp);
  EXPECT_EQ(health, -1);
  EXPECT_EQ(callsBefore, 0u);  // the frame is drawn after the box
  EXPECT_TRUE(host.visible(Component::Panel3));
  EXPECT_FALSE(host.timerEnabled(TimerId::Timer1));
  EXPECT_FALSE(w.matchRunning);
  EXPECT_EQ(w.playerHealth, 100);
  EXPECT_GE(find(game.device->calls, "present"), 0);
}

TEST_F(FrameLoop, VolleyEventsWhileTheBoxIsOpenDoNothing) {
  start(&TForm1::Button1Click);
  w.playerHealth = 0;
  int nextBulletSeen = -1, intervalSeen = -1;
  host.onMessageBox = [&] {
    game.form->Timer2Timer();
    nextBulletSeen = w.gunmanNextBullet;
    intervalSeen = host.timerInterval(TimerId::Timer2);
  };
  game.tick(1001);
  EXPECT_EQ(nextBulletSeen, 1);
  EXPECT_EQ(intervalSeen, 5000);
}

TEST_F(FrameLoop, AfterTheBoxTheCounterKeepsItsTextUntilTheNextMatch) {
  start(&TForm1::Button1Click);
  w.playerHealth = -2.6f;
  game.tick(1001);
  EXPECT_EQ(host.caption(Component::edit1), "-3");
  EXPECT_EQ(w.playerHealth, 100);
  game.form->Panel1Click();
  game.tick(1031);
  EXPECT_EQ(host.caption(Component::edit1), "100");
}

TEST_F(FrameLoop, ThePlainUnitLoopLeavesItsCursorPastTheLastUnit) {
  start(&TForm1::Button3Click);
  game.tick(1001);
  EXPECT_EQ(w.unitIndex, 6);
  game.form->Button1Click();  // no plain units: the loop does not run
  w.unitIndex = 42;
  game.tick(1031);
  EXPECT_EQ(w.unitIndex, 42);
}

TEST_F(FrameLoop, ThePlayerIsPulledBackIntoTheArena) {
  start(&TForm1::Button1Click);
  w.player.x = 0;
  w.player.z = -30;  // world z 30
  game.tick(1001);
  EXPECT_NEAR(-w.player.z, 29.5, 1e-4);
}

TEST_F(FrameLoop, HoldingWMovesTheViewAndTheMouseTurnsIt) {
  start(&TForm1::Button1Click);
  const Matrix before = w.viewMatrix;
  host.press(Key::W);
  for (uint32_t ms = 1001; ms < 1011; ++ms) game.tick(ms);
  host.releaseAll();
  // Ten steps of 0.05 along +z from world (-7, 0, -7).
  EXPECT_NEAR(-w.player.z, -7 + 0.5, 1e-4);
  EXPECT_NE(w.viewMatrix._43, before._43);
  const Point c = game.panelCentre();
  host.moveCursor({c.x + 40, c.y});
  game.tick(1011);
  EXPECT_FLOAT_EQ(w.cameraYaw, 20);
  EXPECT_EQ(game.device->transforms[TransformState::View]._11, w.viewMatrix._11);
}

TEST(FrameLoopStartup, TheCameraHasAViewBeforeTheFirstFrame) {
  TestGame game;
  ASSERT_TRUE(game.started);
  // One camera update at start-up on a pose at the origin: a rotation only (whatever the
  // cursor's first reading turned the temporary angles to), and the cursor is then centred.
  EXPECT_EQ(game.device->callsStartingWith("setTransform View").size(), 1u);
  const Matrix& v = game.world.viewMatrix;
  EXPECT_EQ(v._41, 0);
  EXPECT_EQ(v._42, 0);
  EXPECT_EQ(v._43, 0);
  EXPECT_EQ(v._44, 1);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(v.at(r, 0) * v.at(r, 0) + v.at(r, 1) * v.at(r, 1) + v.at(r, 2) * v.at(r, 2), 1,
                1e-5);
  }
  ASSERT_FALSE(game.host.warps.empty());
  EXPECT_EQ(game.host.warps.back().x, game.panelCentre().x);
  EXPECT_EQ(game.host.warps.back().y, game.panelCentre().y);
  // The player's own angles and place are not touched by that call.
  EXPECT_EQ(game.world.cameraYaw, 0);
  EXPECT_EQ(game.world.cameraPitch, 0);
  EXPECT_EQ(game.world.player.z, 0);
}

}  // namespace
}  // namespace kestrane
