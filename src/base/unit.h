// The records of every body other than the local player and the duel gunman: the plain units
// (gunman clones), the rival, the subject and the remote player. Their behaviour lives in game/
// and net/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/d3dmath.h"
#include "base/model.h"
#include "base/state_block.h"

namespace kestrane {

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
  // Within the current match: a block from the peer has reported it alive, and a later one has
  // reported it beaten. Only blocks the peer sent count: the zeroed block before its first one,
  // or the full health the end of a match writes back, reports nothing.
  bool peerAliveThisMatch = false;
  bool peerBeatenThisMatch = false;
  // Whether the peer is still in the match: a block of its own has come during it (till then the
  // counter shows no number), one came since the last tick, the tick count when one was last
  // seen, and the connection having closed during the match.
  bool peerHeardThisMatch = false;
  bool peerHeardSinceTick = false;
  uint32_t peerLastHeardMs = 0;
  bool peerConnectionClosed = false;
  // A server that left its match with Esc answers no block until its next match starts, so that
  // the client sees its opponent go silent instead of a fighter standing still.
  bool answersHeld = false;
};

// Slots of the unit table.
inline constexpr int32_t kRivalSlot = 11;
inline constexpr int32_t kSubjectSlot = 12;
inline constexpr int32_t kRemoteSlot = 13;

}  // namespace kestrane
