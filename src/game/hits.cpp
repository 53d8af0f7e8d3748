#include "game/hits.h"

#include <cmath>

#include "base/world.h"
#include "audio/udxaudio.h"
#include "base/numeric.h"
#include "game/unit.h"

namespace kestrane {

namespace {

// A plain unit or the rival.
constexpr float kUnitContactDistance = 0.5f;
constexpr float kSwipeThreshold = 4;
constexpr double kSwipeDivisor = 15;
constexpr double kUnitStrikeDamage = 10;
constexpr double kUnitKnockBack = 4.0;

// The subject: touchable only once a glide has nearly spent itself.
constexpr float kSubjectContactDistance = 0.4f;
constexpr double kSubjectTouchableBelow = 1.0;
constexpr double kSubjectStrikeDamage = 3;
constexpr double kSubjectStrikeKnockBack = 9.0;
constexpr double kThrowKnockBack = 4.0;
constexpr double kThrowPush = 2;
constexpr double kThrowPushDivisor = 10;
constexpr double kReleaseLength = 5;

// The tip strikes while the vector is between these lengths; the left vector throws or strikes
// the subject only when reaching out past the upper one.
constexpr double kStrikeMinLength = 10;
constexpr double kStrikeMaxLength = 29;

constexpr int32_t kScatterRange = 40;
constexpr int32_t kScatterCentre = 20;

double scatter(World& w) {
  return static_cast<double>(w.randomInt(kScatterRange) - kScatterCentre) / kDegreesPerRadian;
}

void playSlap(World& w) {
  if (w.slapSound) w.slapSound->Play();
}

bool isTip(double boost, double length, int32_t i) {
  return boost != 0 && i == roundHalfEven(length);
}
bool inStrikeWindow(double length) {
  return length > kStrikeMinLength && length < kStrikeMaxLength;
}
bool reachingOut(double length) {
  return length > kStrikeMaxLength;
}

// A contact throws the body sideways in the direction of the mouse swing. A mouse at rest has no
// direction to lend, so the contact then knocks straight away from the player.
double swingTerm(float mouseDx) {
  if (mouseDx > 0) return kQuarterTurn;
  if (mouseDx < 0) return -kQuarterTurn;
  return 0;
}

}  // namespace

void hitUnitWithSegment(World& w, tunit& unit, const Matrix& segment, int32_t i) {
  if (!(unit.health > 0)) return;
  const Vector3 p = segment.translation();
  if (!(distance3(p.x, p.y, p.z, unit.x, unit.y, unit.z) < kUnitContactDistance)) return;

  if (std::fabs(w.mouseDx) > kSwipeThreshold)
    unit.health = static_cast<float>(unit.health - std::fabs(w.mouseDx / kSwipeDivisor));
  unit.knockBack = kUnitKnockBack;
  playSlap(w);
  if (const auto b = bearingFromPlayer(w, unit.x, unit.z))
    unit.knockDir = static_cast<float>(b->bearing + swingTerm(w.mouseDx) + scatter(w));

  const bool strike =
      (isTip(w.leftVectorBoost, w.leftVectorLength, i) && inStrikeWindow(w.leftVectorLength)) ||
      (isTip(w.rightVectorBoost, w.rightVectorLength, i) && inStrikeWindow(w.rightVectorLength));
  if (strike) {
    playSlap(w);
    unit.health = static_cast<float>(unit.health - kUnitStrikeDamage);
    unit.knockBack = kUnitKnockBack;
    if (const auto b = bearingFromPlayer(w, unit.x, unit.z))
      unit.knockDir = static_cast<float>(b->bearing + scatter(w));
  }
}

void hitSubjectWithSegment(World& w, tsubject& subject, const Matrix& segment, int32_t i) {
  const Vector3 p = segment.translation();
  const bool leftReachingTip =
      isTip(w.leftVectorBoost, w.leftVectorLength, i) && reachingOut(w.leftVectorLength);
  if (subject.health > 0) {
    const bool touching =
        distance3(p.x, p.y, p.z, subject.x, subject.y, subject.z) < kSubjectContactDistance &&
        subject.knockBack < kSubjectTouchableBelow;
    if (touching) {
      const bool strike = leftReachingTip || (isTip(w.rightVectorBoost, w.rightVectorLength, i) &&
                                              inStrikeWindow(w.rightVectorLength));
      if (strike) {
        subject.health = static_cast<float>(subject.health - kSubjectStrikeDamage);
        subject.knockBack = kSubjectStrikeKnockBack;
        if (const auto b = bearingFromPlayer(w, subject.x, subject.z))
          subject.knockDir = static_cast<float>(b->bearing + scatter(w));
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
    subject.knockBack = kThrowKnockBack;
  }
}

}  // namespace kestrane
