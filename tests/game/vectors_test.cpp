#include "game/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/world.h"
#include "support/game_fixture.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

constexpr double kCtrlHeld = 2.3;
constexpr double kCtrlUp = 1.0;

// ---------------------------------------------------------------------------------------------
// Lengths and the fist, tick by tick.

struct ChargeCase {
  const char* name;
  double power, leftBoost, rightBoost, punch, fist;
  double left, right;  // before the tick
  double leftAfter, rightAfter, fistAfter;
  double punchAfter;
};

class OneCharge : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(OneCharge, MovesTheLengthsAndTheFist) {
  const ChargeCase& c = GetParam();
  World w;
  w.vectorPower = c.power;
  w.leftVectorBoost = c.leftBoost;
  w.rightVectorBoost = c.rightBoost;
  w.punchActive = c.punch;
  w.fistReach = c.fist;
  w.leftVectorLength = c.left;
  w.rightVectorLength = c.right;
  advanceVectorCharge(w);
  EXPECT_NEAR(w.leftVectorLength, c.leftAfter, 1e-9);
  EXPECT_NEAR(w.rightVectorLength, c.rightAfter, 1e-9);
  EXPECT_NEAR(w.fistReach, c.fistAfter, 1e-9);
  EXPECT_EQ(w.punchActive, c.punchAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, OneCharge,
    ::testing::Values(
        // Ctrl up: the left vector shrinks to nothing; the right is lifted to 0.3 and shrinks
        // straight back, so it never has a segment.
        ChargeCase{"CtrlUpRest", kCtrlUp, 0, 0, 0, -0.37, 0, 0, 0, 0, -0.37, 0},
        ChargeCase{"CtrlUpRetracts", kCtrlUp, 0, 0, 0, -0.37, 10.2, 10.2, 9.9, 9.9, -0.37, 0},
        ChargeCase{"CtrlUpButtonsDoNothing", kCtrlUp, 1, 1, 0, -0.37, 5, 5, 4.7, 4.7, -0.37, 0},
        // Ctrl held: growth toward 10, a held button toward 30.
        ChargeCase{"CtrlGrows", kCtrlHeld, 0, 0, 0, -0.37, 4, 4, 4.9, 4.9, -0.37, 0},
        ChargeCase{"CtrlOvershootsAndShrinks", kCtrlHeld, 0, 0, 0, -0.37, 9.9, 9.9, 10.5, 10.5,
                   -0.37, 0},
        ChargeCase{"ButtonExtends", kCtrlHeld, 1, 1, 0, -0.37, 10, 10, 12.9, 12.9, -0.37, 0},
        ChargeCase{"LastStepPasses30", kCtrlHeld, 1, 1, 0, -0.37, 29.9, 29.9, 32.8, 32.8, -0.37, 0},
        ChargeCase{"Extended", kCtrlHeld, 1, 1, 0, -0.37, 32.8, 30, 32.8, 30, -0.37, 0},
        ChargeCase{"ButtonReleased", kCtrlHeld, 0, 0, 0, -0.37, 30, 30, 29.7, 29.7, -0.37, 0},
        // A hit can leave lengths negative: they have no segments and come back.
        ChargeCase{"NegativeCtrlUp", kCtrlUp, 0, 0, 0, -0.37, -6, -6, 0, 0, -0.37, 0},
        ChargeCase{"NegativeCtrlHeld", kCtrlHeld, 0, 0, 0, -0.37, -6, -6, -5.1, 1.2, -0.37, 0},
        // The fist: a punch pushes it 0.15 a tick and keeps the right vector at 0.
        ChargeCase{"PunchPushesFist", kCtrlUp, 0, 0, 1, -0.37, 0, 0.3, 0, 0, -0.22, 1},
        ChargeCase{"PunchZeroesRight", kCtrlHeld, 0, 0, 1, -0.37, 10.2, 10.2, 9.9, 0.9, -0.22, 1},
        ChargeCase{"PunchEndsPastTheEye", kCtrlUp, 0, 0, 1, -0.07, 0, 0, 0, 0, -0.01, 0},
        ChargeCase{"FistReturns", kCtrlUp, 0, 0, 0, 0.08, 0, 0, 0, 0, -0.01, 0},
        ChargeCase{"FistAtRest", kCtrlUp, 0, 0, 0, -0.31, 0, 0, 0, 0, -0.31, 0}),
    [](const auto& info) { return std::string(info.param.name); });

World& chargeFor(World& w, int ticks, std::vector<double>* left, std::vector<double>* right) {
  for (int t = 0; t < ticks; ++t) {
    advanceVectorCharge(w);
    if (left) left->push_back(w.leftVectorLength);
    if (right) right->push_back(w.rightVectorLength);
  }
  return w;
}

TEST(VectorCharge, CtrlHeldHoversAboutTenSegments) {
  World w;
  w.vectorPower = kCtrlHeld;
  std::vector<double> left, right;
  chargeFor(w, 200, &left, &right);
  for (size_t t = 15; t < left.size(); ++t) {
    EXPECT_NEAR(left[t], 10.2, 0.31) << t;
    EXPECT_NEAR(right[t], 10.2, 0.31) << t;
  }
}

TEST(VectorCharge, AHeldButtonExtendsBy2Point9ToJustUnder32Point9AndReleaseRetracts) {
  World w;
  w.vectorPower = kCtrlHeld;
  chargeFor(w, 30, nullptr, nullptr);
  w.rightVectorBoost = 1;
  double previous = w.rightVectorLength;
  std::vector<double> right, left;
  chargeFor(w, 20, &left, &right);
  for (size_t t = 0; t < right.size(); ++t) {
    const double before = previous;
    if (before < 30) {
      EXPECT_NEAR(right[t] - before, 2.9, 1e-9) << t;
    } else {
      EXPECT_EQ(right[t], before) << t;
    }
    EXPECT_LT(right[t], 32.9);
    previous = right[t];
  }
  EXPECT_GE(previous, 30);
  EXPECT_NEAR(left.back(), 10.2, 0.31);  // the other vector is unaffected

  w.rightVectorBoost = 0;
  right.clear();
  chargeFor(w, 80, nullptr, &right);
  EXPECT_NEAR(right[0], previous - 0.3, 1e-9);
  EXPECT_NEAR(right[1], previous - 0.6, 1e-9);
  EXPECT_NEAR(right.back(), 10.2, 0.31);

  w.vectorPower = kCtrlUp;
  chargeFor(w, 40, &left, &right);
  EXPECT_EQ(w.leftVectorLength, 0);
  EXPECT_LE(w.rightVectorLength, 0.3);
}

// ---------------------------------------------------------------------------------------------
// A world with just what the vectors need: a clock, a recording device, an eye at the origin
// looking along +z, and no bodies.

class BareWorld : public ::testing::Test {
 protected:
  BareWorld() {
    w.host = &host;
    auto d = std::make_unique<RecordingDevice>();
    device = d.get();
    w.device = std::move(d);
    w.viewMatrix = matrixIdentity();
    w.gameMode = kModeServer;
    w.extraUnitCount = 0;
    w.gunmanPos = {100, 0, 100};
    host.setTick(1000);
  }
  // Places, tests and draws both vectors once; the block then holds every segment's position.
  void place() {
    device->clearRecords();
    updatePlayerVectors(w);
  }
  Vector3 rightSegment(int i) const { return toV(w.statePacket.rightSegments[i]); }
  Vector3 leftSegment(int i) const { return toV(w.statePacket.leftSegments[i]); }
  static Vector3 toV(const SegmentEntry& e) { return {e.x, e.y, e.z}; }

  World w;
  ScriptedHost host;
  RecordingDevice* device = nullptr;
};

using SegmentPlacement = BareWorld;

TEST_F(SegmentPlacement, ArchesFromJustAboveTheEyeToItsHighestAtSegment15) {
  w.leftVectorLength = 20;
  w.rightVectorLength = 20;
  place();
  // Segment 1: 0.11 above and 0.2 ahead of the eye, half a unit to the side (plus a ripple of
  // at most 1/19).
  EXPECT_NEAR(rightSegment(1).y, 0.11f, 1e-6);
  EXPECT_NEAR(rightSegment(1).z, 0.2f, 1e-6);
  EXPECT_NEAR(rightSegment(1).x, 0.5f, 1.0 / 19 + 1e-6);
  EXPECT_NEAR(leftSegment(1).x, -0.5f, 1.0 / 19 + 1e-6);
  int highest = 1;
  for (int i = 1; i <= 20; ++i) {
    EXPECT_NEAR(rightSegment(i).z, i / 5.0f, 1e-5) << i;
    EXPECT_EQ(rightSegment(i).y, leftSegment(i).y) << i;
    if (rightSegment(i).y > rightSegment(highest).y) highest = i;
  }
  EXPECT_EQ(highest, 15);
  EXPECT_NEAR(rightSegment(15).y, 0.6f, 1e-6);
}

TEST_F(SegmentPlacement, FarSegmentsBendAgainstTheMouse) {
  w.rightVectorLength = 25;
  place();
  std::vector<Vector3> still;
  for (int i = 1; i <= 25; ++i) still.push_back(rightSegment(i));
  // Same clock, so the same ripple: only the mouse differs.
  w.mouseDx = 90;
  w.mouseDy = 280;
  place();
  for (int i = 1; i <= 25; ++i) {
    // Moving the mouse right swings the far segments left, i^2 / 100 here; down lifts them.
    EXPECT_NEAR(rightSegment(i).x - still[i - 1].x, -i * i / 100.0, 1e-4) << i;
    EXPECT_NEAR(rightSegment(i).y - still[i - 1].y, i * i / 100.0, 1e-4) << i;
    EXPECT_NEAR(rightSegment(i).z, still[i - 1].z, 1e-6) << i;
  }
  EXPECT_LT(rightSegment(25).x, -5.0f);  // the tip has swung far across to the left
}

TEST_F(SegmentPlacement, FollowsTheCameraIntoTheWorld) {
  // The player's own view: eye at world (3, 1, -2), turned a quarter (1.57) to the right.
  const float yaw = 1.57f;
  w.viewMatrix = matrixMultiply(matrixTranslation(-3, -1, 2), matrixRotationY(-yaw));
  w.rightVectorLength = 15;
  place();
  const Vector3 forward{std::sin(yaw), 0, std::cos(yaw)};
  const Vector3 rightward{std::cos(yaw), 0, -std::sin(yaw)};
  for (int i : {1, 8, 15}) {
    const Vector3 p = rightSegment(i);
    const float dx = p.x - 3, dy = p.y - 1, dz = p.z + 2;
    EXPECT_NEAR(dx * forward.x + dz * forward.z, i / 5.0f, 1e-4) << i;
    EXPECT_NEAR(dy, 0.6f - (15 - i) * (15 - i) / 400.0f, 1e-5) << i;
    EXPECT_NEAR(dx * rightward.x + dz * rightward.z, 0.5f, 1.0 / 19 + 1e-4) << i;
  }
}

// A clock that moves on every time it is read.
class RunningClockHost : public ScriptedHost {
 public:
  uint32_t tickCount() override {
    ++reads;
    return now += 500;
  }
  int reads = 0;
  uint32_t now = 0;
};

TEST(SegmentRipple, ReadsTheClockForEverySegment) {
  World w;
  RunningClockHost host;
  w.host = &host;
  w.device = std::make_unique<RecordingDevice>();
  w.viewMatrix = matrixIdentity();
  w.extraUnitCount = 0;
  w.gameMode = kModeServer;
  w.rightVectorLength = 12;
  w.leftVectorLength = 10.2;
  updatePlayerVectors(w);
  EXPECT_EQ(host.reads, 22);
  // Each segment rippled by its own reading, every one within 1/19 of its side.
  for (int i = 1; i <= 12; ++i)
    EXPECT_NEAR(w.statePacket.rightSegments[i].x, 0.5f, 1.0 / 19 + 1e-6) << i;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

class SegmentDrawing : public BareWorld {
 protected:
  SegmentDrawing() {
    MeshData mesh;
    mesh.vertices = {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 1, 0, 0, 1}};
    mesh.subsets.resize(2);
    mesh.subsets[0].indices = {0, 1, 2};
    mesh.subsets[0].material.diffuse = {1, 0, 0, 1};
    mesh.subsets[1].indices = {0, 2, 1};
    mesh.subsets[1].material.diffuse = {0, 0, 1, 1};
    w.bulletModel.mesh = device->createMesh(mesh);
    w.bulletModel.count = 2;
    w.bulletModel.materials = {mesh.subsets[0].material, mesh.subsets[1].material};
    // The bullet's own texture on subset 0 only; segments wear the vector texture instead.
    w.bulletModel.textures[0] = device->createTexture(ImageData{1, 1, {255, 255, 255, 255}});
    w.vectorTexture = device->createTexture(ImageData{1, 1, {0, 255, 0, 128}});
    vectorTextureId = static_cast<RecordingDevice::RecordedTexture*>(w.vectorTexture.get())->id;
  }
  int vectorTextureId = 0;
};

TEST_F(SegmentDrawing, EverySegmentIsBlendedWithTheVectorTextureAndTheStatesStaySet) {
  w.rightVectorLength = 3;
  w.leftVectorLength = 2;
  place();
  EXPECT_EQ(device->samplerStates[SamplerState::MipFilter], kFilterLinear);
  EXPECT_EQ(device->samplerStates[SamplerState::MagFilter], kFilterLinear);
  EXPECT_EQ(device->samplerStates[SamplerState::MinFilter], kFilterPoint);
  ASSERT_EQ(device->draws.size(), 10u);  // five segments, two subsets each
  for (size_t k = 0; k < device->draws.size(); ++k) {
    const auto& d = device->draws[k];
    EXPECT_TRUE(d.alphaBlend) << k;
    EXPECT_EQ(d.subset, k % 2) << k;
    EXPECT_EQ(d.material.diffuse.b, k % 2 == 0 ? 0.0f : 1.0f) << k;
    // Subset 1 has no texture of its own, so nothing new is bound for it: it keeps the vector
    // texture bound for subset 0.
    EXPECT_EQ(d.textureId, vectorTextureId) << k;
    EXPECT_FLOAT_EQ(d.world._11, 0.1f) << k;
  }
  EXPECT_EQ(device->draws[0].world._43, 0.2f);
  EXPECT_EQ(device->callsStartingWith("setTexture 0").size(), 5u);
  EXPECT_EQ(device->renderStates[RenderState::AlphaBlendEnable], 1u);
  EXPECT_EQ(device->renderStates[RenderState::SrcBlend], kBlendSrcAlpha);
  EXPECT_EQ(device->renderStates[RenderState::DestBlend], kBlendInvSrcAlpha);
}

TEST_F(SegmentDrawing, TheLeftVectorAloneLeavesTheBlendStatesAsTheyWere) {
  w.leftVectorLength = 4;
  place();
  EXPECT_EQ(device->draws.size(), 8u);
  EXPECT_TRUE(device->callsStartingWith("setRenderState").empty());
  EXPECT_FALSE(device->draws[0].alphaBlend);
}

TEST_F(SegmentDrawing, WithoutAVectorTextureSegmentsAreDrawnUntextured) {
  w.vectorTexture.reset();
  w.rightVectorLength = 1;
  place();
  ASSERT_EQ(device->draws.size(), 2u);
  EXPECT_EQ(device->draws[0].textureId, 0);
}

TEST_F(SegmentDrawing, NothingIsDrawnOrRecordedWithTheVectorsIn) {
  w.rightVectorLength = 0.3;
  w.leftVectorLength = 0;
  place();
  EXPECT_TRUE(device->draws.empty());
  EXPECT_EQ(w.statePacket.leftSegmentCount, 0);
  EXPECT_EQ(w.statePacket.rightSegmentCount, 0);
}

// ---------------------------------------------------------------------------------------------
// The duel gunman against the vectors (game mode 0).

class GunmanVsVectors : public BareWorld {
 protected:
  GunmanVsVectors() { w.gameMode = kModeGunman; }
  // Lowers the eye so that segment i of the right vector sits at the gunman's hit height, then
  // stands the gunman right there.
  void standGunmanAtRightSegment(int i) {
    const double y = 0.6 - (15.0 - i) * (15.0 - i) / 400.0;
    w.viewMatrix = matrixTranslation(0, static_cast<float>(0.3 + y), 0);
    place();
    const Vector3 p = rightSegment(i);
    w.gunmanPos = {p.x, 0, p.z};
  }
  // Segments of the right vector within reach of the gunman, as placed in the last call.
  int touchingSegments() const {
    int n = 0;
    for (int i = 1; i <= w.statePacket.rightSegmentCount; ++i) {
      const Vector3 p = rightSegment(i);
      const double dx = p.x - w.gunmanPos.x, dy = p.y + 0.3, dz = p.z - w.gunmanPos.z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.5) ++n;
    }
    return n;
  }
};

TEST_F(GunmanVsVectors, ASwipeCostsAFifteenthOfTheMouseSwingPerTouchingSegment) {
  w.mouseDx = -30;
  w.rightVectorLength = 20;
  standGunmanAtRightSegment(10);
  place();  // the clock has not moved, so neither have the segments
  const int n = touchingSegments();
  EXPECT_GE(n, 3);
  EXPECT_NEAR(w.rivalHealth, 100 - 2.0 * n, 1e-4);
  EXPECT_EQ(w.gunmanKnockTicks, 4);
}

TEST_F(GunmanVsVectors, ASlowTouchDoesNothingToTheGunman) {
  w.mouseDx = 4;
  w.rightVectorLength = 20;
  standGunmanAtRightSegment(10);
  place();
  EXPECT_EQ(w.rivalHealth, 100);
  EXPECT_EQ(w.gunmanKnockTicks, 0);
}

struct TipCase {
  double length, boost;
  int gunmanAt;
  float rivalHealth;
};
class GunmanTip : public GunmanVsVectors, public ::testing::WithParamInterface<TipCase> {};

TEST_P(GunmanTip, OnlyTheTipOfAnExtendingVectorStrikes) {
  const TipCase c = GetParam();
  w.rightVectorLength = c.length;
  w.rightVectorBoost = c.boost;
  standGunmanAtRightSegment(c.gunmanAt);
  place();
  EXPECT_FLOAT_EQ(w.rivalHealth, c.rivalHealth);
  EXPECT_EQ(w.gunmanKnockTicks, c.rivalHealth < 100 ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, GunmanTip,
                         ::testing::Values(TipCase{15.2, 1, 15, 90}, TipCase{15.2, 0, 15, 100},
                                           TipCase{15.2, 1, 10, 100}, TipCase{10.4, 1, 10, 90},
                                           TipCase{10.0, 1, 10, 100}, TipCase{28.6, 1, 29, 90},
                                           TipCase{29.0, 1, 29, 100}));

TEST_F(GunmanVsVectors, IsNotTouchedOutsideTheDuel) {
  w.rightVectorLength = 15.2;
  w.rightVectorBoost = 1;
  standGunmanAtRightSegment(15);
  w.gameMode = kModeRival;
  place();
  EXPECT_EQ(w.rivalHealth, 100);
}

// ---------------------------------------------------------------------------------------------
// The fist.

// The fist against the duel gunman, in the line-up where he plays.
class Fist : public BareWorld {
 protected:
  Fist() { w.gameMode = kModeGunman; }
};

TEST_F(Fist, IsDrawnBesideTheEyeAtItsReach) {
  w.viewMatrix = matrixTranslation(-2, 0, -3);  // eye at world (2, 0, 3) looking along +z
  w.fistReach = -0.37;
  updatePlayerHand(w);
  const Matrix& m = device->transforms[TransformState::World];
  EXPECT_FLOAT_EQ(m._41, 2 - 0.21f);
  EXPECT_FLOAT_EQ(m._42, 0);
  EXPECT_FLOAT_EQ(m._43, 3 - 0.37f);
}

TEST_F(Fist, APunchLandsOnceOnTheGunmanInReach) {
  w.gunmanPos = {0, 0, 0.4f};  // the punch reaches fistReach + 0.5 ahead of the eye
  w.fistReach = -0.1;
  w.punchActive = 1;
  updatePlayerHand(w);
  EXPECT_FLOAT_EQ(w.rivalHealth, 97);
  EXPECT_EQ(w.punchActive, 0);
  EXPECT_EQ(w.punchLanded, 1);
  // The button is still down: a new punch cannot land until it has been released.
  w.punchActive = 1;
  updatePlayerHand(w);
  EXPECT_FLOAT_EQ(w.rivalHealth, 97);
}

TEST_F(Fist, InADuelThePunchPassesThroughTheHiddenGunman) {
  for (const int32_t mode : {kModeClient, kModeServer}) {
    w.gameMode = mode;
    w.gunmanPos = {0, 0, 0.4f};
    w.fistReach = -0.1;
    w.punchActive = 1;
    w.punchLanded = 0;
    updatePlayerHand(w);
    EXPECT_EQ(w.rivalHealth, 100) << mode;
    EXPECT_EQ(w.punchActive, 1) << mode;
    EXPECT_EQ(w.punchLanded, 0) << mode;
  }
}

TEST_F(Fist, APunchOutOfReachMisses) {
  w.gunmanPos = {0, 0, 1.5f};
  w.fistReach = -0.1;
  w.punchActive = 1;
  updatePlayerHand(w);
  EXPECT_EQ(w.rivalHealth, 100);
  EXPECT_EQ(w.punchActive, 1);
}

// The whole game: the left button with Ctrl up punches the gunman standing just ahead.
TEST(FistInPlay, ALandedPunchCosts3AndCannotLandAgainUntilTheButtonIsReleased) {
  TestGame game;
  ASSERT_TRUE(game.started);
  World& w = game.world;
  game.form->Button1Click();
  game.form->Panel1Click();
  w.mouseDx = w.mouseDy = 0;
  game.host.moveCursor(game.panelCentre());
  // The player stands at world (-7, 0, -7) looking along +z; the gunman has no speed until it
  // re-aims, which only happens on ticks that are multiples of 20 ms.
  uint32_t now = 7;
  auto tick = [&] {
    w.gunmanPos = {-7, 0, -6.6f};
    game.tick(now += 30);
  };
  tick();
  EXPECT_EQ(w.rivalHealth, 100);
  game.host.press(Key::LeftButton);
  for (int t = 0; t < 10; ++t) tick();
  EXPECT_FLOAT_EQ(w.rivalHealth, 97);
  EXPECT_EQ(w.punchLanded, 1);
  EXPECT_EQ(w.rightVectorLength, 0);  // a punch keeps the right vector in
  game.host.release(Key::LeftButton);
  tick();
  game.host.press(Key::LeftButton);
  for (int t = 0; t < 10; ++t) tick();
  EXPECT_FLOAT_EQ(w.rivalHealth, 94);
}

}  // namespace
}  // namespace kestrane
