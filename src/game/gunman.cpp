#include "game/gunman.h"

#include "audio/udxaudio.h"
#include "base/numeric.h"
#include "base/world.h"
#include "game/player.h"
#include "game/unit.h"
#include "render/model.h"

namespace kestrane {

namespace {

constexpr float kMuzzleHeight = 0.3f;
constexpr double kShotTravelPerTick = 0.6;
constexpr float kHitRadius = 0.3f;
constexpr float kShotScale = 0.03f;

// Aim jitter per axis: (randomInt(100) - 50) / 400.
constexpr int32_t kJitterDraw = 100;
constexpr int32_t kJitterCentre = 50;
constexpr double kJitterDivisor = 400.0;

// A plain unit's rhythm: a pause of 100 + randomInt(40) ticks after each burst, and shots only
// on ticks whose millisecond count is a multiple of 5.
constexpr int32_t kBurstPauseTicks = 100;
constexpr int32_t kBurstPauseSpread = 40;
constexpr uint32_t kFireEveryMs = 5;
constexpr double kKnockBackPerTick = 1.0;
constexpr double kUnitGlideDecrement = 0.2;
constexpr float kUnitFallStep = 0.3f;

// Damage: (randomInt(5) + 3) / 5 for a plain unit's shot, randomInt(5) + 3 for the duel gunman's.
constexpr int32_t kDamageDraw = 5;
constexpr int32_t kDamageBase = 3;
constexpr double kUnitDamageDivisor = 5.0;

// The volley clock: every 15 s, and 5 s once after the table wraps.
constexpr int32_t kVolleyIntervalMs = 15000;
constexpr int32_t kVolleyWrapIntervalMs = 5000;

// A hit pushes the player back a tenth of a unit.
constexpr double kHitPushBack = 0.1;

void playShotSound(World& w, const Vector3& shooter) {
  w.shotSound->BufferParam()->SetPosition(shooter);
  w.soundListener->ListenerParam()->SetPosition(playerEye(w));
  w.soundListener->CommitDeferredSettings();
  w.shotSound->Play();
}

// One tick of one shot from a shooter at (sx, sz). The shot lies on the line from the muzzle
// through its aim point, at the fraction travel / (distance from the muzzle to the player now),
// so it slides along its line as the player moves.
void flyShot(World& w, float sx, float sz, const Matrix& aim, double& travel, float damage) {
  travel = travel + kShotTravelPerTick;
  const Vector3 eye = playerEye(w);
  const double d = distance3(sx, kMuzzleHeight, sz, eye.x, eye.y, eye.z);
  // With the eye exactly at the muzzle the fraction has no finite value: the shot is nowhere
  // this tick (the limit as the eye approaches is a shot far down its line).
  if (!(d > 0)) return;
  const double f = travel / d;
  const Vector3 b{static_cast<float>(sx + (aim._41 - sx) * f),
                  static_cast<float>(kMuzzleHeight + (aim._42 - kMuzzleHeight) * f),
                  static_cast<float>(sz + (aim._43 - sz) * f)};
  if (distance3(b.x, b.y, b.z, eye.x, eye.y, eye.z) < kHitRadius) shotHitsPlayer(w, damage);
  Matrix m = matrixIdentity();
  m._11 = m._22 = m._33 = kShotScale;
  m._41 = b.x;
  m._42 = b.y;
  m._43 = b.z;
  // A shot is its slot; a slot's new shot is not the old one carried on.
  if (travel > kShotTravelPerTick) w.device->nameNextWorld({&travel, &w.bulletModel});
  w.device->setTransform(TransformState::World, m);
  drawModel(*w.device, w.bulletModel);
}

}  // namespace

Matrix captureAim(World& w) {
  Matrix m = w.viewMatrix;
  auto jitter = [&] { return (w.randomInt(kJitterDraw) - kJitterCentre) / kJitterDivisor; };
  m._41 = static_cast<float>(m._41 + jitter());
  m._42 = static_cast<float>(m._42 + jitter());
  m._43 = static_cast<float>(m._43 + jitter());
  return matrixInverse(m);
}

void shotHitsPlayer(World& w, float damage) {
  strikePlayer(
      w, Blow{.damage = damage, .pushBack = kHitPushBack, .endsJump = true, .showsHealth = true});
}

void updateGunmanUnit(World& w, tunit& unit) {
  settle(unit, kUnitFallStep);
  if (unit.health <= 0) {
    // Down until the next match: the death frame, no shots, no flight.
    drawFallenBody(w, unit);
    return;
  }
  unit.knockBack = unit.knockBack - kKnockBackPerTick;
  if (unit.firePause > 0) unit.firePause = unit.firePause - 1;

  if (unit.firePause == 0 && w.host->tickCount() % kFireEveryMs == 0) {
    const Matrix aim = captureAim(w);
    if (unit.nextBullet > kShotSlots) {
      // The burst is over: a new pause starts, with this tick's shot already in slot 1.
      unit.nextBullet = 1;
      unit.firePause = kBurstPauseTicks + w.randomInt(kBurstPauseSpread);
    }
    unit.bulletAim[unit.nextBullet] = aim;
    unit.bulletTravel[unit.nextBullet] = 0;
    unit.nextBullet = unit.nextBullet + 1;
    playShotSound(w, {unit.x, unit.y, unit.z});
  }

  for (int32_t k = 1; k <= kShotSlots; ++k) {
    const float damage =
        static_cast<float>((w.randomInt(kDamageDraw) + kDamageBase) / kUnitDamageDivisor);
    flyShot(w, unit.x, unit.z, unit.bulletAim[k], unit.bulletTravel[k], damage);
  }

  pullInsideArena(unit.x, unit.z);
  knockBackGlide(unit, kUnitGlideDecrement);

  drawLivingBody(w, unit);
}

int32_t fireGunmanVolley(World& w) {
  if (!w.matchRunning) return 0;
  int32_t period = kVolleyIntervalMs;
  const Matrix aim = captureAim(w);
  if (w.gunmanNextBullet > kShotSlots) {
    w.gunmanNextBullet = 1;
    period = kVolleyWrapIntervalMs;
  }
  w.gunmanBulletAims[w.gunmanNextBullet] = aim;
  w.gunmanBulletTravel[w.gunmanNextBullet] = 0;
  w.gunmanNextBullet = w.gunmanNextBullet + 1;
  playShotSound(w, w.gunmanPos);
  return period;
}

void flyGunmanBullets(World& w) {
  for (int32_t k = 1; k <= kShotSlots; ++k) {
    const float damage = static_cast<float>(w.randomInt(kDamageDraw) + kDamageBase);
    flyShot(w, w.gunmanPos.x, w.gunmanPos.z, w.gunmanBulletAims[k], w.gunmanBulletTravel[k],
            damage);
  }
}

}  // namespace kestrane
