/*
 * Turns the touch of a vector's segment into lost health, a knock direction and a slap. A caller
 * tests the touch first, applies the swipe, then asks whether segment i is a striking tip before
 * it calls strikeFoe. Health changes through the caller's reference, while the knock direction is
 * only returned: the caller stores it and starts the glide itself.
 */
#include "game/contact.h"

#include <cmath>

#include "audio/udxaudio.h"
#include "base/numeric.h"
#include "base/state_block.h"
#include "base/world.h"
#include "game/player.h"
#include "game/unit.h"

namespace kestrane {

namespace {

// The swing lends a quarter turn to the side it goes. A mouse at rest has no side to lend (and
// would divide 0 by 0), so its contact knocks straight away from the player.
double swingTerm(float mouseDx) {
  if (mouseDx > 0) return kQuarterTurn;
  if (mouseDx < 0) return -kQuarterTurn;
  return 0;
}

bool inWindow(double length, StrikeWindow window) {
  constexpr double kStrikeMinLength = 10;
  constexpr double kStrikeMaxLength = 29;
  // Both windows exclude their bounds, so a length of exactly 29 falls in neither.
  if (window == StrikeWindow::ReachingOut) return length > kStrikeMaxLength;
  return length > kStrikeMinLength && length < kStrikeMaxLength;
}

}  // namespace

bool touches(float px, float py, float pz, float bx, float by, float bz, float within) {
  return distance3(px, py, pz, bx, by, bz) < within;
}

bool isSwipe(float mouseDx) {
  constexpr float kSwipeThreshold = 4;
  return std::fabs(mouseDx) > kSwipeThreshold;
}

void takeSwipe(float& health, float mouseDx) {
  // A fifteenth of the swing.
  constexpr double kSwipeDivisor = 15;
  // A swing of -30 costs 2 health and one of exactly 4 costs nothing. Health has no floor here and
  // may drop below zero.
  if (isSwipe(mouseDx))
    health = static_cast<float>(health - std::fabs(static_cast<double>(mouseDx) / kSwipeDivisor));
}

std::optional<double> contactKnockDirection(World& w, float x, float z, float swingMouseDx) {
  const std::optional<Bearing> b = bearingFromPlayer(w, x, z);
  if (!b) return std::nullopt;
  return b->bearing + swingTerm(swingMouseDx) + scatter(w);
}

std::optional<double> strikeKnockDirection(World& w, float x, float z) {
  const std::optional<Bearing> b = bearingFromPlayer(w, x, z);
  if (!b) return std::nullopt;
  return b->bearing + scatter(w);
}

void playSlap(World& w) {
  playAtPlayer(w, w.slapSound);
}

VectorTip playerTip(double boost, double length) {
  // Rounding picks the segment, but the window sees the exact length: at 28.6 segment 29 is the
  // tip and still strikes.
  return {boost, roundHalfEven(length), length};
}
VectorTip playerLeftTip(const World& w) {
  return playerTip(w.leftVectorBoost, w.leftVectorLength);
}
VectorTip playerRightTip(const World& w) {
  return playerTip(w.rightVectorBoost, w.rightVectorLength);
}
VectorTip peerLeftTip(const StatePacket& peer) {
  return {peer.leftBoost, peer.leftSegmentCount, static_cast<double>(peer.leftSegmentCount)};
}
VectorTip peerRightTip(const StatePacket& peer) {
  return {peer.rightBoost, peer.rightSegmentCount, static_cast<double>(peer.rightSegmentCount)};
}

bool tipStrikes(const VectorTip& tip, int32_t i, StrikeWindow window) {
  return tip.boost != 0 && i == tip.segment && inWindow(tip.length, window);
}

bool eitherTipStrikes(const VectorTip& left, const VectorTip& right, int32_t i) {
  // When both tips share number i, this still counts as one strike.
  return tipStrikes(left, i) || tipStrikes(right, i);
}

std::optional<double> strikeFoe(World& w, float& health, float x, float z) {
  playSlap(w);
  // The damage lands even when the direction comes back empty.
  health = static_cast<float>(health - kTipStrikeDamage);
  return strikeKnockDirection(w, x, z);
}

}  // namespace kestrane
