#include "game/rival.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "audio/udxaudio.h"
#include "base/d3dmath.h"
#include "base/numeric.h"
#include "base/world.h"
#include "game/contact.h"
#include "game/player.h"
#include "game/unit.h"
#include "render/scene.h"

namespace kestrane {

namespace {

// Her jump: a one-in-86 chance per grounded frame, 50 frames up and 50 down, 0.05 a frame.
constexpr int32_t kTakeOffRange = 430;
constexpr int32_t kTakeOffChances = 5;
constexpr double kJumpStart = 100;
constexpr double kJumpApex = 50;
constexpr float kJumpStep = 0.05f;
constexpr float kGroundHeight = 0.3f;
constexpr double kRisingSpeed = 3.0;
constexpr double kWalkingSpeed = 1.0;

// She picks a new direction, scattered, on ticks divisible by 20.
constexpr uint32_t kReAimPeriodMs = 20;
// Until her vectors have grown twice she backs away; then she closes in.
constexpr int32_t kBackAwayGrowthSteps = 2;

// A hit throws her 10 / knockBack^2 along knockDir each frame.
constexpr double kKnockBackDecay = 1;

// Her vectors.
constexpr int32_t kVectorCount = 4;
constexpr int32_t kTrailLength = 25;
constexpr float kNearRange = 10;
constexpr float kAttackGrowth = 0.3f;
constexpr float kAttackReach = 25;
constexpr float kRestGrowth = 0.1f;
constexpr float kRestReach = 10;
constexpr float kShrink = 0.1f;
constexpr double kTrailKeep = 3;
constexpr double kTrailWeights = 4;
constexpr double kSpreadPerSegment = 0.08;
constexpr double kRisePerSegment = 0.03;
// The pull factor i * 0.25 * i / 5 - i * 0.75, in this order so that it is exactly 0 at i = 15.
constexpr double kPullQuarter = 0.25;
constexpr double kPullDivisor = 5;
constexpr double kPullLinear = 0.75;
constexpr double kWaveAmplitude = 100;

// What one strike does to the player.
constexpr int32_t kStrikeDamageBase = 3;
constexpr int32_t kStrikeDamageRange = 5;
constexpr double kStrikePush = 1.1;

constexpr const char* kDefeatText = ":)";
constexpr const char* kDefeatCaption = "вы победили";

bool validVector(int32_t k) {
  return k >= 1 && k <= kVectorCount;
}

Vector3 playerPosition(const World& w) {
  return {-w.player.x, -w.player.y, -w.player.z};
}

// The angle from her toward the player in the ground plane. Directly beside her (same z) the
// arctangent has no quotient to work from; a quarter turn toward the player's side is the value it
// tends to there, so the segments do not jump as the player crosses her line.
double angleToPlayer(const World& w, const tveyrin& rival) {
  if (const std::optional<Bearing> b = bearingFromPlayer(w, rival.x, rival.z)) return b->raw;
  const float dx = -w.player.x - rival.x;
  return dx < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
}

void jumpStep(World& w, tveyrin& rival) {
  if (!(rival.jumpTimer > 0) && w.randomInt(kTakeOffRange) < kTakeOffChances)
    rival.jumpTimer = kJumpStart;
  if (rival.jumpTimer > kJumpApex) {
    rival.jumpTimer -= 1;
    rival.y = static_cast<float>(static_cast<double>(rival.y) + kJumpStep);
    rival.walkSpeed = kRisingSpeed;
    return;
  }
  if (rival.jumpTimer > 0) {
    rival.jumpTimer -= 1;
  } else {
    rival.jumpTimer = 0;
    rival.y = kGroundHeight;
  }
  rival.walkSpeed = kWalkingSpeed;
  rival.y = static_cast<float>(static_cast<double>(rival.y) - kJumpStep);
  if (rival.y < kGroundHeight) rival.y = kGroundHeight;
}

void reAimStep(World& w, tveyrin& rival) {
  if (w.host->tickCount() % kReAimPeriodMs != 0) return;
  const std::optional<Bearing> b = bearingFromPlayer(w, rival.x, rival.z);
  if (!b) return;
  const double j = scatter(w);
  if (rival.nextBullet <= kBackAwayGrowthSteps)
    rival.walkHeading = b->bearing + j;
  else
    rival.walkHeading = b->bearing - kHalfTurn + j;
}

void glideStep(tveyrin& rival) {
  if (rival.knockBack > 0) {
    glideAlong(rival.x, rival.z, rival.knockDir, rival.knockBack);
    rival.knockBack -= kKnockBackDecay;
  } else {
    rival.knockBack = 0;
  }
}

// Beaten: the match ends here, with her own box, and she lies where she fell.
void defeat(World& w, tveyrin& rival) {
  w.matchRunning = false;
  w.host->messageBox(kDefeatText, kDefeatCaption);
  drawFallenBody(w, rival);
}

void vectorPass(World& w, tveyrin& rival, int32_t k) {
  if (rival.firePause > 0) rival.firePause -= 1;
  if (rival.firePause == 0) growRivalVector(w, rival, k);
  // The count is fixed here: a strike that halves this vector mid-pass still leaves the rest of
  // the pass to draw and test.
  int32_t n = roundHalfEven(rival.vectorLength[k]);
  if (n > kTrailLength) n = kTrailLength;
  for (int32_t i = 1; i <= n; ++i) drawRivalVector(w, rival, k, i);
}

}  // namespace

void updateRival(World& w, tveyrin& rival) {
  w.rivalHealth = rival.health;
  if (!(rival.health > 0)) {
    defeat(w, rival);
    return;
  }
  rival.knockBack -= kKnockBackDecay;
  jumpStep(w, rival);
  reAimStep(w, rival);
  walkAlong(rival.x, rival.z, rival.walkHeading, rival.walkSpeed);
  for (int32_t k = 1; k <= kVectorCount; ++k) vectorPass(w, rival, k);
  pullInsideArena(rival.x, rival.z);
  glideStep(rival);
  drawLivingBody(w, rival);
}

void growRivalVector(World& w, tveyrin& rival, int32_t k) {
  if (!validVector(k)) return;
  if (rival.nextBullet > kTrailLength) {
    rival.nextBullet = kTrailLength;
    rival.firePause = 0;
  }
  const Vector3 p = playerPosition(w);

  // Every vector changes length on every growth step, whichever pass runs it.
  const float d = distance3(rival.x, rival.y, rival.z, p.x, p.y, p.z);
  for (int32_t j = 1; j <= kVectorCount; ++j) {
    float& length = rival.vectorLength[j];
    if (d > kNearRange) {
      if (length > 0) length = static_cast<float>(static_cast<double>(length) - kShrink);
    } else if (j == rival.attackVector) {
      if (length >= kAttackReach)
        length = static_cast<float>(static_cast<double>(length) - kShrink);
      else
        length = static_cast<float>(static_cast<double>(length) + kAttackGrowth);
    } else if (length < kRestReach) {
      length = static_cast<float>(static_cast<double>(length) + kRestGrowth);
    }
  }

  // The trail: its head jumps to the player, each point behind creeps a quarter of the way on.
  auto& trail = rival.vectorTrail[k];
  trail[kTrailLength]._41 = p.x;
  trail[kTrailLength]._42 = p.y;
  trail[kTrailLength]._43 = p.z;
  const int32_t last = std::min(rival.nextBullet - 1, kTrailLength - 1);
  for (int32_t i = 1; i <= last; ++i) {
    Matrix& point = trail[i];
    const Matrix& next = trail[i + 1];
    point._41 = static_cast<float>((kTrailKeep * point._41 + next._41) / kTrailWeights);
    point._42 = static_cast<float>((kTrailKeep * point._42 + next._42) / kTrailWeights);
    point._43 = static_cast<float>((kTrailKeep * point._43 + next._43) / kTrailWeights);
  }
  rival.nextBullet += 1;

  // Her vectors are heard from where the player stands.
  if (w.soundListener) {
    w.soundListener->ListenerParam()->SetPosition(p);
    w.soundListener->CommitDeferredSettings();
  }
}

void drawRivalVector(World& w, tveyrin& rival, int32_t k, int32_t i) {
  if (!validVector(k) || i < 1 || i > kTrailLength) return;
  const double theta = angleToPlayer(w, rival);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  const double h = kSpreadPerSegment * i;
  const double v = kRisePerSegment * i;

  // The four roots fan out of her body: two to each side, two low and two high.
  auto& roots = rival.segmentRoot;
  roots[1] = {static_cast<float>(rival.x - s * h), static_cast<float>(rival.y - v),
              static_cast<float>(rival.z + c * h)};
  roots[2] = {static_cast<float>(rival.x + s * h), static_cast<float>(rival.y - v),
              static_cast<float>(rival.z - c * h)};
  roots[3] = {static_cast<float>(rival.x - s * h), static_cast<float>(rival.y + v),
              static_cast<float>(rival.z + c * h)};
  roots[4] = {static_cast<float>(rival.x + s * h), static_cast<float>(rival.y + v),
              static_cast<float>(rival.z - c * h)};
  const tveyrin::SegmentRoot q = roots[k];

  // Negative for the first 14 segments (they curl back), zero at 15, reaching out beyond.
  const double f = i * kPullQuarter * i / kPullDivisor - i * kPullLinear;
  rival.segmentPull[k][i] = f;

  const Vector3 p = playerPosition(w);
  const float l = distance3(rival.x, kGroundHeight, rival.z, p.x, p.y, p.z);
  // Each coordinate moves from the root toward its trail point by f / l; with the player exactly
  // on her ground point there is no distance to scale by, and the segment stays on its root.
  const Matrix& t = rival.vectorTrail[k][i];
  auto pulled = [&](float root, float target) {
    const double from = root;
    return l != 0 ? from + (static_cast<double>(target) - from) * f / l : from;
  };
  const double wave =
      std::sin(static_cast<double>(w.host->tickCount()) / kDegreesPerRadian + i) / kWaveAmplitude;
  const float cx = static_cast<float>(pulled(q.x, t._41));
  const float cy = static_cast<float>(pulled(q.y, t._42) + wave);
  const float cz = static_cast<float>(pulled(q.z, t._43));

  if (touches(cx, cy, cz, p.x, p.y, p.z)) rivalHitsPlayer(w, rival, k);

  w.device->nameNextWorld({&rival, &w.bulletModel, k});
  drawVectorSegment(w, segmentMatrix(cx, cy, cz));
}

void rivalHitsPlayer(World& w, tveyrin& rival, int32_t k) {
  if (!validVector(k)) return;
  rival.vectorLength[k] = rival.vectorLength[k] / 2;
  rival.attackVector = 1 + w.randomInt(kVectorCount);
  const float damage = static_cast<float>(kStrikeDamageBase + w.randomInt(kStrikeDamageRange));
  // Thrown back against the player's view direction, as if the S key were held. A strike in the
  // air also ends her own jump.
  const Blow blow{
      .damage = damage, .pushBack = kStrikePush, .endsJump = false, .showsHealth = true};
  if (strikePlayer(w, blow)) rival.jumpTimer = 0;
}

}  // namespace kestrane
