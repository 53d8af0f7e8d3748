/*
 * Sets up the bodies that share the unit record and gives them their common movement and drawing.
 * Callers first change the coordinates with the settling, walking, pull-back and glide helpers,
 * then ask for the body to be drawn at the result. Both draw functions build their world matrix
 * with unitPose, and the living one stores the facing that the fallen one later reads. The
 * player's record holds negated coordinates, so bearings flip the signs before measuring.
 */
#include <cmath>

#include "base/numeric.h"
#include "base/world.h"
#include "game/unit.h"
#include "render/lod.h"
#include "render/model.h"

namespace kestrane {

namespace {

// A unit's pause before its first burst: 100 + randomInt(30) ticks.
constexpr int32_t kFirstPauseTicks = 100;
constexpr int32_t kFirstPauseSpread = 30;

// Bodies modelled lying down are stood up by a quarter turn about x (in the game's own degrees).
constexpr double kUprightDegrees = -90.0;

// The knock-back glide: a step of 2 / knockBack^2 units, written as the game works it out.
constexpr double kGlideNumerator = 10.0;
constexpr double kGlideDivisor = 5.0;

// The arena pull-back moves a tenth of the overshoot per call.
constexpr double kPullBackShare = 10.0;

void fillUnit(tunit& unit, float health, float x, float y, float z, float facing) {
  unit.health = health;
  unit.x = x;
  unit.y = y;
  unit.z = z;
  unit.facing = facing;
}

}  // namespace

void initUnit(World& w, tunit& unit, int32_t frameCount, const std::string& prefix, float health,
              float x, float y, float z, float facing) {
  unit.nextBullet = 1;
  unit.firePause = kFirstPauseTicks + w.randomInt(kFirstPauseSpread);
  // Every body but the plain units owns its model; it lives as long as the unit.
  unit.ownModel = std::make_unique<tanimodel>();
  unit.model = unit.ownModel.get();
  // With no device the model stays unloaded, though the unit still points at it.
  if (w.device) loadAnimation(w, *unit.model, frameCount, prefix);
  fillUnit(unit, health, x, y, z, facing);
}

// The model is borrowed and ownModel is left alone, so the model must outlive the unit's use of
// it.
void initUnitShared(World& w, tunit& unit, tanimodel* model, float health, float x, float y,
                    float z, float facing) {
  unit.nextBullet = 1;
  unit.model = model;
  unit.firePause = kFirstPauseTicks + w.randomInt(kFirstPauseSpread);
  fillUnit(unit, health, x, y, z, facing);
}

std::optional<Bearing> bearingFromPlayer(const World& w, float px, float pz) {
  const double ex = -static_cast<double>(w.player.x);
  const double ez = -static_cast<double>(w.player.z);
  const double dx = ex - px;
  const double dz = ez - pz;
  if (dz == 0) return std::nullopt;
  Bearing b;
  b.raw = std::atan(dx / dz);
  // The arctangent covers only half the circle. For a player at the origin and a point at (0, -5),
  // dz is 5 and raw is 0; taking off the half turn makes the heading point to negative z, away
  // from the player.
  b.bearing = dz > 0 ? b.raw - kHalfTurn : b.raw;
  return b;
}

double scatter(World& w) {
  // (randomInt(40) - 20) / 57 radians.
  constexpr int32_t kDraw = 40;
  constexpr int32_t kCentre = 20;
  return static_cast<double>(w.randomInt(kDraw) - kCentre) / kDegreesPerRadian;
}

void pullInsideArena(float& x, float& z) {
  const double r = distance3(x, 0, z, 0, 0, 0);
  // A body with z exactly 0 is not pulled back, since x / z has no value there.
  if (r <= kArenaRadius || z == 0) return;
  double a = std::atan(static_cast<double>(x) / z);
  if (z < 0) a -= kHalfTurn;
  x = static_cast<float>(x - std::sin(a) * (r - kArenaRadius) / kPullBackShare);
  // The distance is measured again with the new x before z is moved.
  const double r2 = distance3(x, 0, z, 0, 0, 0);
  z = static_cast<float>(z - std::cos(a) * (r2 - kArenaRadius) / kPullBackShare);
}

void knockBackGlide(tunit& unit, double decrement) {
  if (unit.knockBack > 0) {
    // The step grows as the counter runs down: 2 gives half a unit, 1 gives two units. The test
    // above keeps zero out of the division.
    const double share = unit.knockBack * unit.knockBack / kGlideNumerator;
    unit.z = static_cast<float>(unit.z + std::cos(unit.knockDir) / share / kGlideDivisor);
    unit.x = static_cast<float>(unit.x + std::sin(unit.knockDir) / share / kGlideDivisor);
    unit.knockBack = unit.knockBack - decrement;
  } else {
    unit.knockBack = 0;
  }
}

void glideAlong(float& x, float& z, double direction, double left) {
  constexpr double kReach = 10.0;
  // The caller must keep left away from zero; 2 gives a step of 2.5 units.
  const double step = kReach / (left * left);
  z = static_cast<float>(z + std::cos(direction) * step);
  x = static_cast<float>(x + std::sin(direction) * step);
}

void walkAlong(float& x, float& z, double heading, double speed) {
  constexpr double kStepDivisor = 30.0;
  x = static_cast<float>(x + std::sin(heading) / kStepDivisor * speed);
  z = static_cast<float>(z + std::cos(heading) / kStepDivisor * speed);
}

void settle(tunit& unit, float fallStep) {
  if (unit.y > kUnitRestHeight) {
    // The last step may end below the rest height by less than fallStep; the next call lifts the
    // body back to it.
    unit.y = unit.y - fallStep;
  } else {
    unit.y = kUnitRestHeight;
  }
}

Matrix unitPose(float x, float y, float z, double heading) {
  Matrix base = matrixIdentity();
  base._11 = base._22 = base._33 = kBodyScale;
  base._41 = x;
  base._42 = y;
  base._43 = z;
  // The turns come before the scale and move in base; the other way round, the body's position
  // would be rotated about the world origin.
  const Matrix turn =
      matrixMultiply(matrixRotationX(static_cast<float>(kUprightDegrees / kDegreesPerRadian)),
                     matrixRotationY(static_cast<float>(heading - kHalfTurn)));
  return matrixMultiply(turn, base);
}

void drawLivingBody(World& w, tunit& body, bool turns) {
  double heading = body.facing;
  if (turns) {
    if (const std::optional<Bearing> b = bearingFromPlayer(w, body.x, body.z)) {
      // The raw angle is kept even when the bearing differs by a half turn, so a later draw from
      // the stored facing can point the other way.
      body.facing = static_cast<float>(b->raw);
      heading = b->bearing;
    }
  }
  const Matrix pose = unitPose(body.x, body.y, body.z, heading);
  w.device->nameNextWorld({&body, body.model});
  w.device->setTransform(TransformState::World, pose);
  if (body.model) drawAnimationFrom(*w.device, *body.model, eyeInModel(w.viewMatrix, pose));
}

void drawFallenBody(World& w, const tunit& body) {
  const Matrix pose = unitPose(body.x, body.y, body.z, body.facing);
  w.device->nameNextWorld({&body, body.model});
  w.device->setTransform(TransformState::World, pose);
  const tanimodel* model = body.model;
  // The death frame sits at index frameCount, just after the counted ones. The world transform is
  // already set when this returns without drawing.
  if (!model || model->frameCount < 0 || model->frameCount > kMaxAnimationFrames) return;
  drawModelFrom(*w.device, model->frames[static_cast<size_t>(model->frameCount)],
                eyeInModel(w.viewMatrix, pose));
}

}  // namespace kestrane
