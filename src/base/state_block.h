// The state block exchanged with a network peer: 1492 bytes, little-endian, fixed layout, and the
// unpacked form the game fills and reads. Encoding and decoding live in net/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrane {

inline constexpr size_t kStateBlockSize = 1492;
inline constexpr int32_t kStateSegments = 30;
using StateBlock = std::array<uint8_t, kStateBlockSize>;

struct SegmentEntry {
  float x = 0, y = 0, z = 0;  // followed on the wire by 12 reserved zero bytes
};

struct StatePose {
  float worldX = 0, worldY = 0, worldZ = 0;
  float flipAngle = 0;
  float yaw = 0;  // radians
  float rollAngle = 0;
};

struct StatePacket {
  int32_t leftSegmentCount = 0;
  int32_t rightSegmentCount = 0;
  int32_t senderHealth = 0;
  StatePose pose;
  std::array<SegmentEntry, kStateSegments + 1> leftSegments{};  // 1-based; [0] unused
  std::array<SegmentEntry, kStateSegments + 1> rightSegments{};
  float mouseDx = 0, mouseDy = 0;
  float leftBoost = 0, rightBoost = 0;
};

}  // namespace kestrane
