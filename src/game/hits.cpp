#include "game/hits.h"

#include <cmath>

#include "base/world.h"
#include "game/contact.h"
#include "game/unit.h"

namespace kestrane {

namespace {

// The duel gunman is touched about his middle, a little below the eye's height, and a hit throws
// him into a glide of this many ticks.
constexpr float kGunmanHitHeight = -0.3f;
constexpr int32_t kGunmanKnockTicks = 4;

// The subject: touchable only once a glide has nearly spent itself.
constexpr float kSubjectContactDistance = 0.4f;
constexpr double kSubjectTouchableBelow = 1.0;
constexpr double kSubjectStrikeDamage = 3;
constexpr double kSubjectStrikeKnockBack = 9.0;
constexpr double kThrowPush = 2;
constexpr double kThrowPushDivisor = 10;
constexpr double kReleaseLength = 5;

}  // namespace

void hitUnitWithSegment(World& w, tunit& unit, const Matrix& segment, int32_t i) {
  if (!(unit.health > 0)) return;
  const Vector3 p = segment.translation();
  if (!touches(p.x, p.y, p.z, unit.x, unit.y, unit.z)) return;

  takeSwipe(unit.health, w.mouseDx);
  unit.knockBack = kKnockBack;
  playSlap(w);
  if (const auto dir = contactKnockDirection(w, unit.x, unit.z, w.mouseDx))
    unit.knockDir = static_cast<float>(*dir);

  if (eitherTipStrikes(playerLeftTip(w), playerRightTip(w), i)) {
    const auto dir = strikeFoe(w, unit.health, unit.x, unit.z);
    unit.knockBack = kKnockBack;
    if (dir) unit.knockDir = static_cast<float>(*dir);
  }
}

bool touchesDuelGunman(const World& w, float x, float y, float z) {
  return touches(x, y, z, w.gunmanPos.x, kGunmanHitHeight, w.gunmanPos.z);
}

void hitDuelGunmanWithSegment(World& w, const Vector3& p, int32_t i, const VectorTip& tip) {
  if (!touchesDuelGunman(w, p.x, p.y, p.z)) return;
  // Only a swipe moves him; a slow touch does nothing.
  if (isSwipe(w.mouseDx)) {
    playSlap(w);
    takeSwipe(w.rivalHealth, w.mouseDx);
    w.gunmanKnockTicks = kGunmanKnockTicks;
    if (const auto dir = contactKnockDirection(w, w.gunmanPos.x, w.gunmanPos.z, w.mouseDx))
      w.gunmanKnockAngle = *dir;
  }
  // Only the tip of the segment's own vector strikes him.
  if (tipStrikes(tip, i)) {
    const auto dir = strikeFoe(w, w.rivalHealth, w.gunmanPos.x, w.gunmanPos.z);
    w.gunmanKnockTicks = kGunmanKnockTicks;
    if (dir) w.gunmanKnockAngle = *dir;
  }
}

void hitSubjectWithSegment(World& w, tsubject& subject, const Matrix& segment, int32_t i) {
  const Vector3 p = segment.translation();
  const bool leftReachingTip = tipStrikes(playerLeftTip(w), i, StrikeWindow::ReachingOut);
  if (subject.health > 0) {
    const bool touching =
        touches(p.x, p.y, p.z, subject.x, subject.y, subject.z, kSubjectContactDistance) &&
        subject.knockBack < kSubjectTouchableBelow;
    if (touching) {
      // A strike is silent; only the grab slaps.
      if (leftReachingTip || tipStrikes(playerRightTip(w), i)) {
        subject.health = static_cast<float>(subject.health - kSubjectStrikeDamage);
        subject.knockBack = kSubjectStrikeKnockBack;
        if (const auto dir = strikeKnockDirection(w, subject.x, subject.z))
          subject.knockDir = static_cast<float>(*dir);
      }
      if (!subject.held) {
        playSlap(w);
        subject.held = true;
      }
    }
    // Every segment carries it, so a held subject ends the tick on the tip.
    if (subject.knockBack <= 0 && subject.held) {
      subject.x = p.x;
      subject.y = p.y;
      subject.z = p.z;
    }
    if (w.leftVectorLength < kReleaseLength) subject.held = false;
  }
  // A throw works on a dead subject too: it is still on the vector.
  if (leftReachingTip && subject.held) {
    subject.held = false;
    if (const auto b = bearingFromPlayer(w, subject.x, subject.z))
      subject.knockDir = static_cast<float>(b->bearing);
    // The push is sharper the less glide is left, and has no size at all for a subject at rest
    // (the carried case): then only the glide below moves it.
    const double k = subject.knockBack;
    if (k != 0) {
      const double divisor = k * k / kThrowPushDivisor;
      subject.z = static_cast<float>(subject.z + kThrowPush * std::cos(subject.knockDir) / divisor);
      subject.x = static_cast<float>(subject.x + kThrowPush * std::sin(subject.knockDir) / divisor);
    }
    subject.knockBack = kKnockBack;
  }
}

}  // namespace kestrane
