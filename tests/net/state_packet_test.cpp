/*
 * Pins down the byte layout of the state block that peers exchange, and how the world's values get
 * into it. fillPoseAndHealth and updatePlayerVectors write into w.statePacket, encodeState turns
 * that into 1492 bytes, and decodeState reverses it. Expected values are read from the raw bytes
 * at fixed offsets, not through decodeState, so a mistake made alike in both directions would
 * still show. The packet lives in the world and keeps its contents between calls, which the last
 * tests depend on.
 */
#include "net/state_packet.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "base/world.h"
#include "game/vectors.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

// Reads the block the way a peer on any machine would: by byte position, little-endian.
uint32_t u32At(const StateBlock& b, size_t off) {
  // Each byte is widened before it is shifted, so the result does not depend on the machine's own
  // byte order and the top byte is not shifted into a sign bit.
  return static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 |
         static_cast<uint32_t>(b[off + 2]) << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
int32_t intAt(const StateBlock& b, size_t off) {
  return static_cast<int32_t>(u32At(b, off));
}
float floatAt(const StateBlock& b, size_t off) {
  // Takes over the bits as they are; a plain cast would convert the integer's value instead.
  return std::bit_cast<float>(u32At(b, off));
}

// Entries count from 1 and take 24 bytes each after a 36-byte header. Entry 1 is at 36 and entry
// 30 at 732, so the left array ends at 756, where the right one begins.
size_t leftEntry(int i) {
  return 36 + 24 * static_cast<size_t>(i - 1);
}
// Entry 30 is at 1452 and ends at 1476, the offset of mouseDx.
size_t rightEntry(int i) {
  return 756 + 24 * static_cast<size_t>(i - 1);
}

// Neighbouring fields get different values, so a swapped or shifted field is noticed. The numbers
// are exact in a float, which lets the checks compare with plain equality.
StatePacket distinctivePacket() {
  StatePacket p;
  p.leftSegmentCount = 17;
  p.rightSegmentCount = -2;  // what a peer might send; carried as it is
  p.senderHealth = 0x01020304;
  p.pose = {1.5f, -2.25f, 3.125f, -90.0f, 0.75f, 350.0f};
  for (int i = 1; i <= kStateSegments; ++i) {
    p.leftSegments[i] = {100.0f + i, 200.0f + i, -300.0f - i};
    p.rightSegments[i] = {-1.0f * i, 0.5f * i, 0.25f * i};
  }
  p.mouseDx = -45.5f;
  p.mouseDy = 12.0f;
  p.leftBoost = 1.0f;
  p.rightBoost = 0.0f;
  return p;
}

TEST(StateBlock, EveryFieldSitsAtItsOffsetLittleEndian) {
  const StateBlock b = encodeState(distinctivePacket());
  // An assertion that ends the test, since the reads below would run past a shorter block. The
  // mouse and boost floats take the last 16 bytes, from 1476 to 1492.
  ASSERT_EQ(b.size(), 1492u);
  EXPECT_EQ(intAt(b, 0), 17);
  EXPECT_EQ(intAt(b, 4), -2);
  // The health's four bytes, lowest first.
  EXPECT_EQ(b[8], 0x04);
  EXPECT_EQ(b[9], 0x03);
  EXPECT_EQ(b[10], 0x02);
  EXPECT_EQ(b[11], 0x01);
  EXPECT_EQ(floatAt(b, 12), 1.5f);
  EXPECT_EQ(floatAt(b, 16), -2.25f);
  EXPECT_EQ(floatAt(b, 20), 3.125f);
  EXPECT_EQ(floatAt(b, 24), -90.0f);
  EXPECT_EQ(floatAt(b, 28), 0.75f);
  EXPECT_EQ(floatAt(b, 32), 350.0f);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(floatAt(b, leftEntry(i)), 100.0f + i) << i;
    EXPECT_EQ(floatAt(b, leftEntry(i) + 4), 200.0f + i) << i;
    EXPECT_EQ(floatAt(b, leftEntry(i) + 8), -300.0f - i) << i;
    EXPECT_EQ(floatAt(b, rightEntry(i)), -1.0f * i) << i;
    EXPECT_EQ(floatAt(b, rightEntry(i) + 4), 0.5f * i) << i;
    EXPECT_EQ(floatAt(b, rightEntry(i) + 8), 0.25f * i) << i;
  }
  EXPECT_EQ(floatAt(b, 1476), -45.5f);
  EXPECT_EQ(floatAt(b, 1480), 12.0f);
  // 1.0f is 0x3F800000: bytes 00 00 80 3F.
  EXPECT_EQ(b[1484], 0x00);
  EXPECT_EQ(b[1486], 0x80);
  EXPECT_EQ(b[1487], 0x3F);
  EXPECT_EQ(floatAt(b, 1488), 0.0f);
}

// An entry is three floats, bytes 0 to 11, followed by 12 reserved bytes.
TEST(StateBlock, ReservedBytesOfEveryEntryAreZero) {
  const StateBlock b = encodeState(distinctivePacket());
  for (int i = 1; i <= 30; ++i)
    for (size_t k = 12; k < 24; ++k) {
      EXPECT_EQ(b[leftEntry(i) + k], 0) << "left " << i << " byte " << k;
      EXPECT_EQ(b[rightEntry(i) + k], 0) << "right " << i << " byte " << k;
    }
}

TEST(StateBlock, DecodesWhatWasEncoded) {
  const StatePacket p = distinctivePacket();
  const StatePacket q = decodeState(encodeState(p));
  EXPECT_EQ(q.leftSegmentCount, p.leftSegmentCount);
  EXPECT_EQ(q.rightSegmentCount, p.rightSegmentCount);
  EXPECT_EQ(q.senderHealth, p.senderHealth);
  // Compares all of the pose's floats at once, bit by bit.
  EXPECT_EQ(std::memcmp(&q.pose, &p.pose, sizeof p.pose), 0);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(q.leftSegments[i].x, p.leftSegments[i].x);
    EXPECT_EQ(q.leftSegments[i].z, p.leftSegments[i].z);
    EXPECT_EQ(q.rightSegments[i].y, p.rightSegments[i].y);
  }
  EXPECT_EQ(q.mouseDx, p.mouseDx);
  EXPECT_EQ(q.mouseDy, p.mouseDy);
  EXPECT_EQ(q.leftBoost, p.leftBoost);
  EXPECT_EQ(q.rightBoost, p.rightBoost);
}

TEST(StateBlock, GarbageFromAPeerDecodesWithoutHarmAndKeepsItsBits) {
  // Any bytes are a block: NaNs, infinities and wild counts come through bit for bit, and only
  // the reserved bytes are dropped on the way back out.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    StateBlock garbage;
    for (auto& byte : garbage) byte = static_cast<uint8_t>(rng());
    const StateBlock again = encodeState(decodeState(garbage));
    for (size_t k = 0; k < kStateBlockSize; ++k) {
      // Picks out the second half of each entry. Byte 48 gives (48 - 36) % 24 = 12 and is
      // reserved; byte 60 gives 0 and is the x of left entry 2.
      const bool reserved = k >= 36 && k < 1476 && (k - 36) % 24 >= 12;
      EXPECT_EQ(again[k], reserved ? 0 : garbage[k]) << k;
    }
  }
}

// The health can be changed in a block that is already encoded. Its bytes are 8 to 11, and the
// loop below skips just those.
TEST(StateBlock, SetSenderHealthRewritesOnlyItsFourBytes) {
  StateBlock b = encodeState(distinctivePacket());
  const StateBlock before = b;
  setSenderHealth(b, 100);
  EXPECT_EQ(intAt(b, 8), 100);
  for (size_t k = 0; k < kStateBlockSize; ++k)
    if (k < 8 || k >= 12) {
      EXPECT_EQ(b[k], before[k]) << k;
    }
}

struct HealthCase {
  float playerHealth;
  int32_t sent;
};
class SentHealth : public ::testing::TestWithParam<HealthCase> {};

// 99.5 goes up to 100 but 98.5 down to 98, the even neighbour each time. Negative health is sent
// as it is, and 0.4 is sent as 0, which the receiving side treats as beaten.
TEST_P(SentHealth, IsTheNearestIntegerWithHalvesToEven) {
  World w;
  w.playerHealth = GetParam().playerHealth;
  fillPoseAndHealth(w);
  EXPECT_EQ(intAt(encodeState(w.statePacket), 8), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Healths, SentHealth,
                         ::testing::Values(HealthCase{99.5f, 100}, HealthCase{98.5f, 98},
                                           HealthCase{-3.2f, -3}, HealthCase{0.4f, 0},
                                           HealthCase{100.0f, 100}));

// The position is sent negated, since the player is stored with opposite signs: stored x 7 goes
// out as -7. The 30 and -20 go out unchanged, and the heading is cameraYaw / 57.
TEST(StateBlock, PoseIsTheWorldPositionAndTheHeadingInRadians) {
  World w;
  w.player = {7, 0.5f, -7, 30, -20};
  w.cameraYaw = 114;
  fillPoseAndHealth(w);
  const StateBlock b = encodeState(w.statePacket);
  EXPECT_EQ(floatAt(b, 12), -7.0f);
  EXPECT_EQ(floatAt(b, 16), -0.5f);
  EXPECT_EQ(floatAt(b, 20), 7.0f);
  EXPECT_EQ(floatAt(b, 24), 30.0f);
  EXPECT_FLOAT_EQ(floatAt(b, 28), 2.0f);  // 114 / 57, not 114 degrees in true radians
  EXPECT_EQ(floatAt(b, 32), -20.0f);
}

// The vectors write their part of the block as they are placed.
class VectorsInTheBlock : public ::testing::Test {
 protected:
  VectorsInTheBlock() {
    w.host = &host;
    auto device = std::make_unique<RecordingDevice>();
    w.device = std::move(device);
    w.viewMatrix = matrixIdentity();
    w.gameMode = kModeServer;  // nothing to hit
    w.extraUnitCount = 0;
  }
  // Places both vectors once and returns the resulting block. The world is not reset, so a second
  // call shows what the first one left behind.
  StateBlock placed(double left, double right) {
    w.leftVectorLength = left;
    w.rightVectorLength = right;
    updatePlayerVectors(w);
    return encodeState(w.statePacket);
  }
  World w;
  ScriptedHost host;
};

struct CountCase {
  double length;
  int32_t count;
};
class SegmentCounts : public VectorsInTheBlock, public ::testing::WithParamInterface<CountCase> {};

// Halves go to the even neighbour before the cap applies: 0.5 gives 0, 1.5 and 2.5 both give 2,
// and 31.5 becomes 32 and then 30. A negative length gives 0.
TEST_P(SegmentCounts, AreTheRoundedLengthCappedAt30) {
  const StateBlock b = placed(GetParam().length, GetParam().length);
  EXPECT_EQ(intAt(b, 0), GetParam().count);
  EXPECT_EQ(intAt(b, 4), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SegmentCounts,
                         ::testing::Values(CountCase{0.0, 0}, CountCase{0.3, 0}, CountCase{0.5, 0},
                                           CountCase{1.5, 2}, CountCase{2.5, 2},
                                           CountCase{10.4, 10}, CountCase{29.5, 30},
                                           CountCase{31.5, 30}, CountCase{32.8, 30},
                                           CountCase{-6.0, 0}));

TEST_F(VectorsInTheBlock, ALongVectorSendsItsFirst30SegmentsWhereTheyAreDrawn) {
  // 31.5 rounds to 32 segments, and the right vector has none, so all the world transforms counted
  // below belong to the left one.
  const StateBlock b = placed(31.5, 0);
  auto* device = static_cast<RecordingDevice*>(w.device.get());
  // 32 segments are placed (and drawn); the block holds the first 30.
  EXPECT_EQ(device->callsStartingWith("setTransform World").size(), 32u);
  for (int i = 1; i <= 30; ++i) {
    // Segment i sits i / 5 ahead of an eye at the origin looking along +z.
    EXPECT_FLOAT_EQ(floatAt(b, leftEntry(i) + 8), i / 5.0f) << i;
    EXPECT_NEAR(floatAt(b, leftEntry(i)), -0.5f, 1.0f / 19 + 1e-6) << i;
  }
}

// Both lengths round to 0, so no entry, mouse value or boost is written. The pose and health are
// zero as well, because fillPoseAndHealth has not run on this world.
TEST_F(VectorsInTheBlock, BeforeAnyVectorWasOutBothArraysAreZero) {
  const StateBlock b = placed(0, 0.3);
  for (size_t k = 0; k < kStateBlockSize; ++k) EXPECT_EQ(b[k], 0) << k;
}

// The mouse values and the right boost are written along with the right vector. Once its length
// rounds to 0 they keep what its last placement stored.
TEST_F(VectorsInTheBlock, ARetractedRightVectorKeepsTheLastMouseAndBoost) {
  w.mouseDx = 25;
  w.mouseDy = -8;
  w.rightVectorBoost = 1;
  placed(0, 12);
  // The right vector is gone; the mouse and its button have moved on since.
  w.mouseDx = 3;
  w.mouseDy = 1;
  w.rightVectorBoost = 0;
  w.leftVectorBoost = 1;
  const StateBlock b = placed(7, 0.3);
  EXPECT_EQ(intAt(b, 4), 0);
  EXPECT_EQ(floatAt(b, 1476), 25.0f);
  EXPECT_EQ(floatAt(b, 1480), -8.0f);
  EXPECT_EQ(floatAt(b, 1488), 1.0f);
  EXPECT_EQ(floatAt(b, 1484), 1.0f);  // the left vector writes its own boost
  // Entries beyond a shrunken count keep their older positions.
  EXPECT_EQ(intAt(b, 0), 7);
  // Nothing clears old entries, so a reader must go by the count: the right count is 0 here, yet
  // entry 12 still holds its earlier position.
  EXPECT_NE(floatAt(b, rightEntry(12) + 8), 0.0f);
}

}  // namespace
}  // namespace kestrane
