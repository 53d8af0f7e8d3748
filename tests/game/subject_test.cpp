#include "game/subject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/world.h"
#include "game/unit.h"
#include "game/vectors.h"
#include "support/game_fixture.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

TEST(SubjectInPlay, StandsInSlot12FromStartUpAndIsReplacedByTheArenaClick) {
  TestGame game;
  ASSERT_TRUE(game.started);
  tsubject& s = *game.world.subject();
  EXPECT_EQ(s.health, 10);
  EXPECT_EQ(s.y, -0.1f);
  EXPECT_EQ(s.z, 10);
  EXPECT_EQ(s.facing, 10);
  EXPECT_GE(s.x, 2.0f);
  EXPECT_LE(s.x, 4.9f);
  EXPECT_FALSE(s.held);
  ASSERT_NE(s.model, nullptr);
  EXPECT_EQ(s.model->frameCount, 1);
  EXPECT_NE(s.model->frames[0].mesh, nullptr);
  EXPECT_NE(s.model->frames[1].mesh, nullptr);  // its death frame

  // Beaten and still gliding when the match ended: the next match stands it up again, but
  // whatever glide and grip it had are its own business.
  s.health = -2;
  s.knockBack = 3;
  s.held = true;
  game.form->Button2Click();
  game.form->Panel1Click();
  EXPECT_EQ(s.health, 10);
  EXPECT_EQ(s.z, 1);
  EXPECT_EQ(s.facing, 1);
  EXPECT_EQ(s.y, -0.1f);
  EXPECT_EQ(s.knockBack, 3);
  EXPECT_TRUE(s.held);
}

TEST(SubjectInPlay, IsDrawnEveryTickInEveryMatchAndWithItsDeathFrameWhenBeaten) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  tsubject& s = *w.subject();
  game.form->Button2Click();
  game.form->Panel1Click();
  // A frame is drawn from its mesh or, seen from afar, from its cut copy (render/lod.h).
  auto meshId = [](const tmodel& m) {
    return static_cast<const RecordingDevice::RecordedMesh*>(m.mesh.get())->id;
  };
  auto cutId = [](const tmodel& m) {
    return m.cut ? static_cast<const RecordingDevice::RecordedMesh*>(m.cut.get())->id : -1;
  };
  auto drawnWith = [&](const tmodel& m) {
    for (const auto& d : game.device->draws)
      if (d.meshId == meshId(m) || d.meshId == cutId(m)) return true;
    return false;
  };
  game.device->clearRecords();
  game.tick(31);
  EXPECT_TRUE(drawnWith(s.model->frames[0]));
  EXPECT_FALSE(drawnWith(s.model->frames[1]));
  s.health = 0;
  game.device->clearRecords();
  game.tick(61);
  EXPECT_FALSE(drawnWith(s.model->frames[0]));
  EXPECT_TRUE(drawnWith(s.model->frames[1]));
}

// The subject alone, with the player at the world origin.
class Subject : public ::testing::Test {
 protected:
  Subject() {
    w.host = &host;
    auto d = std::make_unique<RecordingDevice>();
    device = d.get();
    w.device = std::move(d);
    w.units[kSubjectSlot] = std::make_unique<tsubject>();
    s().health = 10;
    s().x = 3;
    s().y = -0.1f;
    s().z = 5;
    s().facing = 1;
  }
  tsubject& s() { return *w.subject(); }
  void update() { updateSubject(w, s()); }

  ScriptedHost host;
  World w;
  RecordingDevice* device = nullptr;
};

TEST_F(Subject, SinksSlowlyToTheGroundAndStaysThere) {
  s().y = 1.0f;
  std::vector<float> heights;
  for (int t = 0; t < 16; ++t) {
    update();
    heights.push_back(s().y);
  }
  for (int t = 0; t < 12; ++t) EXPECT_NEAR(heights[t], 1.0f - 0.09f * (t + 1), 1e-5) << t;
  // 1.0 - 12 x 0.09 = -0.08 is still above the rest height: one more step, then it is held.
  EXPECT_NEAR(heights[12], -0.17f, 1e-5);
  EXPECT_EQ(heights[13], -0.1f);
  EXPECT_EQ(heights[15], -0.1f);
}

TEST_F(Subject, AThrowGlidesItAboutTwelveUnitsInEightTicks) {
  s().x = 0;
  s().z = 0;
  s().knockBack = 4;
  s().knockDir = 0;  // along +z
  const double steps[] = {0.125, 0.1633, 0.2222, 0.32, 0.5, 0.8889, 2.0, 8.0, 0, 0};
  float before = s().z;
  for (double step : steps) {
    update();
    EXPECT_NEAR(s().z - before, step, 1e-3);
    EXPECT_EQ(s().x, 0);
    before = s().z;
  }
  EXPECT_NEAR(s().z, 12.22, 0.01);
  EXPECT_EQ(s().knockBack, 0);
}

TEST_F(Subject, AStrikeGlidesItFor18Ticks) {
  s().knockBack = 9;
  s().knockDir = 1.57f;
  int moving = 0;
  for (int t = 0; t < 30; ++t) {
    const float x = s().x;
    update();
    if (s().x != x) ++moving;
  }
  EXPECT_EQ(moving, 18);
}

TEST_F(Subject, APushPastTheArenaEdgeIsPulledBackATenthOfTheOvershoot) {
  s().x = 0;
  s().z = 30;
  update();
  EXPECT_NEAR(s().z, 29.5f, 1e-4);
  EXPECT_NEAR(s().x, 0, 1e-4);
}

TEST_F(Subject, ADeadSubjectNeitherGlidesNorIsPulledBack) {
  s().health = -2;
  s().z = 30;
  s().y = 0.5f;
  s().knockBack = 4;
  update();
  EXPECT_EQ(s().z, 30);
  EXPECT_EQ(s().knockBack, 4);
  EXPECT_NEAR(s().y, 0.41f, 1e-6);  // it still sinks
  const Matrix pose = unitPose(s().x, s().y, s().z, s().facing);
  EXPECT_EQ(std::memcmp(&device->transforms[TransformState::World], &pose, sizeof pose), 0);
}

TEST_F(Subject, WhileHeldItTurnsAwayFromThePlayerAndKeepsTheRawAngleWhenLetGo) {
  // The player stands at larger z than the subject: the bearing is the raw angle less a half
  // turn, so the subject turns half round when it is let go.
  w.player.z = -9;  // world z 9
  s().held = true;
  update();
  const double raw = std::atan(-3.0 / 4.0);
  EXPECT_FLOAT_EQ(s().facing, static_cast<float>(raw));
  Matrix pose = unitPose(s().x, s().y, s().z, raw - 3.14);
  EXPECT_EQ(std::memcmp(&device->transforms[TransformState::World], &pose, sizeof pose), 0);
  s().held = false;
  update();
  pose = unitPose(s().x, s().y, s().z, s().facing);
  EXPECT_EQ(std::memcmp(&device->transforms[TransformState::World], &pose, sizeof pose), 0);
}

TEST_F(Subject, HeldLevelWithThePlayerItKeepsItsFacing) {
  s().z = 0;
  s().held = true;
  update();
  EXPECT_EQ(s().facing, 1);
}

// The subject on the left vector through whole ticks: charge, subject, vectors, in frame order.
class Ride : public Subject {
 protected:
  Ride() {
    w.viewMatrix = matrixIdentity();
    w.extraUnitCount = 0;
    w.gameMode = kModeServer;
    w.gunmanPos = {100, 0, 100};
    w.vectorPower = 2.3;
    host.setTick(40);
    for (int t = 0; t < 20; ++t) tick();
  }
  void tick() {
    advanceVectorCharge(w);
    updateSubject(w, s());
    updatePlayerVectors(w);
  }
  SegmentEntry leftTip() const {
    const int n = w.statePacket.leftSegmentCount;
    return w.statePacket.leftSegments[n];
  }
  // Puts the subject on the ground beneath the left vector's segment 5 and lets it be grabbed.
  void grab() {
    const SegmentEntry p = w.statePacket.leftSegments[5];
    s().x = p.x;
    s().y = p.y;
    s().z = p.z;
    tick();
    ASSERT_TRUE(s().held);
  }
};

TEST_F(Ride, AGrabbedSubjectRidesOnTheLeftTip) {
  grab();
  for (int t = 0; t < 10; ++t) {
    tick();
    EXPECT_TRUE(s().held);
    EXPECT_EQ(s().x, leftTip().x);
    EXPECT_EQ(s().y, leftTip().y);
    EXPECT_EQ(s().z, leftTip().z);
  }
}

TEST_F(Ride, ReleasingCtrlLetsItFallOffBelowLength5) {
  grab();
  w.vectorPower = 1.0;
  int ticks = 0;
  while (s().held && ticks < 100) {
    tick();
    ++ticks;
  }
  EXPECT_LT(w.leftVectorLength, 5);
  EXPECT_GE(w.leftVectorLength, 4.7);
  // Until the vector is in, its first segment catches the falling subject each tick and lets
  // it go again; then it sinks 0.09 a tick to the ground and stays where it fell.
  while (w.leftVectorLength > 0 && ticks < 200) {
    tick();
    ++ticks;
  }
  EXPECT_FALSE(s().held);
  const float x = s().x, y = s().y;
  tick();
  EXPECT_NEAR(s().y, y - 0.09f, 1e-5);
  EXPECT_EQ(s().x, x);
  for (int t = 0; t < 20; ++t) tick();
  EXPECT_EQ(s().y, -0.1f);
  EXPECT_EQ(s().x, x);
}

TEST_F(Ride, ReachingOutPast29ThrowsItAway) {
  grab();
  w.leftVectorBoost = 1;
  int ticks = 0;
  while (s().held && ticks < 100) {
    tick();
    ++ticks;
  }
  EXPECT_GT(w.leftVectorLength, 29);
  EXPECT_EQ(s().knockBack, 4);
  const float thrownFrom = std::hypot(s().x, s().z);
  for (int t = 0; t < 8; ++t) tick();
  EXPECT_NEAR(std::hypot(s().x, s().z) - thrownFrom, 12.2, 0.1);
  EXPECT_FALSE(s().held);
}

TEST_F(Ride, ADeadSubjectOnTheVectorIsStillThrown) {
  grab();
  s().health = -2;
  w.leftVectorBoost = 1;
  for (int t = 0; t < 12; ++t) tick();
  EXPECT_FALSE(s().held);
  EXPECT_EQ(s().knockBack, 4);  // a dead subject does not glide it off
}

}  // namespace
}  // namespace kestrane
