#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "base/world.h"
#include "game/unit.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

struct PullCase {
  float x, z;
  float expectX, expectZ;
};

class PullInsideArena : public ::testing::TestWithParam<PullCase> {};

TEST_P(PullInsideArena, MovesATenthOfTheOvershootBack) {
  const PullCase c = GetParam();
  float x = c.x, z = c.z;
  pullInsideArena(x, z);
  EXPECT_NEAR(x, c.expectX, 1e-4);
  EXPECT_NEAR(z, c.expectZ, 1e-4);
}

// Inside the disc, and anything on the line z = 0, stays put. Outside, x moves first by a tenth
// of the overshoot, then z by a tenth of the overshoot measured again.
// (30, 30): r = 42.4264, a = pi/4: x = 30 - 0.70711 * 1.74264 = 28.76777, r' = 41.56381,
// z = 30 - 0.70711 * 1.65638 = 28.82873.
// (0, -30): a = -3.14 (a half turn that is not quite pi), so x moves by sin(3.14) * 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, PullInsideArena,
                         ::testing::Values(PullCase{30, 0, 30, 0}, PullCase{0, 30, 0, 29.5f},
                                           PullCase{10, 10, 10, 10}, PullCase{0, 25, 0, 25},
                                           PullCase{30, 30, 28.76777f, 28.82873f},
                                           PullCase{0, -30, 0.00079633f, -29.5f}));

TEST(PullInsideArena, RepeatedPullsBringABodyBackInside) {
  float x = 60, z = -45;
  for (int i = 0; i < 200; ++i) pullInsideArena(x, z);
  EXPECT_LT(std::hypot(x, z), 25.01f);
}

struct BearingCase {
  float playerX, playerZ;  // the record: negated world position
  float px, pz;
  double bearing, raw;
};

class BearingFromPlayer : public ::testing::TestWithParam<BearingCase> {};

TEST_P(BearingFromPlayer, GivesTheHeadingAwayFromThePlayer) {
  const BearingCase c = GetParam();
  World w;
  w.player.x = c.playerX;
  w.player.z = c.playerZ;
  const auto b = bearingFromPlayer(w, c.px, c.pz);
  ASSERT_TRUE(b.has_value());
  EXPECT_NEAR(b->bearing, c.bearing, 1e-6);
  EXPECT_NEAR(b->raw, c.raw, 1e-6);
  // Stepping along the bearing from the point takes it further from the player.
  const double ex = -c.playerX, ez = -c.playerZ;
  const double before = std::hypot(c.px - ex, c.pz - ez);
  const double after =
      std::hypot(c.px + std::sin(b->bearing) - ex, c.pz + std::cos(b->bearing) - ez);
  EXPECT_GT(after, before + 0.99);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BearingFromPlayer,
    ::testing::Values(
        // Straight ahead along +z, and straight behind (a half turn of 3.14, not pi).
        BearingCase{0, 0, 0, 5, 0, 0}, BearingCase{0, 0, 0, -5, -3.14, 0},
        // Diagonals: the raw arctangent is what a unit keeps as its facing.
        BearingCase{0, 0, 5, 5, std::atan(1.0), std::atan(1.0)},
        BearingCase{0, 0, 5, -5, -std::atan(1.0) - 3.14, -std::atan(1.0)},
        // The player record is negated: the eye stands at world (1, 2) here.
        BearingCase{-1, -2, 1, 7, 0, 0}));

TEST(BearingFromPlayer, HasNoValueWhenThePointSharesThePlayersZ) {
  World w;
  w.player.x = -3;
  w.player.z = -4;  // the eye at world (3, 4)
  EXPECT_FALSE(bearingFromPlayer(w, 10, 4).has_value());
  EXPECT_FALSE(bearingFromPlayer(w, 3, 4).has_value());
  EXPECT_TRUE(bearingFromPlayer(w, 3, 4.5f).has_value());
}

TEST(KnockBackGlide, AFourWithDecrementHalfGlidesLongerEachTick) {
  tunit unit;
  unit.x = 1;
  unit.z = 2;
  unit.knockBack = 4.0;
  unit.knockDir = 0;  // straight along +z
  const double expected[] = {0.125, 0.163, 0.222, 0.32, 0.5, 0.889, 2.0, 8.0};
  for (double step : expected) {
    const float z0 = unit.z;
    knockBackGlide(unit, 0.5);
    EXPECT_NEAR(unit.z - z0, step, 1e-3);
    EXPECT_FLOAT_EQ(unit.x, 1);
  }
  EXPECT_EQ(unit.knockBack, 0);
  const float z0 = unit.z;
  knockBackGlide(unit, 0.5);
  EXPECT_EQ(unit.z, z0);
  EXPECT_EQ(unit.knockBack, 0);
}

TEST(KnockBackGlide, GlidesAlongItsDirectionAndClearsANegativeStrength) {
  tunit unit;
  unit.knockBack = 2.0;
  unit.knockDir = static_cast<float>(3.14 / 2);  // toward +x: a step of 2 / 4 = 0.5
  knockBackGlide(unit, 0.2);
  EXPECT_NEAR(unit.x, 0.5, 1e-4);
  EXPECT_NEAR(unit.z, 0.0, 1e-3);
  EXPECT_NEAR(unit.knockBack, 1.8, 1e-12);
  unit.knockBack = -0.6;
  knockBackGlide(unit, 0.2);
  EXPECT_EQ(unit.knockBack, 0);
}

struct SettleCase {
  float y, step, expectY;
};

class Settle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(Settle, SinksToTheRestHeight) {
  const SettleCase c = GetParam();
  tunit unit;
  unit.y = c.y;
  settle(unit, c.step);
  EXPECT_FLOAT_EQ(unit.y, c.expectY);
}

// Above the rest height a unit sinks by its step (and may overshoot for one tick); at or below
// it, it is put back at -0.1.
INSTANTIATE_TEST_SUITE_P(Cases, Settle,
                         ::testing::Values(SettleCase{0.5f, 0.3f, 0.2f},
                                           SettleCase{0.0f, 0.3f, -0.3f},
                                           SettleCase{-0.1f, 0.3f, -0.1f},
                                           SettleCase{-0.4f, 0.3f, -0.1f},
                                           SettleCase{0.5f, 0.09f, 0.41f}));

Vector3 transformPoint(const Matrix& m, float x, float y, float z) {
  return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
          x * m._13 + y * m._23 + z * m._33 + m._43};
}

TEST(UnitPose, StandsTheModelUpAndTurnsItsFrontToThePlayer) {
  World w;
  w.player.x = 0;
  w.player.z = 0;  // the player at the origin
  const float ux = 4, uz = 6;
  const auto b = bearingFromPlayer(w, ux, uz);
  ASSERT_TRUE(b.has_value());
  const Matrix m = unitPose(ux, -0.1f, uz, b->bearing);
  // The origin of the model is the unit's position.
  const Vector3 o = transformPoint(m, 0, 0, 0);
  EXPECT_FLOAT_EQ(o.x, ux);
  EXPECT_FLOAT_EQ(o.y, -0.1f);
  EXPECT_FLOAT_EQ(o.z, uz);
  // Model +z is up, scaled to 0.015 per model unit.
  const Vector3 up = transformPoint(m, 0, 0, 100);
  EXPECT_NEAR(up.y - o.y, 1.5, 1e-3);
  EXPECT_NEAR(std::hypot(up.x - o.x, up.z - o.z), 0.0, 0.02);
  // Model -y is the front: it points from the unit toward the player.
  const Vector3 front = transformPoint(m, 0, -100, 0);
  const double len = std::hypot(ux, uz);
  EXPECT_NEAR((front.x - o.x) / 1.5, -ux / len, 0.01);
  EXPECT_NEAR((front.z - o.z) / 1.5, -uz / len, 0.01);
}

TEST(InitUnit, LoadsAModelOfItsOwnAndFillsTheRecord) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  tunit unit;
  const Random before = w.random;
  initUnit(w, unit, 1, "_tree", 10, 2.5f, -0.1f, 3, 0.7f);
  ASSERT_NE(unit.ownModel, nullptr);
  EXPECT_EQ(unit.model, unit.ownModel.get());
  EXPECT_EQ(unit.model->frameCount, 1);
  Random r = before;
  EXPECT_EQ(unit.firePause, 100 + r.randomInt(30));
  EXPECT_EQ(w.random.seed(), r.seed());  // exactly one draw
  EXPECT_EQ(unit.nextBullet, 1);
  EXPECT_EQ(unit.health, 10);
  EXPECT_EQ(unit.x, 2.5f);
  EXPECT_EQ(unit.y, -0.1f);
  EXPECT_EQ(unit.z, 3);
  EXPECT_EQ(unit.facing, 0.7f);
}

TEST(InitUnit, TheRivalAndTheRemotePlayerOwnSeparateModelsAndPlainUnitsShareOne) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(w.units[k]->model, &w.gunmanAnim) << k;
  EXPECT_NE(w.rival()->model, nullptr);
  EXPECT_NE(w.rival()->model, w.remotePlayer()->model);
  EXPECT_NE(w.rival()->model, &w.gunmanAnim);
  EXPECT_EQ(w.subject()->model->frameCount, 1);
}

TEST(InitUnitShared, KeepsTheGivenModelAndResetsTheShotCycleOnly) {
  World w;
  tanimodel shared;
  tunit unit;
  unit.knockBack = 2.5;
  unit.knockDir = 1.0f;
  unit.nextBullet = 17;
  unit.bulletTravel[3] = 4.2;
  initUnitShared(w, unit, &shared, 20, 3.1f, -0.1f, 4, 10);
  EXPECT_EQ(unit.model, &shared);
  EXPECT_EQ(unit.ownModel, nullptr);
  EXPECT_EQ(unit.nextBullet, 1);
  EXPECT_GE(unit.firePause, 100);
  EXPECT_LE(unit.firePause, 129);
  EXPECT_EQ(unit.health, 20);
  EXPECT_EQ(unit.x, 3.1f);
  EXPECT_EQ(unit.z, 4);
  EXPECT_EQ(unit.facing, 10);
  // A re-placement leaves the glide and the shots in the air as they were.
  EXPECT_EQ(unit.knockBack, 2.5);
  EXPECT_EQ(unit.knockDir, 1.0f);
  EXPECT_EQ(unit.bulletTravel[3], 4.2);
}

}  // namespace
}  // namespace kestrane
