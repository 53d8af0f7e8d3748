#include "net/remote_player.h"

#include <cmath>
#include <optional>
#include <string>

#include "base/host.h"
#include "base/world.h"
#include "game/contact.h"
#include "game/player.h"
#include "game/unit.h"
#include "net/state_packet.h"
#include "render/model.h"
#include "render/scene.h"

namespace kestrane {

namespace {

constexpr double kGlideStep = 0.5;
// The peer's tip: a blow that leaves the local player where it stands (the contact's knock
// glides it away), and shows no counter of its own.
constexpr Blow kPeerTipStrike{.damage = static_cast<float>(kTipStrikeDamage),
                              .pushBack = std::nullopt,
                              .endsJump = false,
                              .showsHealth = false};

enum class Pass { Left, Right };

// A peer's segment that touches the local player hurts it, knocks it away and, at the tip of a
// boosted vector, strikes.
void segmentStep(World& w, tnetplayer& remote, const StatePacket& peer, Pass pass, int32_t i,
                 const SegmentEntry& p) {
  w.device->nameNextWorld({&remote, &w.bulletModel, pass == Pass::Left ? 1 : 2});
  drawVectorSegment(w, segmentMatrix(p.x, p.y, p.z));
  if (!touches(p.x, p.y, p.z, -w.player.x, -w.player.y, -w.player.z)) return;
  // The peer's swing cuts; the local player's own swing turns the knock.
  takeSwipe(w.playerHealth, peer.mouseDx);
  remote.knockBack = remote.knockBack + kKnockBack;
  playSlap(w);
  if (const auto dir = contactKnockDirection(w, remote.x, remote.z, w.mouseDx))
    remote.knockDir = static_cast<float>(*dir);
  if (eitherTipStrikes(peerLeftTip(peer), peerRightTip(peer), i)) {
    remote.knockBack = kKnockBack;
    strikePlayer(w, kPeerTipStrike);
    if (const auto dir = strikeKnockDirection(w, remote.x, remote.z))
      remote.knockDir = static_cast<float>(*dir);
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
  w.device->nameNextWorld({&remote, remote.model});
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
