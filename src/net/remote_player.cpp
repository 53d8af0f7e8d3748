#include "net/remote_player.h"

#include <cmath>
#include <string>

#include "audio/udxaudio.h"
#include "base/host.h"
#include "base/numeric.h"
#include "base/world.h"
#include "game/player.h"
#include "game/unit.h"
#include "game/vectors.h"
#include "net/state_packet.h"
#include "render/model.h"
#include "render/scene.h"

namespace kestrane {

namespace {

constexpr float kContactDistance = 0.5f;
constexpr float kSwipeThreshold = 4.0f;
constexpr double kSwipeDamageDivisor = 15.0;
constexpr double kContactKnockBack = 4.0;
constexpr double kStrikeKnockBack = 4.0;
constexpr double kGlideStep = 0.5;
constexpr float kStrikeDamage = 10.0f;
// A tip strikes only while its vector is between these counts (exclusive).
constexpr int32_t kStrikeMinCount = 10;
constexpr int32_t kStrikeMaxCount = 29;
// A struck vector keeps half its length less this.
// The stored (negated) height below which the local player counts as in the air.
constexpr float kAirborneHeight = -0.5f;
constexpr int32_t kScatterRange = 40;
constexpr int32_t kScatterOffset = 20;

// Up to 20/57 radians either way, so that knock-backs never repeat exactly.
double scatter(World& w) {
  return static_cast<double>(w.randomInt(kScatterRange) - kScatterOffset) / kDegreesPerRadian;
}

// The swing of the local player's own mouse throws it sideways. A mouse at rest adds no swing
// (rather than the 0/0 that would turn the knock direction, and then the player, into NaN).
double swingTerm(float localMouseDx) {
  if (localMouseDx > 0) return kQuarterTurn;
  if (localMouseDx < 0) return -kQuarterTurn;
  return 0.0;
}

bool isTipStrike(const StatePacket& peer, int32_t i) {
  auto strikes = [i](float boost, int32_t count) {
    return boost != 0 && i == count && count > kStrikeMinCount && count < kStrikeMaxCount;
  };
  return strikes(peer.leftBoost, peer.leftSegmentCount) ||
         strikes(peer.rightBoost, peer.rightSegmentCount);
}

enum class Pass { Left, Right };

// A peer's segment that touches the local player hurts it, knocks it away and, at the tip of a
// boosted vector, strikes.
void segmentStep(World& w, tnetplayer& remote, const StatePacket& peer, Pass pass, int32_t i,
                 const SegmentEntry& p) {
  drawVectorSegment(w, segmentMatrix(p.x, p.y, p.z));
  if (!(distance3(p.x, p.y, p.z, -w.player.x, -w.player.y, -w.player.z) < kContactDistance)) return;
  if (std::fabs(peer.mouseDx) > kSwipeThreshold)
    w.playerHealth = static_cast<float>(
        w.playerHealth - std::fabs(static_cast<double>(peer.mouseDx) / kSwipeDamageDivisor));
  remote.knockBack = remote.knockBack + kContactKnockBack;
  if (w.slapSound) w.slapSound->Play();
  const std::optional<Bearing> bearing = bearingFromPlayer(w, remote.x, remote.z);
  if (bearing)
    remote.knockDir = static_cast<float>(bearing->bearing + swingTerm(w.mouseDx) + scatter(w));
  if (isTipStrike(peer, i)) {
    remote.knockBack = kStrikeKnockBack;
    if (w.hitSound) w.hitSound->Play();
    w.playerHealth = w.playerHealth - kStrikeDamage;
    collapsePlayerVectors(w);
    if (w.player.y < kAirborneHeight) {
      w.player.y = 0;
      w.flipDir = 1;
    }
    if (bearing) remote.knockDir = static_cast<float>(bearing->bearing + scatter(w));
  }
  if (pass == Pass::Left)
    showPlayerHealth(w);
  else
    w.host->setCounterText(Counter::Opponent, std::to_string(peer.senderHealth));
}

void vectorPass(World& w, tnetplayer& remote, const StatePacket& peer, Pass pass) {
  const bool left = pass == Pass::Left;
  const int32_t count = left ? peer.leftSegmentCount : peer.rightSegmentCount;
  if (count < 1 || count > kStateSegments) return;
  for (int32_t i = 1; i <= count; ++i)
    segmentStep(w, remote, peer, pass, i, left ? peer.leftSegments[i] : peer.rightSegments[i]);
}

}  // namespace

void updateRemotePlayer(World& w, tnetplayer& remote) {
  const StatePacket peer = decodeState(remote.remoteState);
  if (peer.senderHealth <= 0) return;
  remote.x = peer.pose.worldX;
  remote.y = peer.pose.worldY;
  remote.z = peer.pose.worldZ;
  remote.facing = peer.pose.yaw;
  w.device->setTransform(TransformState::World,
                         unitPose(remote.x, remote.y, remote.z, -remote.facing));
  if (remote.model) drawAnimation(*w.device, *remote.model);
  vectorPass(w, remote, peer, Pass::Left);
  // The local player's glide away from the remote fighter, once per frame.
  if (remote.knockBack > 0) {
    remote.knockBack = remote.knockBack - kGlideStep;
    w.player.x = static_cast<float>(w.player.x +
                                    std::sin(static_cast<double>(remote.knockDir)) * kGlideStep);
    w.player.z = static_cast<float>(w.player.z +
                                    std::cos(static_cast<double>(remote.knockDir)) * kGlideStep);
  }
  vectorPass(w, remote, peer, Pass::Right);
}

}  // namespace kestrane
