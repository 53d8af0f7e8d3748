// The duel gunman of the "1 на 1" line-up: it walks every tick in every mode, but is drawn (and
// its shots fly) only in mode 0.
#include "game/duel_gunman.h"

#include "base/numeric.h"
#include "base/world.h"
#include "game/unit.h"
#include "render/lod.h"
#include "render/model.h"

namespace kestrane {

namespace {

// Re-aiming happens on ticks whose millisecond count is a multiple of this.
constexpr uint32_t kReaimEveryMs = 20;
// Until the second shot is out the gunman backs away; later it closes in at double speed.
constexpr int32_t kLastRetreatingSlot = 2;
constexpr double kClosingSpeedFactor = 2.0;
// Drawn standing on the floor, a little below the origin.
constexpr float kDrawHeight = -0.1f;

}  // namespace

void moveDuelGunman(World& w) {
  Vector3& pos = w.gunmanPos;
  pullInsideArena(pos.x, pos.z);

  if (w.gunmanKnockTicks > 0) {
    glideAlong(pos.x, pos.z, w.gunmanKnockAngle, w.gunmanKnockTicks);
    w.gunmanKnockTicks = w.gunmanKnockTicks - 1;
  } else {
    w.gunmanKnockTicks = 0;
  }

  if (w.host->tickCount() % kReaimEveryMs == 0) {
    // Slower the more he is hurt.
    w.gunmanSpeed = static_cast<float>(w.rivalHealth / static_cast<double>(kFullHealth));
    if (const auto b = bearingFromPlayer(w, pos.x, pos.z)) {
      const double j = scatter(w);
      if (w.gunmanNextBullet <= kLastRetreatingSlot) {
        w.gunmanHeading = b->bearing + j;
      } else {
        w.gunmanHeading = b->bearing - kHalfTurn + j;
        w.gunmanSpeed = static_cast<float>(kClosingSpeedFactor * w.rivalHealth / kFullHealth);
      }
    }
  }

  walkAlong(pos.x, pos.z, w.gunmanHeading, w.gunmanSpeed);
}

bool gunmanInFight(const World& w) {
  return !isNetworkMode(w.gameMode);
}

void drawDuelGunman(World& w) {
  if (const auto b = bearingFromPlayer(w, w.gunmanPos.x, w.gunmanPos.z)) {
    w.gunmanFacing = b->bearing;
  }
  const Matrix pose = unitPose(w.gunmanPos.x, kDrawHeight, w.gunmanPos.z, w.gunmanFacing);
  w.device->nameNextWorld({&w.gunmanPos, &w.gunmanAnim});
  w.device->setTransform(TransformState::World, pose);
  drawAnimationFrom(*w.device, w.gunmanAnim, eyeInModel(w.viewMatrix, pose));
}

}  // namespace kestrane
