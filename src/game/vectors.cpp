#include "game/vectors.h"

#include <cmath>

#include "base/numeric.h"
#include "base/world.h"
#include "game/contact.h"
#include "game/duel_gunman.h"
#include "game/hits.h"
#include "game/unit.h"
#include "render/model.h"
#include "render/scene.h"

namespace kestrane {

namespace {

// The fist: a punch pushes it forward until it passes the eye, then it drifts back to rest.
constexpr double kPunchStep = 0.15;
constexpr double kFistReturnStep = 0.09;
constexpr double kFistRestLimit = -0.3;
constexpr float kFistSide = -0.21f;
constexpr double kFistReachAhead = 0.5;  // the punch reaches half a unit beyond the fist
constexpr double kPunchDamage = 3;

// Lengths. Ctrl alone grows a vector to about 10; a held button to 30.
constexpr double kRightVectorFloor = 0.3;
constexpr double kReadyLength = 10;
constexpr double kBoostedExtra = 20;
constexpr double kGrowthStep = 0.9;
constexpr double kBoostedGrowthExtra = 2;
constexpr double kShrinkStep = 0.3;
constexpr double kUnpowered = 1.0;  // vectorPower while Ctrl is up

// Segment placement in view space.
constexpr double kVectorSideOffset = 0.5;
constexpr double kBendDivisorX = 9000;
constexpr double kBendDivisorY = 28000;
constexpr double kRippleTimeDivisor = 120;
constexpr double kRippleDivisor = 19;
constexpr double kArchTop = 0.6;
constexpr double kArchPeakSegment = 15;
constexpr double kArchDivisor = 400;
constexpr double kSegmentSpacing = 5;  // Z = i / 5
constexpr float kSegmentScale = 0.1f;

// One vector's growth toward its target and its shrinking.
void chargeVector(double power, double boost, double& length) {
  const double target = boost * kBoostedExtra + kReadyLength;
  if (power != kUnpowered && target > length)
    length = length + kGrowthStep + boost * kBoostedGrowthExtra;
  if (power == kUnpowered || (length > target && boost == 0)) {
    if (length > 0) length = length - kShrinkStep;
    if (length < 0) length = 0;
  }
}

// Segments a vector of this length has: none below 1.
int32_t segmentCount(double length) {
  const int32_t n = roundHalfEven(length);
  return n < 1 ? 0 : n;
}

int32_t recordedCount(double length) {
  const int32_t n = segmentCount(length);
  return n > kStateSegments ? kStateSegments : n;
}

// Segment i of a vector on side s (-1 left, +1 right): a small scaled block placed in view space
// and carried into the world by the camera's world matrix. The ripple reads the clock anew for
// every segment.
Matrix segmentMatrix(World& w, const Matrix& cameraWorld, double side, int32_t i) {
  const double t = static_cast<double>(w.host->tickCount());
  const double di = i;
  const double x = side * kVectorSideOffset - di * di * w.mouseDx / kBendDivisorX +
                   std::sin(t / kRippleTimeDivisor + di) / kRippleDivisor;
  const double arch = kArchPeakSegment - di;
  const double y = kArchTop - arch * arch / kArchDivisor + di * di * w.mouseDy / kBendDivisorY;
  const double z = di / kSegmentSpacing;
  Matrix s = matrixTranslation(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  s._11 = s._22 = s._33 = kSegmentScale;
  return matrixMultiply(s, cameraWorld);
}

// Every plain unit in play, then the rival when she fights.
void hitUnits(World& w, const Matrix& m, int32_t i) {
  if (w.extraUnitCount > 0) {
    w.unitIndex = 1;
    for (int32_t n = 0; n < w.extraUnitCount; ++n) {
      if (tunit* unit = w.units[w.unitIndex].get()) hitUnitWithSegment(w, *unit, m, i);
      w.unitIndex = w.unitIndex + 1;
    }
  }
  if (w.gameMode == kModeRival && w.rival()) hitUnitWithSegment(w, *w.rival(), m, i);
}

// The right vector switches blending on for its segments and leaves it on for everything drawn
// after; the left vector relies on that.
void drawSegment(World& w, const Matrix& m, bool setBlend) {
  if (setBlend) {
    GraphicsDevice& device = *w.device;
    device.setRenderState(RenderState::AlphaBlendEnable, 1);
    device.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    device.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  }
  // Each vector's segments go with the camera that holds them out.
  w.device->nameNextWorld(
      {setBlend ? &w.rightVectorLength : &w.leftVectorLength, &w.bulletModel, 0, true});
  drawVectorSegment(w, m);
}

}  // namespace

void advanceVectorCharge(World& w) {
  if (w.punchActive == 1.0) {
    if (w.fistReach < 0) w.fistReach = w.fistReach + kPunchStep;
    if (w.rightVectorLength > 0) w.rightVectorLength = 0;
    if (w.fistReach > 0) w.punchActive = 0;
  }
  if (w.punchActive == 0) {
    if (w.fistReach > kFistRestLimit) w.fistReach = w.fistReach - kFistReturnStep;
    if (w.rightVectorLength < kRightVectorFloor) w.rightVectorLength = kRightVectorFloor;
  }
  chargeVector(w.vectorPower, w.rightVectorBoost, w.rightVectorLength);
  chargeVector(w.vectorPower, w.leftVectorBoost, w.leftVectorLength);
}

void updatePlayerHand(World& w) {
  const Matrix cameraWorld = matrixInverse(w.viewMatrix);
  const Matrix fist =
      matrixMultiply(matrixTranslation(kFistSide, 0, static_cast<float>(w.fistReach)), cameraWorld);
  if (gunmanInFight(w) && w.punchActive != 0 && w.punchLanded == 0) {
    const double yaw = w.cameraYaw / kDegreesPerRadian;
    const double ahead = w.fistReach + kFistReachAhead;
    const float rx = static_cast<float>(std::sin(yaw) * ahead - w.player.x);
    const float ry = -w.player.y;
    const float rz = static_cast<float>(std::cos(yaw) * ahead - w.player.z);
    if (touchesDuelGunman(w, rx, ry, rz)) {
      w.rivalHealth = static_cast<float>(w.rivalHealth - kPunchDamage);
      w.punchActive = 0;
      w.punchLanded = 1;
    }
  }
  w.device->nameNextWorld({&w.handModel, &w.handModel, 0, true});
  w.device->setTransform(TransformState::World, fist);
  drawModel(*w.device, w.handModel);
}

void updatePlayerVectors(World& w) {
  GraphicsDevice& device = *w.device;
  device.setSamplerState(0, SamplerState::MipFilter, kFilterLinear);
  device.setSamplerState(0, SamplerState::MagFilter, kFilterLinear);
  device.setSamplerState(0, SamplerState::MinFilter, kFilterPoint);

  StatePacket& packet = w.statePacket;
  packet.rightSegmentCount = recordedCount(w.rightVectorLength);
  packet.leftSegmentCount = recordedCount(w.leftVectorLength);

  const Matrix cameraWorld = matrixInverse(w.viewMatrix);

  const int32_t right = segmentCount(w.rightVectorLength);
  for (int32_t i = 1; i <= right; ++i) {
    const Matrix m = segmentMatrix(w, cameraWorld, +1, i);
    hitUnits(w, m, i);
    const Vector3 p = m.translation();
    if (i <= kStateSegments) {
      packet.rightSegments[i] = {p.x, p.y, p.z};
      packet.mouseDx = w.mouseDx;
      packet.mouseDy = w.mouseDy;
      packet.rightBoost = static_cast<float>(w.rightVectorBoost);
    }
    if (w.gameMode == kModeGunman) hitDuelGunmanWithSegment(w, p, i, playerRightTip(w));
    drawSegment(w, m, true);
  }

  const int32_t left = segmentCount(w.leftVectorLength);
  for (int32_t i = 1; i <= left; ++i) {
    const Matrix m = segmentMatrix(w, cameraWorld, -1, i);
    hitUnits(w, m, i);
    if (tsubject* subject = w.subject()) hitSubjectWithSegment(w, *subject, m, i);
    const Vector3 p = m.translation();
    if (i <= kStateSegments) {
      packet.leftSegments[i] = {p.x, p.y, p.z};
      packet.leftBoost = static_cast<float>(w.leftVectorBoost);
    }
    if (w.gameMode == kModeGunman) hitDuelGunmanWithSegment(w, p, i, playerLeftTip(w));
    // The right vector's loop set the blend states on this or an earlier tick; they stay set.
    drawSegment(w, m, false);
  }
}

void collapsePlayerVectors(World& w) {
  constexpr double kCollapse = 6.0;
  w.rightVectorLength = w.rightVectorLength / 2 - kCollapse;
  w.leftVectorLength = w.leftVectorLength / 2 - kCollapse;
}

}  // namespace kestrane
