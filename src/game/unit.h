// Every body other than the local player and the duel gunman: the plain units (gunman clones),
// the rival, the subject and the remote player, and the geometry they share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/d3dmath.h"
#include "net/state_packet.h"
#include "render/model.h"

namespace kestrane {

struct World;

inline constexpr int32_t kShotSlots = 25;
inline constexpr float kUnitRestHeight = -0.1f;
inline constexpr float kBodyScale = 0.015f;
inline constexpr float kArenaRadius = 25.0f;

class tunit {
 public:
  virtual ~tunit() = default;  // only so the table can own its descendants

  tanimodel* model = nullptr;   // shared gunmanAnim for plain units, else ownModel
  float health = 0;
  float x = 0, y = 0, z = 0;
  float facing = 0;             // raw arctangent of the last bearing
  double knockBack = 0;
  float knockDir = 0;
  int32_t nextBullet = 0;
  std::array<Matrix, kShotSlots + 1> bulletAim{};  // 1-based
  std::array<double, kShotSlots + 1> bulletTravel{};
  int32_t firePause = 0;

  std::unique_ptr<tanimodel> ownModel;  // the model initUnit created, kept for the whole run
};

class tsubject : public tunit {
 public:
  bool held = false;
};

class tveyrin : public tunit {
 public:
  struct SegmentRoot {
    float x = 0, y = 0, z = 0, unused1 = 0, unused2 = 0, unused3 = 0;
  };
  double walkSpeed = 0;
  double walkHeading = 0;
  double jumpTimer = 0;
  int32_t attackVector = 0;
  std::array<std::array<Matrix, 26>, 5> vectorTrail{};  // [1..4][1..25]
  std::array<std::array<double, 26>, 5> segmentPull{};
  std::array<SegmentRoot, 5> segmentRoot{};
  std::array<float, 5> vectorLength{};
};

class tnetplayer : public tunit {
 public:
  StateBlock remoteState{};  // the latest block received from the peer
};

// Slots of the unit table.
inline constexpr int32_t kRivalSlot = 11;
inline constexpr int32_t kSubjectSlot = 12;
inline constexpr int32_t kRemoteSlot = 13;

// Fill a unit: nextBullet 1, firePause 100 + randomInt(30), then the numbers. initUnit also
// creates and loads the unit's own animated model.
void initUnit(World& w, tunit& unit, int32_t frameCount, const std::string& prefix, float health,
              float x, float y, float z, float facing);
void initUnitShared(World& w, tunit& unit, tanimodel* model, float health, float x, float y,
                    float z, float facing);

// Heading in the ground plane from the player's world position to (px, pz): none when they
// share the same z. `raw` is the arctangent before the half-turn correction.
struct Bearing {
  double bearing = 0;
  double raw = 0;
};
std::optional<Bearing> bearingFromPlayer(const World& w, float px, float pz);

// Draws a position outside the arena disc a tenth of its overshoot back toward the centre.
void pullInsideArena(float& x, float& z);
void knockBackGlide(tunit& unit, double decrement);
void settle(tunit& unit, float fallStep);
// The world transform a body model is drawn with: upright, turned, scaled, moved.
Matrix unitPose(float x, float y, float z, double heading);

}  // namespace kestrane
