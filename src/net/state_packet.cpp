/*
 * Moves the match state between StatePacket and the fixed block a peer reads by byte position.
 * encodeState and decodeState follow one offset table through helpers that handle four bytes at a
 * time, so a field moved in one must move in the other. fillPoseAndHealth loads the sender's
 * current values into w.statePacket and has to run before that packet is encoded. setSenderHealth
 * and senderHealthOf work on a block already encoded, without converting the rest.
 */
#include "net/state_packet.h"

#include <bit>

#include "base/world.h"
#include "base/numeric.h"

namespace kestrane {

namespace {

// Where each field sits in the block. The peer knows the block by byte positions alone.
constexpr size_t kLeftCountOffset = 0;
constexpr size_t kRightCountOffset = 4;
constexpr size_t kHealthOffset = 8;
constexpr size_t kPoseOffset = 12;  // six floats: world x, y, z, flip, yaw, roll
constexpr size_t kLeftSegmentsOffset = 36;
constexpr size_t kRightSegmentsOffset = 756;
constexpr size_t kSegmentEntrySize = 24;  // x, y, z and 12 reserved bytes
constexpr size_t kMouseDxOffset = 1476;
constexpr size_t kMouseDyOffset = 1480;
constexpr size_t kLeftBoostOffset = 1484;
constexpr size_t kRightBoostOffset = 1488;

// The table must leave no gap or overlap: 30 entries of 24 bytes take 720, so 36 + 720 = 756 and
// 756 + 720 = 1476. Changing the segment count or entry size without moving the later offsets
// stops the build.
static_assert(kLeftSegmentsOffset + kStateSegments * kSegmentEntrySize == kRightSegmentsOffset);
static_assert(kRightSegmentsOffset + kStateSegments * kSegmentEntrySize == kMouseDxOffset);
static_assert(kRightBoostOffset + 4 == kStateBlockSize);

// The lowest byte goes first whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01. The caller must leave four bytes from offset on.
void putU32(StateBlock& block, size_t offset, uint32_t v) {
  for (size_t b = 0; b < 4; ++b) block[offset + b] = static_cast<uint8_t>(v >> (8 * b));
}
uint32_t getU32(const StateBlock& block, size_t offset) {
  uint32_t v = 0;
  // Widened before the shift: a byte of 0x80 or more moved up 24 bits would not fit a signed int.
  for (size_t b = 0; b < 4; ++b) v |= static_cast<uint32_t>(block[offset + b]) << (8 * b);
  return v;
}

void putInt(StateBlock& block, size_t offset, int32_t v) {
  putU32(block, offset, static_cast<uint32_t>(v));
}
int32_t getInt(const StateBlock& block, size_t offset) {
  return static_cast<int32_t>(getU32(block, offset));
}
// The bit pattern travels, not a rounded number, so getFloat gives back the same value: 1.0f is
// 0x3F800000, stored as 00 00 80 3F.
void putFloat(StateBlock& block, size_t offset, float v) {
  putU32(block, offset, std::bit_cast<uint32_t>(v));
}
float getFloat(const StateBlock& block, size_t offset) {
  return std::bit_cast<float>(getU32(block, offset));
}

// Segments count from 1 but the block is packed from 0: left entry 1 sits at 36 and entry 30 at 36
// + 24 * 29 = 732. An i of 0 would land in the bytes before the array.
size_t entryOffset(size_t arrayOffset, int32_t i) {
  return arrayOffset + kSegmentEntrySize * static_cast<size_t>(i - 1);
}

}  // namespace

// All 30 entries of both arrays are written whatever the counts say, so those past the count
// travel too and the receiver must go by the counts. Element 0 of each array is not sent.
StateBlock encodeState(const StatePacket& packet) {
  StateBlock block{};  // the reserved bytes of every entry stay zero
  putInt(block, kLeftCountOffset, packet.leftSegmentCount);
  putInt(block, kRightCountOffset, packet.rightSegmentCount);
  putInt(block, kHealthOffset, packet.senderHealth);
  const float pose[] = {packet.pose.worldX,    packet.pose.worldY, packet.pose.worldZ,
                        packet.pose.flipAngle, packet.pose.yaw,    packet.pose.rollAngle};
  for (size_t k = 0; k < 6; ++k) putFloat(block, kPoseOffset + 4 * k, pose[k]);
  for (int32_t i = 1; i <= kStateSegments; ++i) {
    const size_t left = entryOffset(kLeftSegmentsOffset, i);
    putFloat(block, left, packet.leftSegments[i].x);
    putFloat(block, left + 4, packet.leftSegments[i].y);
    putFloat(block, left + 8, packet.leftSegments[i].z);
    const size_t right = entryOffset(kRightSegmentsOffset, i);
    putFloat(block, right, packet.rightSegments[i].x);
    putFloat(block, right + 4, packet.rightSegments[i].y);
    putFloat(block, right + 8, packet.rightSegments[i].z);
  }
  putFloat(block, kMouseDxOffset, packet.mouseDx);
  putFloat(block, kMouseDyOffset, packet.mouseDy);
  putFloat(block, kLeftBoostOffset, packet.leftBoost);
  putFloat(block, kRightBoostOffset, packet.rightBoost);
  return block;
}

// Values are taken as they arrive, with no range check: a caller must test the counts before
// indexing by them, as vectorPass does.
StatePacket decodeState(const StateBlock& block) {
  StatePacket packet;
  packet.leftSegmentCount = getInt(block, kLeftCountOffset);
  packet.rightSegmentCount = getInt(block, kRightCountOffset);
  packet.senderHealth = getInt(block, kHealthOffset);
  packet.pose.worldX = getFloat(block, kPoseOffset);
  packet.pose.worldY = getFloat(block, kPoseOffset + 4);
  packet.pose.worldZ = getFloat(block, kPoseOffset + 8);
  packet.pose.flipAngle = getFloat(block, kPoseOffset + 12);
  packet.pose.yaw = getFloat(block, kPoseOffset + 16);
  packet.pose.rollAngle = getFloat(block, kPoseOffset + 20);
  for (int32_t i = 1; i <= kStateSegments; ++i) {
    const size_t left = entryOffset(kLeftSegmentsOffset, i);
    packet.leftSegments[i] = {getFloat(block, left), getFloat(block, left + 4),
                              getFloat(block, left + 8)};
    const size_t right = entryOffset(kRightSegmentsOffset, i);
    packet.rightSegments[i] = {getFloat(block, right), getFloat(block, right + 4),
                               getFloat(block, right + 8)};
  }
  packet.mouseDx = getFloat(block, kMouseDxOffset);
  packet.mouseDy = getFloat(block, kMouseDyOffset);
  packet.leftBoost = getFloat(block, kLeftBoostOffset);
  packet.rightBoost = getFloat(block, kRightBoostOffset);
  return packet;
}

// Touches only the pose and the health; counts, segments, mouse movement and boosts in the packet
// keep what was put there earlier.
void fillPoseAndHealth(World& w) {
  StatePose& pose = w.statePacket.pose;
  pose.worldX = -w.player.x;
  pose.worldY = -w.player.y;
  pose.worldZ = -w.player.z;
  pose.flipAngle = w.player.flipAngle;
  // The heading comes from the camera, not the player record, and is kept in degrees there: 90
  // becomes about 1.571.
  pose.yaw = static_cast<float>(w.cameraYaw / kDegreesPerRadian);
  pose.rollAngle = w.player.rollAngle;
  // A health of 0.4 is sent as 0, and updateRemotePlayer neither draws nor arms a peer whose
  // health is 0 or less.
  w.statePacket.senderHealth = roundHalfEven(w.playerHealth);
}

void setSenderHealth(StateBlock& block, int32_t health) {
  putInt(block, kHealthOffset, health);
}

int32_t senderHealthOf(const StateBlock& block) {
  return getInt(block, kHealthOffset);
}

}  // namespace kestrane
