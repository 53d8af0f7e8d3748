#include "game/gunman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/world.h"
#include "game/unit.h"
#include "render/lod.h"
#include "support/game_fixture.h"
#include "support/recording_audio_backend.h"

namespace kestrane {
namespace {

// The translation of every world transform set since the records were cleared, in order.
std::vector<Vector3> worldPositions(const RecordingDevice& device) {
  std::vector<Vector3> out;
  for (const auto& c : device.callsStartingWith("setTransform World ")) {
    Vector3 v;
    if (std::sscanf(c.c_str(), "setTransform World %f %f %f", &v.x, &v.y, &v.z) == 3)
      out.push_back(v);
  }
  return out;
}

// Puts the player's eye at world (x, y, z): the record keeps the negated position.
void placeEye(World& w, float x, float y, float z) {
  w.player.x = -x;
  w.player.y = -y;
  w.player.z = -z;
}

// A running "1 на 1" match: no plain units in play.
struct DuelMatch {
  DuelMatch() {
    game.form->Button1Click();
    game.form->Panel1Click();
  }
  TestGame game;
  World& w = game.world;
};

// ---- A plain unit's bursts -----------------------------------------------------------------

struct Shot {
  int tick;
  int slot;
};

// Runs a plain unit for `ticks` ticks with the clock at clock(n) and lists its shots.
template <typename Clock>
std::vector<Shot> runUnit(TestGame& game, tunit& unit, int ticks, Clock clock,
                          std::vector<int>* pauses = nullptr) {
  std::vector<Shot> shots;
  for (int n = 1; n <= ticks; ++n) {
    game.host.setTick(clock(n));
    const int before = unit.nextBullet;
    updateGunmanUnit(game.world, unit);
    if (unit.nextBullet != before) {
      shots.push_back({n, unit.nextBullet - 1});
      if (pauses && before > kShotSlots) pauses->push_back(unit.firePause);
    }
  }
  return shots;
}

TEST(PlainUnit, FiresABurstOf25AfterItsPauseThenOneShotAndANewPause) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  placeEye(w, -15, 0, -15);  // far from the units, so no shot lands
  tunit& unit = *w.units[1];
  const int pause = unit.firePause;
  ASSERT_GE(pause, 100);
  ASSERT_LE(pause, 129);
  std::vector<int> pauses;
  const auto shots = runUnit(
      game, unit, 400, [](int n) { return 5000u + 5u * n; }, &pauses);
  ASSERT_GE(shots.size(), 27u);
  // The first burst: slots 1 to 25 on 25 successive firing ticks, the first after the pause.
  for (int k = 0; k < 25; ++k) {
    EXPECT_EQ(shots[k].tick, pause + k) << k;
    EXPECT_EQ(shots[k].slot, k + 1) << k;
  }
  // The next firing tick wraps into slot 1 and starts a pause of 100 to 139 ticks.
  EXPECT_EQ(shots[25].tick, pause + 25);
  EXPECT_EQ(shots[25].slot, 1);
  ASSERT_FALSE(pauses.empty());
  EXPECT_GE(pauses[0], 100);
  EXPECT_LE(pauses[0], 139);
  // After it the burst goes on from slot 2.
  EXPECT_EQ(shots[26].tick, pause + 25 + pauses[0]);
  EXPECT_EQ(shots[26].slot, 2);
}

TEST(PlainUnit, FiresOnlyOnTicksWhoseCountIsAMultipleOfFive) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  placeEye(w, -15, 0, -15);
  tunit& unit = *w.units[2];
  unit.firePause = 1;
  // A clock that steps 3 ms a tick: every fifth tick is a firing tick.
  auto clock = [](int n) { return 1001u + 3u * n; };
  const auto shots = runUnit(game, unit, 40, clock);
  ASSERT_EQ(shots.size(), 8u);
  for (const Shot& s : shots) EXPECT_EQ(clock(s.tick) % 5, 0u) << s.tick;
  EXPECT_EQ(shots[0].slot, 1);
  EXPECT_EQ(shots[7].slot, 8);
}

TEST(PlainUnit, ADeadUnitNeitherFiresNorMovesItsShotsAndIsDrawnOnce) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  placeEye(w, -15, 0, -15);
  tunit& unit = *w.units[3];
  unit.firePause = 0;
  unit.bulletTravel[4] = 3.0;
  unit.health = 0;
  unit.y = 0.5f;
  unit.facing = 0.25f;
  game.device->clearRecords();
  game.host.setTick(5000);
  updateGunmanUnit(w, unit);
  EXPECT_EQ(unit.nextBullet, 1);
  EXPECT_EQ(unit.bulletTravel[4], 3.0);
  EXPECT_FLOAT_EQ(unit.y, 0.2f);  // it still sinks
  // Only the body is placed (with its stored facing): no shot is drawn.
  const auto placed = worldPositions(*game.device);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_FLOAT_EQ(placed[0].x, unit.x);
  EXPECT_FLOAT_EQ(placed[0].y, unit.y);
  EXPECT_FLOAT_EQ(placed[0].z, unit.z);
  EXPECT_EQ(game.device->transforms[TransformState::World]._11,
            unitPose(unit.x, unit.y, unit.z, unit.facing)._11);
  // Drawn with the death frame, the model after the last animation frame: every subset once, in
  // order, from its copy for the cone of eyes the camera is in (or the whole mesh in none).
  const tmodel& deathFrame = w.gunmanAnim.frames[w.gunmanAnim.frameCount];
  const int32_t cone =
      lodViewCone(eyeInModel(w.viewMatrix, unitPose(unit.x, unit.y, unit.z, unit.facing)));
  const auto* death = dynamic_cast<const RecordingDevice::RecordedMesh*>(
      cone >= 0 ? deathFrame.cut.get() : deathFrame.mesh.get());
  ASSERT_NE(death, nullptr);
  const auto& draws = game.device->draws;
  ASSERT_EQ(draws.size(), static_cast<size_t>(deathFrame.count));
  const uint32_t first = cone >= 0 ? static_cast<uint32_t>(cone * deathFrame.count) : 0;
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].meshId, death->id);
    EXPECT_EQ(draws[i].subset, first + i);
  }
}

TEST(PlainUnit, ALivingUnitTurnsToThePlayerAndKeepsTheRawArctangent) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  tunit& unit = *w.units[1];
  unit.firePause = 50;
  unit.x = 3;
  unit.z = 1;
  placeEye(w, 3, 0, 10);  // straight ahead of the unit along +z: the bearing is 3.14 back
  game.device->clearRecords();
  game.host.setTick(5001);
  updateGunmanUnit(w, unit);
  EXPECT_NEAR(unit.facing, 0.0f, 1e-6);
  const Matrix drawn = game.device->transforms[TransformState::World];
  const Matrix expected = unitPose(unit.x, unit.y, unit.z, -3.14);
  EXPECT_NEAR(drawn._11, expected._11, 1e-6);
  EXPECT_NEAR(drawn._13, expected._13, 1e-6);
  EXPECT_NEAR(drawn._31, expected._31, 1e-6);
  // Slots never fired fly from the unit toward the world origin: 25 shots drawn, then the body.
  EXPECT_EQ(worldPositions(*game.device).size(), 26u);
}

TEST(PlainUnit, AKnockBackGlidesTwoNinthsThenTwoOver324ThenTwoOver036) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  placeEye(w, -15, 0, -15);
  tunit& unit = *w.units[1];
  unit.firePause = 500;
  unit.x = 3;
  unit.z = 1;
  unit.knockBack = 4.0;
  unit.knockDir = static_cast<float>(3.14 / 2);  // along +x
  const double steps[] = {2 / 9.0, 2 / 3.24, 2 / 0.36, 0};
  for (double step : steps) {
    const float x0 = unit.x;
    game.host.setTick(7001);
    updateGunmanUnit(w, unit);
    EXPECT_NEAR(unit.x - x0, step, 1e-4);
  }
}

TEST(ShotSounds, AShotIsHeardFromItsShooterAndAHitFromNowhereInParticular) {
  DuelMatch m;
  World& w = m.w;
  RecordingAudioBackend& audio = m.game.audio;
  placeEye(w, -6, 0.2f, -5);
  tunit& unit = *w.units[1];
  unit.x = 3;
  unit.y = -0.1f;
  unit.z = 2;
  unit.firePause = 1;
  audio.clearRecords();
  m.game.host.setTick(5000);
  updateGunmanUnit(w, unit);
  ASSERT_EQ(audio.playedFiles(), (std::vector<std::string>{"shot.wav"}));
  const auto& shot = audio.plays[0];
  EXPECT_TRUE(shot.positioned);
  EXPECT_FLOAT_EQ(shot.position.x, 3);
  EXPECT_FLOAT_EQ(shot.position.y, -0.1f);
  EXPECT_FLOAT_EQ(shot.position.z, 2);
  EXPECT_FLOAT_EQ(shot.listener.x, -6);
  EXPECT_FLOAT_EQ(shot.listener.y, 0.2f);
  EXPECT_FLOAT_EQ(shot.listener.z, -5);
  // The duel gunman's volley is heard from where it stands.
  w.gunmanPos = {4, 0, 9};
  m.game.form->Timer2Timer();
  ASSERT_EQ(audio.plays.size(), 2u);
  EXPECT_EQ(audio.plays[1].file, "shot.wav");
  EXPECT_FLOAT_EQ(audio.plays[1].position.x, 4);
  EXPECT_FLOAT_EQ(audio.plays[1].position.z, 9);
  shotHitsPlayer(w, 3);
  ASSERT_EQ(audio.plays.size(), 3u);
  EXPECT_EQ(audio.plays[2].file, "get.wav");
}

// ---- The flight of a shot ------------------------------------------------------------------

TEST(ShotFlight, ASlidesAlongItsLineAsThePlayerMoves) {
  DuelMatch m;
  World& w = m.w;
  // The duel gunman at (10, 0, 0) aims slot 25 along +z at height 0.3.
  w.gunmanPos = {10, 0, 0};
  w.gunmanBulletAims[25] = matrixTranslation(10, 0.3f, 10);
  w.gunmanBulletTravel[25] = 0;
  placeEye(w, 10, 0.3f, 12);  // 12 from the muzzle
  m.game.device->clearRecords();
  flyGunmanBullets(w);
  auto placed = worldPositions(*m.game.device);
  ASSERT_EQ(placed.size(), 25u);
  // travel 0.6 of a distance of 12: 0.05 of the way to the aim point.
  EXPECT_NEAR(placed[24].z, 10 * 0.6 / 12, 1e-4);
  // Every shot is the bullet model at three hundredths of its size.
  const auto* bullet = dynamic_cast<const RecordingDevice::RecordedMesh*>(w.bulletModel.mesh.get());
  ASSERT_NE(bullet, nullptr);
  ASSERT_EQ(m.game.device->draws.size(), 25 * bullet->subsetCount());
  for (const auto& d : m.game.device->draws) {
    EXPECT_EQ(d.meshId, bullet->id);
    EXPECT_EQ(d.world._11, 0.03f);
    EXPECT_EQ(d.world._22, 0.03f);
    EXPECT_EQ(d.world._33, 0.03f);
  }
  EXPECT_NEAR(placed[24].y, 0.3, 1e-5);
  // The player comes closer: with travel 1.2 and distance 3 the shot is 0.4 of the way.
  placeEye(w, 10, 0.3f, 3);
  m.game.device->clearRecords();
  flyGunmanBullets(w);
  placed = worldPositions(*m.game.device);
  EXPECT_NEAR(placed[24].z, 10 * 1.2 / 3, 1e-4);
  // And retreats: travel 1.8 of 18.
  placeEye(w, 10, 0.3f, 18);
  m.game.device->clearRecords();
  flyGunmanBullets(w);
  placed = worldPositions(*m.game.device);
  EXPECT_NEAR(placed[24].z, 10 * 1.8 / 18, 1e-4);
  EXPECT_EQ(w.gunmanBulletTravel[25], 0.6 * 3);
}

TEST(ShotFlight, HitsOnEveryTickItStaysWithinAThirdOfAUnitOfTheEye) {
  DuelMatch m;
  World& w = m.w;
  w.gunmanPos = {10, 0, 0};
  // A shot aimed 0.52 along the way to a player 3 away creeps 0.104 a tick.
  w.gunmanBulletAims[25] = matrixTranslation(10, 0.3f, 0.52f);
  w.gunmanBulletTravel[25] = 0;
  std::vector<int> hitTicks;
  for (int n = 1; n <= 45; ++n) {
    placeEye(w, 10, 0.3f, 3);  // the player held in place
    w.cameraYaw = 0;
    const float before = w.playerHealth;
    flyGunmanBullets(w);
    if (w.playerHealth < before) hitTicks.push_back(n);
    w.playerHealth = 100;
  }
  // Within 0.3 of the eye (z from 2.7 to 3.3) on ticks 26 to 31 (z = 2.704 .. 3.224): a hit
  // does not remove the shot.
  EXPECT_EQ(hitTicks, (std::vector<int>{26, 27, 28, 29, 30, 31}));
}

TEST(ShotFlight, ANeverFiredSlotFliesFromTheShooterTowardTheOrigin) {
  DuelMatch m;
  World& w = m.w;
  w.gunmanPos = {10, 0, 0};
  w.gunmanBulletAims[1] = Matrix{};
  w.gunmanBulletTravel[1] = 0;
  placeEye(w, 10, 0, 5);  // d = sqrt(25 + 0.09)
  m.game.device->clearRecords();
  flyGunmanBullets(w);
  const auto placed = worldPositions(*m.game.device);
  const double f = 0.6 / std::sqrt(25.09);
  EXPECT_NEAR(placed[0].x, 10 - 10 * f, 1e-4);
  EXPECT_NEAR(placed[0].y, 0.3 - 0.3 * f, 1e-5);
  EXPECT_NEAR(placed[0].z, 0, 1e-6);
}

TEST(ShotFlight, AnEyeExactlyAtTheMuzzleNeitherHitsNorDrawsThatShot) {
  DuelMatch m;
  World& w = m.w;
  w.gunmanPos = {10, 0, 0};
  placeEye(w, 10, 0.3f, 0);
  w.gunmanBulletAims[25] = matrixTranslation(10, 0.3f, 0);
  m.game.device->clearRecords();
  flyGunmanBullets(w);
  EXPECT_EQ(w.playerHealth, 100);
  for (const Vector3& p : worldPositions(*m.game.device)) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  EXPECT_EQ(w.gunmanBulletTravel[25], 0.6);  // its travel still goes on
}

// Repeats a shot that lands right on the eye and lists the damage of each hit.
template <typename Fly>
std::set<float> damagesOfRepeatedHits(World& w, Fly fly, double& travel, Matrix& aim, float sx,
                                      float sz, int hits) {
  std::set<float> seen;
  for (int n = 0; n < hits; ++n) {
    placeEye(w, sx, 0.3f, sz + 5);
    aim = matrixTranslation(sx, 0.3f, sz + 5);
    travel = 5 - 0.6;  // this tick it reaches the eye
    w.playerHealth = 100;
    fly();
    seen.insert(std::round((100 - w.playerHealth) * 10) / 10);
  }
  return seen;
}

TEST(ShotDamage, ADuelGunmansShotCostsThreeToSeven) {
  DuelMatch m;
  World& w = m.w;
  w.gunmanPos = {10, 0, 0};
  const auto seen = damagesOfRepeatedHits(
      w, [&] { flyGunmanBullets(w); }, w.gunmanBulletTravel[25], w.gunmanBulletAims[25], 10, 0,
      200);
  EXPECT_EQ(seen, (std::set<float>{3, 4, 5, 6, 7}));
}

TEST(ShotDamage, APlainUnitsShotCostsSixTenthsToOneAndFourTenths) {
  DuelMatch m;
  World& w = m.w;
  tunit& unit = *w.units[1];
  unit.x = 10;
  unit.z = 0;
  unit.health = 20;
  const auto seen = damagesOfRepeatedHits(
      w,
      [&] {
        unit.firePause = 500;
        m.game.host.setTick(9001);
        updateGunmanUnit(w, unit);
      },
      unit.bulletTravel[25], unit.bulletAim[25], 10, 0, 200);
  EXPECT_EQ(seen, (std::set<float>{0.6f, 0.8f, 1.0f, 1.2f, 1.4f}));
}

// ---- What a hit does -----------------------------------------------------------------------

struct HitCase {
  float eyeHeight;  // above the ground
  float yawDegrees;
  bool knockedDown;
};

class ShotHitsPlayer : public ::testing::TestWithParam<HitCase> {};

TEST_P(ShotHitsPlayer, CostsHealthCollapsesTheVectorsAndPushesThePlayerBack) {
  const HitCase c = GetParam();
  DuelMatch m;
  World& w = m.w;
  placeEye(w, 1, c.eyeHeight, 2);
  w.cameraYaw = c.yawDegrees;
  w.jumpTicks = 7;
  w.flipDir = 0;
  w.rightVectorLength = 30;
  w.leftVectorLength = 10;
  w.playerHealth = 50.4f;
  shotHitsPlayer(w, 5);
  EXPECT_FLOAT_EQ(w.playerHealth, 45.4f);
  EXPECT_EQ(m.game.host.caption(Component::edit1), "45");  // shown at once
  EXPECT_EQ(w.rightVectorLength, 9);
  EXPECT_EQ(w.leftVectorLength, -1);
  // Pushed 0.1 back against the view direction (yaw in the game's 57 degrees a radian).
  const double yaw = c.yawDegrees / 57.0;
  EXPECT_NEAR(-w.player.x, 1 - std::sin(yaw) * 0.1, 1e-5);
  EXPECT_NEAR(-w.player.z, 2 - std::cos(yaw) * 0.1, 1e-5);
  if (c.knockedDown) {
    EXPECT_EQ(w.player.y, 0);
    EXPECT_EQ(w.jumpTicks, 0);
    EXPECT_EQ(w.flipDir, 1);
  } else {
    EXPECT_FLOAT_EQ(-w.player.y, c.eyeHeight);
    EXPECT_EQ(w.jumpTicks, 7);
    EXPECT_EQ(w.flipDir, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShotHitsPlayer,
                         ::testing::Values(HitCase{0, 0, false}, HitCase{0.5f, 90, false},
                                           HitCase{0.51f, 0, true}, HitCase{2, -45, true}));

// ---- The duel gunman's volley clock --------------------------------------------------------

TEST(Timer2, FirstShotFiveSecondsInThenEveryFifteenAndFiveAfterTheTableWraps) {
  DuelMatch m;
  World& w = m.w;
  ScriptedHost& host = m.game.host;
  // Event times in ms after the match starts; setting the interval restarts the period.
  std::vector<std::pair<int, int>> shots;  // (time, slot)
  int now = 0;
  while (shots.size() < 28) {
    now += host.timerInterval(TimerId::Timer2);
    const int slot = w.gunmanNextBullet > 25 ? 1 : w.gunmanNextBullet;
    m.game.form->Timer2Timer();
    shots.push_back({now, slot});
    EXPECT_EQ(w.gunmanBulletTravel[slot], 0);
  }
  EXPECT_EQ(shots[0], std::make_pair(5000, 1));
  EXPECT_EQ(shots[1], std::make_pair(20000, 2));
  EXPECT_EQ(shots[24], std::make_pair(5000 + 24 * 15000, 25));
  EXPECT_EQ(shots[25], std::make_pair(5000 + 25 * 15000, 1));  // wraps, then 5 s
  EXPECT_EQ(shots[26], std::make_pair(10000 + 25 * 15000, 2));
  EXPECT_EQ(shots[27], std::make_pair(25000 + 25 * 15000, 3));
}

TEST(Timer2, AShotAimsAtThePlayersEyeWithASmallJitter) {
  DuelMatch m;
  World& w = m.w;
  w.player = PlayerPose{-3, -0.2f, -4};
  m.game.host.moveCursor(m.game.panelCentre());
  m.game.tick(1001);  // a camera update on this pose
  m.game.form->Timer2Timer();
  const Vector3 aim = w.gunmanBulletAims[1].translation();
  // The jitter is at most 0.125 per axis.
  EXPECT_NEAR(aim.x, -w.player.x, 0.126);
  EXPECT_NEAR(aim.y, -w.player.y, 0.126);
  EXPECT_NEAR(aim.z, -w.player.z, 0.126);
}

TEST(Timer2, EventsOutsideAMatchChangeNothingNotEvenTheInterval) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.host.setTimerInterval(TimerId::Timer2, 1234);
  const uint32_t seed = w.random.seed();
  for (int i = 0; i < 3; ++i) game.form->Timer2Timer();
  EXPECT_EQ(game.host.timerInterval(TimerId::Timer2), 1234);
  EXPECT_EQ(w.gunmanNextBullet, 1);
  EXPECT_EQ(w.random.seed(), seed);
  EXPECT_EQ(w.gunmanBulletAims[1].translation().x, 0);
}

// ---- The "мясо" line-up --------------------------------------------------------------------

TEST(MeatLineUp, PlacesUnitsOneToFiveAlongZWithXFromTwoToFourPointNine) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  const float sixthX = w.units[6]->x;
  game.form->Button3Click();
  game.form->Panel1Click();
  EXPECT_EQ(w.extraUnitCount, 5);
  for (int k = 1; k <= 5; ++k) {
    const tunit& u = *w.units[k];
    EXPECT_EQ(u.z, static_cast<float>(k));
    EXPECT_EQ(u.y, -0.1f);
    EXPECT_EQ(u.health, 20);
    EXPECT_GE(u.x, 2.0f);
    EXPECT_LE(u.x, 4.9f);
    // In steps of a tenth.
    EXPECT_NEAR(u.x * 10, std::round(u.x * 10), 1e-4);
  }
  EXPECT_EQ(w.units[6]->x, sixthX);  // the sixth stays out of play
}

TEST(MeatLineUp, TheTickUpdatesExactlyTheUnitsInPlay) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Button3Click();
  game.form->Panel1Click();
  const int pause6 = w.units[6]->firePause;
  std::vector<int> pauses;
  for (int k = 1; k <= 5; ++k) pauses.push_back(w.units[k]->firePause);
  game.host.moveCursor(game.panelCentre());
  game.tick(1001);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(w.units[k]->firePause, pauses[k - 1] - 1) << k;
  EXPECT_EQ(w.units[6]->firePause, pause6);
  EXPECT_EQ(w.unitIndex, 6);
}

}  // namespace
}  // namespace kestrane
