// The peer's fighter: where it is drawn, and what its vectors do to the local player.
#include "net/remote_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/state_packet.h"
#include "render/model.h"
#include "render/scene.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

constexpr float kSegmentScale = 0.1f;
// The remote fighter stands ahead and a little to the right of the local player, who stands at
// the world origin: the bearing from the player to it is atan(1 / 3).
constexpr float kRemoteX = 1, kRemoteZ = 3;
const double kBearing = std::atan(1.0 / 3.0);
// Well out of reach of a player at the origin, so a segment here is drawn but makes no contact.
constexpr SegmentEntry kFarAway{10, 10, 10};
constexpr SegmentEntry kAtPlayer{0, 0.3f, 0};  // 0.3 above the player's feet: a contact

// The loaded models and the sounds of a started game, with the remote player in its slot.
class RemotePlayer : public ::testing::Test {
 protected:
  // Builds a world ready for contacts. Every segment starts far away, so a test feels only the
  // ones it moves, and the peer's health is above zero because a peer at zero or below is skipped
  // altogether.
  RemotePlayer() {
    w.host = &host;
    w.audio = &audio;
    auto d = std::make_unique<RecordingDevice>();
    device = d.get();
    w.device = std::move(d);
    // The assets are opened by relative name, so the process moves into the data folder while they
    // load and goes back afterwards. If the old folder cannot be read there is nothing to return
    // to, and the process stays there.
    char cwd[PATH_MAX];
    const bool saved = getcwd(cwd, sizeof cwd) != nullptr;
    EXPECT_EQ(chdir(KESTRANE_DATA_DIR), 0);
    createSounds(w);
    loadVectorTexture(w);
    loadModel(w, w.bulletModel, "one.x");
    w.units[kRemoteSlot] = std::make_unique<tnetplayer>();
    initUnit(w, remote(), 1, "_ysel", 100, 3, -0.1f, 10, 10);
    if (saved) {
      EXPECT_EQ(chdir(cwd), 0);
    }
    w.gameMode = kModeServer;
    peer.senderHealth = 100;
    peer.pose = {kRemoteX, 0, kRemoteZ, 0, 0, 0};
    // Segment arrays are one-based: index 1 is the first segment and kStateSegments the last, so
    // the loop includes its upper bound.
    for (int32_t i = 1; i <= kStateSegments; ++i)
      peer.leftSegments[i] = peer.rightSegments[i] = kFarAway;
  }

  tnetplayer& remote() { return *w.remotePlayer(); }
  // One frame of the remote player with `peer` as the block last received.
  void frame() {
    // The packet goes through encodeState, so the remote player reads the same byte block that a
    // real peer would send. Only the device's records are cleared below; sounds add up over frames
    // until a test clears them itself.
    remote().remoteState = encodeState(peer);
    device->clearRecords();
    updateRemotePlayer(w, remote());
  }
  int slaps() const { return audio.playCount("slap.wav"); }
  int hits() const { return audio.playCount("get.wav"); }
  // Counts draw calls, not segments: a model with several subsets is drawn once per subset under
  // the same matrix. Expected counts must therefore be multiplied by subsetsPerSegment().
  int segmentDraws() const {
    int n = 0;
    for (const auto& d : device->draws) n += d.world._11 == kSegmentScale;
    return n;
  }
  int subsetsPerSegment() const { return w.bulletModel.count; }
  // The player is stored with its coordinates negated, so a stored y of -1 means one unit above
  // the floor.
  Vector3 playerWorld() const { return {-w.player.x, -w.player.y, -w.player.z}; }

  // The ports outlive the world, whose sounds and models hold on to them.
  ScriptedHost host;
  RecordingAudioBackend audio;
  World w;
  TestLoading loading{w, KESTRANE_DATA_DIR};
  // Points into the device that w.device owns, and is valid as long as the world keeps that
  // device.
  RecordingDevice* device = nullptr;
  StatePacket peer;
};

// Health is the gate for the whole update. With 0 or -5 the pose is not taken over (x stays 42),
// the segment on the player does nothing and a knock-back already under way keeps its 2 units.
TEST_F(RemotePlayer, APeerThatHasNotReportedOrIsBeatenIsNeitherDrawnNorFeltNorGlides) {
  for (int32_t health : {0, -5}) {
    peer.senderHealth = health;
    peer.leftSegmentCount = 3;
    peer.leftSegments[1] = kAtPlayer;
    remote().knockBack = 2;
    remote().x = 42;
    frame();
    EXPECT_TRUE(device->draws.empty());
    EXPECT_EQ(remote().x, 42);
    EXPECT_EQ(remote().knockBack, 2);  // the glide waits
    EXPECT_EQ(w.playerHealth, 100);
    EXPECT_EQ(slaps(), 0);
  }
}

TEST_F(RemotePlayer, TheBodyStandsAtThePeersPoseAndEachSegmentWhereThePeerSaysItIs) {
  peer.pose = {1.5f, 0.25f, -4, 123, 0.7f, 45};
  peer.leftSegmentCount = 2;
  peer.leftSegments[1] = {2, 1, -3};
  peer.leftSegments[2] = {2.2f, 1.1f, -2.8f};
  frame();
  EXPECT_EQ(remote().x, 1.5f);
  EXPECT_EQ(remote().y, 0.25f);
  EXPECT_EQ(remote().z, -4);
  EXPECT_EQ(remote().facing, 0.7f);
  ASSERT_FALSE(device->draws.empty());
  // The facing enters the matrix negated. The 123 and 45 in the pose have no part in the expected
  // body matrix.
  const Matrix body = unitPose(1.5f, 0.25f, -4, -0.7f);
  const Matrix& drawn = device->draws.front().world;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(drawn.at(r, c), body.at(r, c)) << r << c;
  std::vector<Vector3> segments;
  for (const auto& d : device->draws)
    if (d.world._11 == kSegmentScale) {
      EXPECT_EQ(d.world._22, kSegmentScale);
      EXPECT_EQ(d.world._33, kSegmentScale);
      EXPECT_EQ(d.world._12, 0);
      // Consecutive draws with the same x are subsets of one segment and are collected once. This
      // works because the two segments have different x values, 2 and 2.2.
      if (segments.empty() || segments.back().x != d.world._41)
        segments.push_back(d.world.translation());
    }
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].x, 2);
  EXPECT_EQ(segments[0].z, -3);
  EXPECT_EQ(segments[1].y, 1.1f);
}

// Each count is judged by itself: 31 on the left drops the left vector while the right one still
// draws its 2. 30 is the last count accepted, and larger ones are dropped, not cut down to 30.
TEST_F(RemotePlayer, ACountOutsideOneToThirtySkipsThatVectorOnly) {
  struct Case {
    int32_t left, right;
    int drawnLeft, drawnRight;
  } cases[] = {{3, 2, 3, 2},  {0, 2, 0, 2}, {-1, 2, 0, 2},    {31, 2, 0, 2}, {1735289200, 1, 0, 1},
               {2, 31, 2, 0}, {2, 0, 2, 0}, {30, 30, 30, 30}, {-7, 99, 0, 0}};
  for (const Case& c : cases) {
    // Once with the left vector on the player and once with the right one: only segments that
    // are drawn can touch.
    for (bool leftTouches : {true, false}) {
      peer.leftSegmentCount = c.left;
      peer.rightSegmentCount = c.right;
      for (int32_t i = 1; i <= kStateSegments; ++i) {
        peer.leftSegments[i] = leftTouches ? kAtPlayer : kFarAway;
        peer.rightSegments[i] = leftTouches ? kFarAway : kAtPlayer;
      }
      audio.clearRecords();
      // The glide of the previous pass moved the player off the origin. Without this reset and the
      // one below, the segments at kAtPlayer could miss.
      w.player = {};
      remote().knockBack = 0;
      frame();
      EXPECT_EQ(segmentDraws(), (c.drawnLeft + c.drawnRight) * subsetsPerSegment())
          << c.left << " " << c.right;
      EXPECT_EQ(slaps(), leftTouches ? c.drawnLeft : c.drawnRight) << c.left << " " << c.right;
    }
  }
}

// The peer's mouse speed sets the damage, whatever its sign: 4 costs nothing, 4.5 costs 4.5 / 15 =
// 0.3 and -30 costs 30 / 15 = 2. The slap and the push come with a contact in all five cases.
TEST_F(RemotePlayer, ASlowPeerKnocksBackWithoutDamageAFastOneHurtsBySwing) {
  struct Case {
    float peerMouseDx;
    float health;
  } cases[] = {{0, 100}, {4, 100}, {-4, 100}, {4.5f, 100 - 0.3f}, {-30, 98}};
  for (const Case& c : cases) {
    w.playerHealth = 100;
    w.player = {};
    remote().knockBack = 0;
    audio.clearRecords();
    peer.mouseDx = c.peerMouseDx;
    peer.leftSegmentCount = 1;
    peer.leftSegments[1] = kAtPlayer;
    frame();
    EXPECT_FLOAT_EQ(w.playerHealth, c.health) << c.peerMouseDx;
    EXPECT_EQ(slaps(), 1);
    EXPECT_EQ(hits(), 0);
    // The contact's 4.0 less the glide of this frame, which already moved the player 0.5 away.
    EXPECT_EQ(remote().knockBack, 3.5);
    const Vector3 p = playerWorld();
    EXPECT_NEAR(std::hypot(p.x, p.z), 0.5, 1e-5);
    EXPECT_LT(p.z, 0);  // away from the remote fighter, who stands ahead
  }
}

TEST_F(RemotePlayer, SeveralTouchingSegmentsEachCountAgain) {
  peer.mouseDx = 30;  // 2 health per contact
  peer.leftSegmentCount = 5;
  for (int32_t i = 1; i <= 3; ++i) peer.leftSegments[i] = kAtPlayer;
  frame();
  EXPECT_FLOAT_EQ(w.playerHealth, 94);
  EXPECT_EQ(slaps(), 3);
  // Three contacts add 4.0 each, and this frame's glide takes 0.5 once, not once per contact: 12 -
  // 0.5 = 11.5.
  EXPECT_EQ(remote().knockBack, 12 - 0.5);
}

// One contact by a single segment. The vector that touches need not be the one whose tip makes it
// a strike, so both counts and both boosts are given.
struct StrikeCase {
  const char* name;
  int32_t leftCount;
  float leftBoost;
  int32_t rightCount;
  float rightBoost;
  bool touchLeft;  // which vector's segment touches
  int32_t touching;
  bool strikes;
};

class RemoteStrike : public RemotePlayer, public ::testing::WithParamInterface<StrikeCase> {};

// A contact strikes when the touching segment's index equals the count of a boosted vector and
// that count is 11 to 28. Counts of 10 and 29 still slap but do not strike, and neither does
// segment 14 of a vector of 15.
TEST_P(RemoteStrike, OnlyABoostedTipBetweenTenAndTwentyNineStrikes) {
  const StrikeCase& c = GetParam();
  peer.leftSegmentCount = c.leftCount;
  peer.leftBoost = c.leftBoost;
  peer.rightSegmentCount = c.rightCount;
  peer.rightBoost = c.rightBoost;
  (c.touchLeft ? peer.leftSegments : peer.rightSegments)[c.touching] = {0, 0.8f, 0};
  w.player.y = -1;  // in the air, one unit up: the segment is 0.2 away
  // Lengths unlike the 4 and -1 that a strike leaves behind, so that both the change and its
  // absence show.
  w.leftVectorLength = 20;
  w.rightVectorLength = 10;
  frame();
  EXPECT_EQ(slaps(), 1);
  if (c.strikes) {
    EXPECT_EQ(hits(), 1);
    EXPECT_FLOAT_EQ(w.playerHealth, 90);
    EXPECT_EQ(w.leftVectorLength, 4);
    EXPECT_EQ(w.rightVectorLength, -1);
    EXPECT_EQ(w.player.y, 0);  // put on the floor
    EXPECT_EQ(w.flipDir, 1);   // into a somersault
    // The glide runs between the left pass and the right pass. A left contact has lost 0.5 by the
    // end of the frame, while a right contact comes after the glide and keeps its full 4.0.
    EXPECT_EQ(remote().knockBack, 4.0 - (c.touchLeft ? 0.5 : 0));
  } else {
    EXPECT_EQ(hits(), 0);
    EXPECT_EQ(w.playerHealth, 100);
    EXPECT_EQ(w.leftVectorLength, 20);
    EXPECT_EQ(w.rightVectorLength, 10);
    EXPECT_EQ(w.player.y, -1);
    EXPECT_EQ(w.flipDir, 0);
  }
}

// The last two cases cross over: segment 15 of an unboosted vector of 20 strikes because the other
// vector is boosted and 15 long. The tip test compares indices and does not ask which vector the
// segment belongs to.
INSTANTIATE_TEST_SUITE_P(
    Tips, RemoteStrike,
    ::testing::Values(StrikeCase{"LeftTip15", 15, 1, 0, 0, true, 15, true},
                      StrikeCase{"LeftTip11", 11, 1, 0, 0, true, 11, true},
                      StrikeCase{"LeftTip28", 28, 1, 0, 0, true, 28, true},
                      StrikeCase{"LeftTip10", 10, 1, 0, 0, true, 10, false},
                      StrikeCase{"LeftTip29", 29, 1, 0, 0, true, 29, false},
                      StrikeCase{"LeftTipUnboosted", 15, 0, 0, 0, true, 15, false},
                      StrikeCase{"LeftBelowTip", 15, 1, 0, 0, true, 14, false},
                      StrikeCase{"RightTip15", 0, 0, 15, 1, false, 15, true},
                      StrikeCase{"RightTip29", 0, 0, 29, 1, false, 29, false},
                      StrikeCase{"LeftSegmentAtRightTip", 20, 0, 15, 1, true, 15, true},
                      StrikeCase{"RightSegmentAtLeftTip", 15, 1, 20, 0, false, 15, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The somersault needs a player in the air. On the floor the strike still costs its 10 health, but
// flipDir stays 0.
TEST_F(RemotePlayer, AStrikeOnAPlayerOnTheFloorStartsNoSomersault) {
  peer.leftSegmentCount = 15;
  peer.leftBoost = 1;
  peer.leftSegments[15] = kAtPlayer;
  frame();
  EXPECT_FLOAT_EQ(w.playerHealth, 90);
  EXPECT_EQ(w.flipDir, 0);
  EXPECT_EQ(w.player.y, 0);
}

// The direction is the bearing to the remote fighter, plus 1.57 with the sign of the local mouse
// movement, plus a random scatter. Even -0.1 gives the full -1.57. A strike sets the direction
// anew without the swing, so 5 counts for nothing there.
TEST_F(RemotePlayer, KnockDirectionTakesTheBearingTheLocalSwingAndScatter) {
  struct Case {
    float localMouseDx;
    bool strike;
    double swing;
  } cases[] = {{5, false, 1.57}, {-0.1f, false, -1.57}, {0, false, 0}, {5, true, 0}};
  for (const Case& c : cases) {
    w.mouseDx = c.localMouseDx;
    w.player = {};
    remote().knockBack = 0;
    peer.leftSegmentCount = 15;
    peer.leftBoost = c.strike ? 1 : 0;
    for (int32_t i = 1; i <= kStateSegments; ++i) peer.leftSegments[i] = kFarAway;
    peer.leftSegments[15] = kAtPlayer;
    // A copy of the generator foretells the draws without using them up. The seeds must agree
    // after the frame, which also fixes how many numbers are drawn: one for a contact, two for a
    // strike.
    Random expected = w.random;
    double scatter = (expected.randomInt(40) - 20) / 57.0;
    if (c.strike) scatter = (expected.randomInt(40) - 20) / 57.0;  // the strike draws again
    frame();
    EXPECT_NEAR(remote().knockDir, kBearing + c.swing + scatter, 1e-6) << c.localMouseDx;
    EXPECT_EQ(w.random.seed(), expected.seed());
  }
}

// The bearing is the arctangent of x over z, which has no quotient when the z values are equal.
// The old direction then stays, and the random sequence must not advance; the contact itself still
// counts.
TEST_F(RemotePlayer, FightersOnTheSameZKeepTheKnockDirectionAndDrawNoScatter) {
  peer.pose.worldZ = 0;  // the player stands at world z 0 too
  peer.leftSegmentCount = 1;
  peer.leftSegments[1] = kAtPlayer;
  remote().knockDir = 0.25f;
  const uint32_t seed = w.random.seed();
  frame();
  EXPECT_EQ(remote().knockDir, 0.25f);
  EXPECT_EQ(w.random.seed(), seed);
  EXPECT_EQ(slaps(), 1);
}

// Neither of a strike's two draws happens here, yet its damage and both sounds do: only the
// direction step depends on the z difference.
TEST_F(RemotePlayer, AStrikeOnTheSameZStillHurtsButDrawsNoScatter) {
  peer.pose.worldZ = 0;
  peer.leftSegmentCount = 15;
  peer.leftBoost = 1;
  peer.leftSegments[15] = kAtPlayer;
  remote().knockDir = 0.25f;
  const uint32_t seed = w.random.seed();
  frame();
  EXPECT_EQ(remote().knockDir, 0.25f);
  EXPECT_EQ(w.random.seed(), seed);
  EXPECT_FLOAT_EQ(w.playerHealth, 90);
  EXPECT_EQ(slaps(), 1);
  EXPECT_EQ(hits(), 1);
}

TEST_F(RemotePlayer, OneContactGlidesThePlayerFourUnitsOverEightFrames) {
  peer.leftSegmentCount = 1;
  peer.leftSegments[1] = kAtPlayer;
  frame();
  // The direction is fixed at the contact. The whole glide follows it, so the end position can be
  // worked out from this one value.
  const float dir = remote().knockDir;
  peer.leftSegmentCount = 0;
  // 4.0 at 0.5 a frame takes 8 frames, the first being the contact frame itself. The frames beyond
  // those show that the glide stops at exactly 0 and does not run past it.
  for (int k = 0; k < 12; ++k) frame();
  EXPECT_EQ(remote().knockBack, 0);
  // Stored coordinates move along the knock direction; the world position moves against it.
  EXPECT_NEAR(w.player.x, std::sin(dir) * 4, 1e-4);
  EXPECT_NEAR(w.player.z, std::cos(dir) * 4, 1e-4);
  EXPECT_EQ(slaps(), 1);
}

TEST_F(RemotePlayer, AContactShowsTheHealthsInTheCountersOfItsPass) {
  peer.mouseDx = 22.5f;  // 1.5 per contact
  peer.senderHealth = 73;
  // A dash marks a counter nobody has written, so the check after the first frame can tell that a
  // left contact leaves edit2 alone.
  host.setCaption(Component::edit1, "-");
  host.setCaption(Component::edit2, "-");
  peer.leftSegmentCount = 1;
  peer.leftSegments[1] = kAtPlayer;
  frame();
  EXPECT_EQ(host.caption(Component::edit1), "98");  // 98.5 to the even neighbour
  EXPECT_EQ(host.caption(Component::edit2), "-");
  peer.leftSegmentCount = 0;
  peer.rightSegmentCount = 1;
  peer.rightSegments[1] = kAtPlayer;
  w.player = {};
  remote().knockBack = 0;  // no glide between the passes this time
  frame();
  // A contact in the right pass writes the peer's reported health, here 73, where the left pass
  // wrote the local player's.
  EXPECT_EQ(host.caption(Component::edit2), "73");
}

}  // namespace
}  // namespace kestrane
