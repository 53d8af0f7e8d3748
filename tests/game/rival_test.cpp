// The rival fighter: her jump, walk and glide, her four vectors, her strikes and her defeat.
#include "game/rival.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

// A world holding only the rival, a player, a two-subset segment model and a two-frame body.
class RivalTest : public ::testing::Test {
 protected:
  RivalTest() {
    w.host = &host;
    auto d = std::make_unique<RecordingDevice>();
    device = d.get();
    w.device = std::move(d);
    w.units[kRivalSlot] = std::make_unique<tveyrin>();
    rival = w.rival();

    MeshData segment;
    segment.subsets.resize(2);
    w.bulletModel.mesh = device->createMesh(segment);
    segmentMesh = meshId(*w.bulletModel.mesh);
    w.bulletModel.count = 2;
    w.bulletModel.materials.resize(2);
    w.bulletModel.textures[0] = device->createTexture(ImageData{1, 1, {255, 0, 0, 255}});
    w.vectorTexture = device->createTexture(ImageData{1, 1, {0, 255, 0, 255}});
    vectorTextureId = textureId(w.vectorTexture);

    MeshData bodyData;
    bodyData.subsets.resize(1);
    body.frameCount = 1;
    for (int f = 0; f < 2; ++f) {
      body.frames[f].mesh = device->createMesh(bodyData);
      body.frames[f].count = 1;
      body.frames[f].materials.resize(1);
    }
    aliveMesh = meshId(*body.frames[0].mesh);
    deadMesh = meshId(*body.frames[1].mesh);
    rival->model = &body;

    rival->health = 100;
    rival->nextBullet = 1;
    rival->firePause = 1000;  // vectors stand still unless a test says otherwise
    rival->attackVector = 1;
    host.setTick(1);  // not a re-aim tick
    w.matchRunning = true;
  }

  static int meshId(const Mesh& m) {
    return dynamic_cast<const RecordingDevice::RecordedMesh&>(m).id;
  }
  static int textureId(const TexturePtr& t) {
    return dynamic_cast<const RecordingDevice::RecordedTexture&>(*t).id;
  }

  void placeRival(float x, float y, float z) {
    rival->x = x;
    rival->y = y;
    rival->z = z;
  }
  // The player record keeps the negated position.
  void placePlayer(float x, float y, float z) { w.player = {-x, -y, -z, 0, 0}; }
  Vector3 playerAt() const { return {-w.player.x, -w.player.y, -w.player.z}; }
  void setTrailPoint(int k, int i, Vector3 p) {
    rival->vectorTrail[k][i]._41 = p.x;
    rival->vectorTrail[k][i]._42 = p.y;
    rival->vectorTrail[k][i]._43 = p.z;
  }
  std::vector<RecordingDevice::Draw> drawsOf(int mesh) const {
    std::vector<RecordingDevice::Draw> out;
    for (const auto& d : device->draws)
      if (d.meshId == mesh) out.push_back(d);
    return out;
  }
  // One round of the four growth steps that a frame past the start-up delay runs.
  void growRound() {
    for (int k = 1; k <= 4; ++k) growRivalVector(w, *rival, k);
  }

  RecordingAudioBackend sound;  // outlives the world's sounds
  World w;
  ScriptedHost host;
  RecordingDevice* device = nullptr;
  tveyrin* rival = nullptr;
  tanimodel body;
  int segmentMesh = 0, aliveMesh = 0, deadMesh = 0, vectorTextureId = 0;
};

float distanceTo(const Vector3& a, float x, float y, float z) {
  return std::hypot(a.x - x, a.y - y, a.z - z);
}

// --- Movement -----------------------------------------------------------------------------

TEST_F(RivalTest, AFullJumpRisesTo2Point8AndLandsIn100FramesWalkingTripleWhileRising) {
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0, -20);
  rival->jumpTimer = 100;                     // as the take-off leaves it
  rival->walkHeading = std::numbers::pi / 2;  // straight along +x
  const uint32_t seed = w.random.seed();
  float highest = 0;
  for (int frame = 1; frame <= 100; ++frame) {
    host.setTick(2 * frame + 1);
    const float before = rival->x;
    updateRival(w, *rival);
    const double step = rival->x - before;
    EXPECT_NEAR(step, frame <= 50 ? 0.1 : 1.0 / 30, 1e-5) << frame;
    highest = std::max(highest, rival->y);
    if (frame == 50) {
      EXPECT_NEAR(rival->y, 2.8f, 1e-4);
    }
  }
  EXPECT_NEAR(highest, 2.8f, 1e-4);
  EXPECT_NEAR(rival->y, 0.3f, 1e-5);
  EXPECT_EQ(rival->jumpTimer, 0);
  // No take-off draw was made while she was in the air; back on the ground she draws again.
  EXPECT_EQ(w.random.seed(), seed);
  updateRival(w, *rival);
  EXPECT_NE(w.random.seed(), seed);
}

TEST_F(RivalTest, PlacementHeightBecomesGroundHeightOnTheFirstFrame) {
  placeRival(0, kUnitRestHeight, 0);
  placePlayer(0, 0, -20);
  rival->jumpTimer = 0;
  // Skip the draws that would make her take off.
  for (Random probe = w.random; probe.randomInt(430) < 5; probe = w.random) w.randomInt(430);
  updateRival(w, *rival);
  EXPECT_EQ(rival->jumpTimer, 0);
  EXPECT_FLOAT_EQ(rival->y, 0.3f);
}

struct WalkCase {
  int32_t nextBullet;
  bool away;
};

class RivalWalk : public RivalTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RivalWalk, BacksAwayUntilHerVectorsHaveGrownTwiceThenClosesIn) {
  const WalkCase c = GetParam();
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0, -8);
  rival->jumpTimer = 30;  // falling: no take-off draw, plain walking speed
  rival->nextBullet = c.nextBullet;
  host.setTick(20 * 7);  // a re-aim tick
  const float before = distanceTo(playerAt(), rival->x, 0, rival->z);
  updateRival(w, *rival);
  const float after = distanceTo(playerAt(), rival->x, 0, rival->z);
  EXPECT_NEAR(std::abs(after - before), 1.0 / 30, 0.005);
  EXPECT_EQ(after > before, c.away);
  // The error on the heading stays within 20 degrees of the straight line.
  const double along = std::abs(std::cos(rival->walkHeading));
  EXPECT_GE(along, std::cos(20.0 / 57));
}

INSTANTIATE_TEST_SUITE_P(Delay, RivalWalk,
                         ::testing::Values(WalkCase{1, true}, WalkCase{2, true}, WalkCase{3, false},
                                           WalkCase{26, false}));

TEST_F(RivalTest, KeepsHerHeadingOffReAimTicksAndWhenLevelWithThePlayer) {
  struct {
    uint32_t tick;
    float playerZ;
  } cases[] = {{21, -8}, {40, 5}};  // an off tick; a re-aim tick with the player at her z
  for (const auto& c : cases) {
    placeRival(0, 0.3f, 5);
    rival->jumpTimer = 30;
    rival->walkHeading = 1.0;
    placePlayer(3, 0, c.playerZ);
    host.setTick(c.tick);
    const uint32_t seed = w.random.seed();
    updateRival(w, *rival);
    EXPECT_EQ(rival->walkHeading, 1.0) << c.tick;
    EXPECT_EQ(w.random.seed(), seed) << c.tick;
  }
}

TEST_F(RivalTest, AHitGlidesHerTenNinthsThenTenThenStops) {
  placeRival(0, 0.3f, 0);
  placePlayer(-10, 0, -10);
  rival->jumpTimer = 30;
  rival->walkHeading = std::numbers::pi / 2;  // walking moves x only
  rival->knockBack = 4.0;
  rival->knockDir = 0;  // the glide moves z only
  const double expected[] = {10.0 / 9, 10.0, 0, 0};
  for (double step : expected) {
    const float before = rival->z;
    updateRival(w, *rival);
    EXPECT_NEAR(rival->z - before, step, 1e-4);
  }
  EXPECT_EQ(rival->knockBack, 0);
}

TEST_F(RivalTest, IsDrawnAliveWithHerFirstFrameWhereSheStands) {
  placeRival(2, 0.3f, 3);
  placePlayer(-4, 0, -5);
  rival->jumpTimer = 30;
  updateRival(w, *rival);
  const auto alive = drawsOf(aliveMesh);
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_FLOAT_EQ(alive[0].world._41, rival->x);
  EXPECT_FLOAT_EQ(alive[0].world._42, rival->y);
  EXPECT_FLOAT_EQ(alive[0].world._43, rival->z);
  EXPECT_TRUE(drawsOf(deadMesh).empty());
  EXPECT_EQ(body.frameTick, 1);
  // Her facing is the raw arctangent toward the player (dz < 0 here).
  EXPECT_NEAR(rival->facing, std::atan((-4.0 - rival->x) / (-5.0 - rival->z)), 1e-6);
}

// --- Defeat -------------------------------------------------------------------------------

TEST_F(RivalTest, BeatenSheEndsTheMatchWithHerBoxAndLiesStill) {
  placeRival(2, 0.3f, 3);
  placePlayer(-4, 0, -5);
  rival->health = -2;
  rival->facing = 0.7f;
  rival->knockBack = 4;
  rival->jumpTimer = 70;
  rival->vectorLength = {0, 20, 20, 20, 20};
  bool runningWhileOpen = true;
  size_t fallenWhileOpen = 1;
  host.onMessageBox = [&] {
    runningWhileOpen = w.matchRunning;
    fallenWhileOpen = drawsOf(deadMesh).size();
  };
  updateRival(w, *rival);

  EXPECT_EQ(w.rivalHealth, -2);
  // The match is over before her box opens (the form stops its clock around the box and brings
  // the menu back after it), and she falls once it is closed.
  EXPECT_FALSE(w.matchRunning);
  EXPECT_FALSE(runningWhileOpen);
  EXPECT_EQ(fallenWhileOpen, 0u);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, ":)");
  EXPECT_EQ(host.boxes[0].caption, "вы победили");
  // Only the fallen body is drawn, turned by her stored facing, and the animation stands still.
  EXPECT_TRUE(drawsOf(segmentMesh).empty());
  EXPECT_TRUE(drawsOf(aliveMesh).empty());
  const auto dead = drawsOf(deadMesh);
  ASSERT_EQ(dead.size(), 1u);
  const Matrix pose = unitPose(2, 0.3f, 3, 0.7f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(dead[0].world.at(r, c), pose.at(r, c));
  EXPECT_EQ(body.frameTick, 0);
  // Nothing else of her update ran.
  EXPECT_EQ(rival->x, 2);
  EXPECT_EQ(rival->y, 0.3f);
  EXPECT_EQ(rival->z, 3);
  EXPECT_EQ(rival->knockBack, 4);
  EXPECT_EQ(rival->jumpTimer, 70);
  EXPECT_EQ(rival->facing, 0.7f);
}

// --- Vector growth and trail --------------------------------------------------------------

struct DelayCase {
  int32_t firePause;
  int32_t growthSteps;
};

class RivalDelay : public RivalTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(RivalDelay, GrowthStartsInThePassWhereTheDelayRunsOut) {
  const DelayCase c = GetParam();
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0, -6);
  rival->jumpTimer = 30;
  rival->firePause = c.firePause;
  rival->attackVector = 3;
  updateRival(w, *rival);
  EXPECT_EQ(rival->firePause, std::max(0, c.firePause - 4));
  EXPECT_EQ(rival->nextBullet, 1 + c.growthSteps);
  for (int k = 1; k <= 4; ++k) {
    const double perStep = k == 3 ? 0.3 : 0.1;
    EXPECT_NEAR(rival->vectorLength[k], perStep * c.growthSteps, 1e-5) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, RivalDelay,
                         ::testing::Values(DelayCase{0, 4}, DelayCase{1, 4}, DelayCase{2, 3},
                                           DelayCase{4, 1}, DelayCase{5, 0}, DelayCase{129, 0}));

TEST_F(RivalTest, NearTheAttackVectorReachesAbout25AndTheOthersJustPast10) {
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0, -6);
  rival->attackVector = 2;
  for (int frame = 1; frame <= 60; ++frame) {
    const float attackBefore = rival->vectorLength[2];
    const float restBefore = rival->vectorLength[1];
    growRound();
    if (frame <= 20) {
      EXPECT_NEAR(rival->vectorLength[2] - attackBefore, 1.2, 1e-4) << frame;
      EXPECT_NEAR(rival->vectorLength[1] - restBefore, 0.4, 1e-4) << frame;
    }
    if (frame >= 7) {
      EXPECT_GE(rival->nextBullet, 25) << frame;
      EXPECT_LE(rival->nextBullet, 26) << frame;
    }
    if (frame >= 21) {
      EXPECT_GE(rival->vectorLength[2], 24.9f - 1e-4f) << frame;
      EXPECT_LE(rival->vectorLength[2], 25.3f + 1e-4f) << frame;
      EXPECT_EQ(roundHalfEven(rival->vectorLength[2]), 25) << frame;
    }
  }
  for (int k : {1, 3, 4}) {
    EXPECT_GE(rival->vectorLength[k], 10.0f) << k;
    EXPECT_LT(rival->vectorLength[k], 10.11f) << k;
    EXPECT_EQ(roundHalfEven(rival->vectorLength[k]), 10) << k;
  }
}

TEST_F(RivalTest, BeyondTheNearRangeEveryVectorShrinksAwayAndNothingIsDrawn) {
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0, -12);
  rival->vectorLength = {0, 25.1f, 10.05f, 3.0f, 0};
  for (int frame = 1; frame <= 70; ++frame) {
    const auto before = rival->vectorLength;
    growRound();
    for (int k = 1; k <= 4; ++k) {
      if (before[k] > 0.4f) {
        EXPECT_NEAR(before[k] - rival->vectorLength[k], 0.4, 1e-4) << k;
      }
    }
  }
  for (int k = 1; k <= 4; ++k) {
    EXPECT_LE(rival->vectorLength[k], 0.0f) << k;
    EXPECT_GT(rival->vectorLength[k], -0.1f - 1e-5f) << k;
  }
  rival->jumpTimer = 30;
  updateRival(w, *rival);
  EXPECT_TRUE(drawsOf(segmentMesh).empty());
  EXPECT_EQ(drawsOf(aliveMesh).size(), 1u);
}

TEST_F(RivalTest, TheTrailHeadJumpsToThePlayerAndThePointsBehindCreepAQuarter) {
  placeRival(0, 0.3f, 0);
  placePlayer(4, -2, 8);
  // The first growth step of a match smooths nothing.
  growRivalVector(w, *rival, 2);
  EXPECT_EQ(rival->vectorTrail[2][25].translation().x, 4);
  EXPECT_EQ(rival->vectorTrail[2][25].translation().y, -2);
  EXPECT_EQ(rival->vectorTrail[2][25].translation().z, 8);
  EXPECT_EQ(rival->vectorTrail[2][24].translation().x, 0);
  EXPECT_EQ(rival->vectorTrail[1][25].translation().x, 0);  // only the vector of this pass

  // Later, each point moves toward the one above it as it stood before this step.
  rival->nextBullet = 25;
  setTrailPoint(2, 1, {8, 0, 0});
  setTrailPoint(2, 2, {0, 4, 0});
  growRivalVector(w, *rival, 2);
  const Vector3 p1 = rival->vectorTrail[2][1].translation();
  EXPECT_FLOAT_EQ(p1.x, 6);
  EXPECT_FLOAT_EQ(p1.y, 1);
  EXPECT_FLOAT_EQ(rival->vectorTrail[2][2].translation().y, 3);
  EXPECT_FLOAT_EQ(rival->vectorTrail[2][23].translation().x, 0);
  EXPECT_FLOAT_EQ(rival->vectorTrail[2][24].translation().x, 1);
  EXPECT_FLOAT_EQ(rival->vectorTrail[2][24].translation().y, -0.5f);
  EXPECT_FLOAT_EQ(rival->vectorTrail[2][24].translation().z, 2);
  EXPECT_EQ(rival->nextBullet, 26);
  // The next step brings the count back to 25 before smoothing.
  growRivalVector(w, *rival, 2);
  EXPECT_EQ(rival->nextBullet, 26);
}

// --- Segment placement and drawing --------------------------------------------------------

struct RootCase {
  int k;
  float dx, dy, dz;  // offset of segment 15 from her position, player along (3, 4)
};

class RivalRoots : public RivalTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RivalRoots, SegmentFifteenSitsOnItsRootAndTwentyOnItsTrailPoint) {
  const RootCase c = GetParam();
  // The player 5 from her ground point along (0.6, 0.8): segment 20's pull is exactly 1.
  placeRival(1, 0.3f, 2);
  placePlayer(4, 0.3f, 6);
  setTrailPoint(c.k, 15, {-7, 9, 11});
  setTrailPoint(c.k, 20, {10, 1, -3});
  host.setTick(570);
  drawRivalVector(w, *rival, c.k, 15);
  drawRivalVector(w, *rival, c.k, 20);
  const auto draws = drawsOf(segmentMesh);
  ASSERT_EQ(draws.size(), 4u);  // two subsets each
  const Matrix& s15 = draws[0].world;
  EXPECT_NEAR(s15._41, 1 + c.dx, 1e-5);
  EXPECT_NEAR(s15._42, 0.3 + c.dy + std::sin(570.0 / 57 + 15) / 100, 1e-5);
  EXPECT_NEAR(s15._43, 2 + c.dz, 1e-5);
  const Matrix& s20 = draws[2].world;
  EXPECT_NEAR(s20._41, 10, 1e-4);
  EXPECT_NEAR(s20._42, 1 + std::sin(570.0 / 57 + 20) / 100, 1e-4);
  EXPECT_NEAR(s20._43, -3, 1e-4);
  // A tenth of the model's size.
  for (const auto& d : draws) {
    EXPECT_FLOAT_EQ(d.world._11, 0.1f);
    EXPECT_FLOAT_EQ(d.world._22, 0.1f);
    EXPECT_FLOAT_EQ(d.world._33, 0.1f);
    EXPECT_FLOAT_EQ(d.world._44, 1.0f);
  }
  EXPECT_NEAR(rival->segmentPull[c.k][20], 5.0, 1e-12);
  EXPECT_NEAR(rival->segmentPull[c.k][15], 0.0, 1e-12);
  EXPECT_EQ(w.playerHealth, 100);
}

// h = 0.08 * 15 = 1.2, v = 0.03 * 15 = 0.45, sin = 0.6, cos = 0.8.
INSTANTIATE_TEST_SUITE_P(Vectors, RivalRoots,
                         ::testing::Values(RootCase{1, -0.72f, -0.45f, 0.96f},
                                           RootCase{2, 0.72f, -0.45f, -0.96f},
                                           RootCase{3, -0.72f, 0.45f, 0.96f},
                                           RootCase{4, 0.72f, 0.45f, -0.96f}));

TEST_F(RivalTest, PullFactorBendsShortVectorsBehindTheirRoots) {
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0.3f, 5);
  const double expected[][2] = {{1, -0.7}, {7, -2.8}, {8, -2.8}, {14, -0.7}, {15, 0}, {25, 12.5}};
  for (const auto& e : expected) {
    drawRivalVector(w, *rival, 1, static_cast<int32_t>(e[0]));
    EXPECT_NEAR(rival->segmentPull[1][static_cast<int>(e[0])], e[1], 1e-9) << e[0];
  }
}

TEST_F(RivalTest, SegmentsWearTheVectorTextureWhereTheModelHasATexture) {
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0, -20);
  const TexturePtr other = device->createTexture(ImageData{1, 1, {0, 0, 255, 255}});
  struct {
    bool first, second;
    int firstTexture, secondTexture;
  } cases[] = {{true, false, vectorTextureId, vectorTextureId},
               {false, true, textureId(other), vectorTextureId},
               {false, false, textureId(other), textureId(other)}};
  for (const auto& c : cases) {
    w.bulletModel.textures[0] = c.first ? other : nullptr;
    w.bulletModel.textures[1] = c.second ? other : nullptr;
    device->setTexture(0, other);
    device->clearRecords();
    drawRivalVector(w, *rival, 1, 3);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[0].subset, 0u);
    EXPECT_EQ(device->draws[0].textureId, c.firstTexture);
    EXPECT_EQ(device->draws[1].subset, 1u);
    EXPECT_EQ(device->draws[1].textureId, c.secondTexture);
  }
}

struct DegenerateCase {
  const char* name;
  float playerX;
};

class RivalDegenerate : public RivalTest, public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(RivalDegenerate, LevelWithThePlayerOrUnderHimTheSegmentsStayFinite) {
  const DegenerateCase c = GetParam();
  // She walks 1/30 along +z before her vectors are placed: the player waits level with that.
  placeRival(2, 0.3f, 4);
  placePlayer(c.playerX, 0.3f, static_cast<float>(4 + 1.0 / 30));
  rival->vectorLength = {0, 12, 12, 12, 12};
  for (int k = 1; k <= 4; ++k)
    for (int i = 1; i <= 25; ++i) setTrailPoint(k, i, {5, 1, 9});
  rival->jumpTimer = 30;
  rival->walkHeading = 0;
  updateRival(w, *rival);
  ASSERT_FALSE(device->draws.empty());
  for (const auto& d : device->draws) {
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) ASSERT_TRUE(std::isfinite(d.world.at(r, col))) << c.name;
  }
  EXPECT_TRUE(std::isfinite(rival->x) && std::isfinite(rival->z) && std::isfinite(rival->facing));
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(std::isfinite(rival->segmentRoot[k].x)) << c.name;
    EXPECT_TRUE(std::isfinite(rival->segmentRoot[k].z)) << c.name;
  }
  EXPECT_TRUE(std::isfinite(w.player.x) && std::isfinite(w.player.z)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RivalDegenerate,
                         ::testing::Values(DegenerateCase{"LevelRight", 8},
                                           DegenerateCase{"LevelLeft", -3},
                                           DegenerateCase{"OnHerGroundPoint", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RivalTest, LevelWithThePlayerTheRootsSpreadAlongTheLineToHim) {
  placeRival(2, 0.3f, 4);
  for (float side : {1.0f, -1.0f}) {
    placePlayer(2 + 6 * side, 0, 4);
    device->clearRecords();
    drawRivalVector(w, *rival, 1, 15);  // on its root: no pull
    ASSERT_EQ(device->draws.size(), 2u);
    // Vector 1 roots at x - sin(angle) * h, the angle a quarter turn toward the player's side.
    EXPECT_NEAR(device->draws[0].world._41, 2 - side * 1.2f, 1e-5) << side;
    EXPECT_NEAR(device->draws[0].world._43, 4, 1e-5) << side;
  }
}

TEST_F(RivalTest, WithThePlayerOnHerGroundPointEverySegmentSitsOnItsRoot) {
  placeRival(2, 0.3f, 4);
  for (int i : {3, 15, 25}) {
    placePlayer(2, 0.3f, 4);  // a strike pushes him off again
    setTrailPoint(2, i, {9, 9, 9});
    device->clearRecords();
    drawRivalVector(w, *rival, 2, i);
    ASSERT_EQ(device->draws.size(), 2u);
    const auto root = rival->segmentRoot[2];
    EXPECT_FLOAT_EQ(device->draws[0].world._41, root.x) << i;
    EXPECT_FLOAT_EQ(device->draws[0].world._43, root.z) << i;
    EXPECT_NEAR(device->draws[0].world._42, root.y, 0.0101) << i;
  }
}

// --- Strikes ------------------------------------------------------------------------------

TEST_F(RivalTest, AStrikeHurtsShortensPushesAndRedrawsTheAttackVector) {
  w.playerHealth = 50.5f;
  w.rightVectorLength = 20;
  w.leftVectorLength = 0;
  rival->vectorLength = {0, 0, 17, 0, 0};
  placePlayer(1, 0, 1);
  w.cameraYaw = 0;
  Random probe = w.random;
  const int32_t attack = 1 + probe.randomInt(4);
  const int32_t damage = 3 + probe.randomInt(5);
  ASSERT_EQ(damage, 3);  // the generator's second draw from its start

  rivalHitsPlayer(w, *rival, 2);

  EXPECT_EQ(rival->vectorLength[2], 8.5f);
  EXPECT_EQ(rival->attackVector, attack);
  EXPECT_EQ(w.playerHealth, 47.5f);
  EXPECT_EQ(host.caption(Component::edit1), "48");  // 47.5 rounds to the even 48
  EXPECT_EQ(w.rightVectorLength, 4);
  EXPECT_EQ(w.leftVectorLength, -6);
  // Facing +z at yaw 0, the push is 1.1 straight back.
  EXPECT_NEAR(playerAt().x, 1, 1e-6);
  EXPECT_NEAR(playerAt().z, 1 - 1.1, 1e-6);
  EXPECT_EQ(w.flipDir, 0);
}

TEST_F(RivalTest, StrikeDamageAlwaysLiesBetween3And7AndTheAttackVectorBetween1And4) {
  std::set<int> damages, attacks;
  for (int n = 0; n < 400; ++n) {
    const float before = w.playerHealth;
    rivalHitsPlayer(w, *rival, 1 + n % 4);
    damages.insert(static_cast<int>(before - w.playerHealth));
    attacks.insert(rival->attackVector);
  }
  EXPECT_EQ(damages, (std::set<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(attacks, (std::set<int>{1, 2, 3, 4}));
}

struct PushCase {
  float yaw;
  float worldDx, worldDz;
};

class RivalPush : public RivalTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(RivalPush, PushesThePlayerBackFromHisViewDirection) {
  const PushCase c = GetParam();
  placePlayer(3, 0, -2);
  w.cameraYaw = c.yaw;
  rivalHitsPlayer(w, *rival, 1);
  // 1.57 and 3.14 are not quite a quarter and a half turn: allow the sliver they leave.
  EXPECT_NEAR(playerAt().x - 3, c.worldDx, 2e-3);
  EXPECT_NEAR(playerAt().z + 2, c.worldDz, 2e-3);
  EXPECT_EQ(playerAt().y, 0);
}

// A quarter turn in the game's degrees is 57 * 1.57.
INSTANTIATE_TEST_SUITE_P(Yaws, RivalPush,
                         ::testing::Values(PushCase{0, 0, -1.1f}, PushCase{57 * 1.57f, -1.1f, 0},
                                           PushCase{-57 * 1.57f, 1.1f, 0},
                                           PushCase{57 * 3.14f, 0, 1.1f}));

struct AirCase {
  float playerY;  // stored, negated height
  float afterY;
  int32_t flipDir;
  double jumpTimer;
};

class RivalAir : public RivalTest, public ::testing::WithParamInterface<AirCase> {};

TEST_P(RivalAir, AnAirbornePlayerDropsIntoASomersaultAndHerJumpEnds) {
  const AirCase c = GetParam();
  w.player.y = c.playerY;
  rival->jumpTimer = 64;
  rivalHitsPlayer(w, *rival, 3);
  EXPECT_EQ(w.player.y, c.afterY);
  EXPECT_EQ(w.flipDir, c.flipDir);
  EXPECT_EQ(rival->jumpTimer, c.jumpTimer);
}

INSTANTIATE_TEST_SUITE_P(Heights, RivalAir,
                         ::testing::Values(AirCase{-2.0f, 0, 1, 0}, AirCase{-0.51f, 0, 1, 0},
                                           AirCase{-0.5f, -0.5f, 0, 64}, AirCase{0, 0, 0, 64},
                                           AirCase{0.4f, 0.4f, 0, 64}));  // crouching

TEST_F(RivalTest, SeveralStrikesInOneFrameAddUpAndEachSeesThePushedPlayer) {
  // Her ground point (0, 0.3, 0); the player 5 away along +z, so segment 20 sits on its trail
  // point. Facing -x, a push moves him 1.1 along +x: vector 2's trail waits for him there.
  placeRival(0, 0.3f, 0);
  placePlayer(0, 0.3f, 5);
  w.cameraYaw = -57 * 1.57f;
  rival->jumpTimer = 30;
  rival->walkHeading = 0;
  rival->vectorLength = {0, 22, 22, 0, 0};
  setTrailPoint(1, 20, {0, 0.3f, 5});
  setTrailPoint(2, 20, {1.1f, 0.3f, 5});
  w.rightVectorLength = 40;
  w.leftVectorLength = 40;
  Random probe = w.random;
  int32_t damage = 0;
  for (int strike = 0; strike < 2; ++strike) {
    probe.randomInt(4);
    damage += 3 + probe.randomInt(5);
  }
  updateRival(w, *rival);
  EXPECT_EQ(w.playerHealth, 100 - damage);
  EXPECT_EQ(host.caption(Component::edit1), std::to_string(100 - damage));
  EXPECT_EQ(rival->vectorLength[1], 11);
  EXPECT_EQ(rival->vectorLength[2], 11);
  EXPECT_EQ(w.rightVectorLength, (40.0 / 2 - 6) / 2 - 6);
  EXPECT_EQ(w.leftVectorLength, (40.0 / 2 - 6) / 2 - 6);
  EXPECT_NEAR(playerAt().x, 2.2, 1e-3);
  // Each pass went on past its strike with the count taken at its start: 22 segments each.
  EXPECT_EQ(drawsOf(segmentMesh).size(), 2u * 44);
}

// --- Sound --------------------------------------------------------------------------------

TEST_F(RivalTest, HerBlowIsHeardWhereThePlayerStandsWithTheListenerThere) {
  w.audio = &sound;
  createSounds(w);
  placeRival(0, 0.3f, 0);
  rival->jumpTimer = 1000;  // falling all along: no take-off draws, walking 1/30 along +z
  rival->vectorLength = {0, 0, 0, 0, 20};
  auto strikeFrame = [&](int32_t firePause, Vector3 player) {
    placePlayer(player.x, player.y, player.z);
    setTrailPoint(4, 20, player);  // segment 20 of vector 4 lands on him
    rival->vectorLength[4] = 20;
    rival->firePause = firePause;
    rival->nextBullet = 1;
    const size_t before = sound.plays.size();
    updateRival(w, *rival);
    EXPECT_EQ(sound.plays.size(), before + 1);
  };
  // Fighting: the blow is heard at him, the listener beside it.
  strikeFrame(0, {0.5f, 0.3f, 5});
  ASSERT_EQ(sound.plays.size(), 1u);
  EXPECT_EQ(sound.plays[0].file, "get.wav");
  EXPECT_FLOAT_EQ(sound.plays[0].listener.x, 0.5f);
  EXPECT_FLOAT_EQ(sound.plays[0].listener.z, 5);
  EXPECT_FLOAT_EQ(sound.plays[0].position.x, 0.5f);
  EXPECT_FLOAT_EQ(sound.plays[0].position.z, 5);
  // In the start-up delay there are no growth steps; the blow is still heard where he stands.
  strikeFrame(1000, {-0.5f, 0.3f, 5.2f});
  ASSERT_EQ(sound.plays.size(), 2u);
  EXPECT_FLOAT_EQ(sound.plays[1].listener.x, -0.5f);
  EXPECT_FLOAT_EQ(sound.plays[1].listener.z, 5.2f);
  EXPECT_FLOAT_EQ(sound.plays[1].position.x, -0.5f);
  EXPECT_FLOAT_EQ(sound.plays[1].position.z, 5.2f);
}

}  // namespace
}  // namespace kestrane
