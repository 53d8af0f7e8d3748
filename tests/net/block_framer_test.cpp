// Cutting a connection's byte stream back into the blocks and pings the peer wrote, and picking
// the framing up again after a peer put only part of a block on the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_play.h"
#include "net/state_packet.h"

namespace kestrane {
namespace {

// Where the reserved bytes of segment entry i (1..30) of the left and right vector begin, and
// how many there are: the entries are x, y, z and then 12 bytes nobody writes.
constexpr size_t kLeftEntries = 36, kRightEntries = 756, kEntrySize = 24, kReservedAt = 12,
                 kReservedSize = 12;

// A block a correct sender could write, different for every seed and with data in every field.
StateBlock numberedBlock(uint8_t seed) {
  StatePacket p;
  p.leftSegmentCount = seed % (kStateSegments + 1);
  p.rightSegmentCount = (seed * 7) % (kStateSegments + 1);
  p.senderHealth = 100 - seed;
  const float s = seed;
  p.pose = {s + 0.25f, -s, s * 3, 90 + s, 0.01f * s, -4 - s};
  for (int32_t i = 1; i <= kStateSegments; ++i) {
    p.leftSegments[i] = {s + i, 0.5f * i, s - i};
    p.rightSegments[i] = {-s - i, 0.25f * i, s * i};
  }
  p.mouseDx = s - 10, p.mouseDy = s + 10, p.leftBoost = 1, p.rightBoost = seed % 2;
  return encodeState(p);
}

std::vector<uint8_t> bytesOf(const StateBlock& b) {
  return {b.begin(), b.end()};
}
std::vector<uint8_t> pingBytes() {
  return {'p', 'i', 'n', 'g'};
}

// What the framer made of a stream: "B<seed>" for each block (with the seed the block carries
// as 100 - its health), "P" for each ping, space-separated.
struct Out {
  std::string pieces;
  std::vector<StateBlock> blocks;
};
void take(BlockFramer& framer, Out& out) {
  StateBlock piece{};
  for (;;) {
    const auto kind = framer.next(piece);
    if (kind == BlockFramer::Piece::None) break;
    if (!out.pieces.empty()) out.pieces += ' ';
    if (kind == BlockFramer::Piece::Ping) {
      out.pieces += 'P';
      continue;
    }
    out.blocks.push_back(piece);
    out.pieces += 'B' + std::to_string(100 - decodeState(piece).senderHealth);
  }
}
// The stream cut at the given read sizes (repeated).
Out feed(const std::vector<uint8_t>& stream, const std::vector<size_t>& readSizes,
         BlockFramer& framer) {
  Out out;
  size_t at = 0, r = 0;
  while (at < stream.size()) {
    const size_t n = std::min(readSizes[r % readSizes.size()], stream.size() - at);
    framer.append(stream.data() + at, n);
    at += n;
    ++r;
    take(framer, out);
  }
  return out;
}

TEST(BlockFramer, StreamsCutAnywhereComeOutAsTheBlocksAndPingsWritten) {
  std::vector<uint8_t> stream;
  auto add = [&](const std::vector<uint8_t>& bytes) {
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  };
  add(bytesOf(numberedBlock(1)));
  add(pingBytes());
  add(bytesOf(numberedBlock(2)));
  add(pingBytes());
  add(pingBytes());
  add(bytesOf(numberedBlock(3)));
  const std::vector<std::vector<size_t>> cuts = {{stream.size()}, {1},    {3},       {4},
                                                 {500},           {1491}, {1492},    {1493},
                                                 {2, 997, 5},     {1460}, {1448, 44}};
  for (const auto& readSizes : cuts) {
    BlockFramer framer;
    const Out out = feed(stream, readSizes, framer);
    EXPECT_EQ(out.pieces, "B1 P B2 P P B3") << "first read size " << readSizes[0];
    ASSERT_EQ(out.blocks.size(), 3u);
    EXPECT_EQ(out.blocks[0], numberedBlock(1));
    EXPECT_EQ(out.blocks[1], numberedBlock(2));
    EXPECT_EQ(out.blocks[2], numberedBlock(3));
    EXPECT_EQ(framer.pending(), 0u);
    EXPECT_EQ(framer.realignments(), 0u);  // a correct stream is never re-framed
  }
}

TEST(BlockFramer, APingInsideABlockIsPartOfTheBlock) {
  StateBlock b = numberedBlock(9);
  b[36] = 'p', b[37] = 'i', b[38] = 'n', b[39] = 'g';  // the x of the first left segment
  BlockFramer framer;
  const Out out = feed(bytesOf(b), {50}, framer);
  ASSERT_EQ(out.blocks.size(), 1u);
  EXPECT_EQ(out.blocks[0], b);
}

TEST(BlockFramer, APingGivesItsFourBytesAndWaitsForAllFour) {
  BlockFramer framer;
  StateBlock piece = numberedBlock(5);
  const uint8_t pi[] = {'p', 'i'};
  framer.append(pi, 2);
  EXPECT_EQ(framer.next(piece), BlockFramer::Piece::None);
  const uint8_t ng[] = {'n', 'g'};
  framer.append(ng, 2);
  EXPECT_EQ(framer.next(piece), BlockFramer::Piece::Ping);
  EXPECT_EQ(std::string(piece.begin(), piece.begin() + 4), "ping");
  EXPECT_EQ(piece[4], numberedBlock(5)[4]);  // the rest is not touched
  EXPECT_EQ(framer.pending(), 0u);
}

TEST(BlockFramer, HalfABlockStaysPendingUntilResetForANewConnection) {
  BlockFramer framer;
  const StateBlock b = numberedBlock(3);
  framer.append(b.data(), 700);
  StateBlock piece{};
  EXPECT_EQ(framer.next(piece), BlockFramer::Piece::None);
  EXPECT_EQ(framer.pending(), 700u);
  framer.reset();
  const Out out = feed(bytesOf(numberedBlock(4)), {1492}, framer);
  EXPECT_EQ(out.pieces, "B4");
}

TEST(BlockFramer, ABlockNoCorrectSenderWritesIsKnown) {
  const StateBlock good = numberedBlock(12);
  EXPECT_TRUE(blockCouldBeSent(good));
  // Every one of the 720 reserved bytes, alone.
  int spoiled = 0;
  for (size_t entries : {kLeftEntries, kRightEntries})
    for (int32_t i = 0; i < kStateSegments; ++i)
      for (size_t k = 0; k < kReservedSize; ++k) {
        StateBlock b = good;
        b[entries + kEntrySize * static_cast<size_t>(i) + kReservedAt + k] = 1;
        EXPECT_FALSE(blockCouldBeSent(b)) << "entry " << i + 1 << " byte " << k;
        ++spoiled;
      }
  EXPECT_EQ(spoiled, 720);
  struct Case {
    int32_t left, right;
    bool sent;
  } counts[] = {{0, 0, true},   {30, 30, true},         {0, 30, true},
                {-1, 0, false}, {0, -1, false},         {31, 0, false},
                {0, 31, false}, {1735289200, 0, false}, {INT32_MIN, 5, false}};
  for (const Case& c : counts) {
    StatePacket p = decodeState(good);
    p.leftSegmentCount = c.left;
    p.rightSegmentCount = c.right;
    EXPECT_EQ(blockCouldBeSent(encodeState(p)), c.sent) << c.left << ", " << c.right;
  }
}

// A piece of a stream: block `seed` from byte `from` to byte `to`, or a ping (seed 0).
struct Part {
  uint8_t seed;
  size_t from = 0, to = kStateBlockSize;
};
using Read = std::vector<Part>;

TEST(BlockFramer, AfterATornBlockTheFramingIsPickedUpAgainAtARead) {
  const Part ping{0, 0, 4};
  struct Case {
    const char* what;
    std::vector<Read> reads;
    const char* pieces;
  } cases[] = {
      {"a torn block alone in its read: the next read is a block",
       {{{1}}, {{2, 0, 700}}, {{3}}, {{4}}},
       "B1 B3 B4"},
      {"torn after one byte", {{{2, 0, 1}}, {{3}}, {{4}}}, "B3 B4"},
      {"torn in the last reserved byte", {{{2, 0, 1475}}, {{3}}, {{4}}}, "B3 B4"},
      {"torn at a whole segment entry", {{{2, 0, 36 + 24 * 5}}, {{3}}, {{4}}}, "B3 B4"},
      {"the torn part ends a read that began with a block",
       {{{1}, {2, 0, 1000}}, {{3}}, {{4}}},
       "B1 B3 B4"},
      {"torn part and the next blocks in one read: the rest of that read goes",
       {{{2, 0, 700}, {3}, {4}}, {{5}}, {{6}}},
       "B5 B6"},
      {"the next block split into an Ethernet segment and the rest",
       {{{2, 0, 700}}, {{3, 0, 1448}}, {{3, 1448}}, {{4, 0, 1448}}, {{4, 1448}}},
       "B3 B4"},
      {"a short tear, then blocks split into an Ethernet segment and the rest",
       {{{2, 0, 20}}, {{3, 0, 1448}}, {{3, 1448}}, {{4, 0, 1448}}, {{4, 1448}}, {{5}}},
       "B4 B5"},
      {"a ping at a read after the tear", {{{2, 0, 700}}, {ping}, {{3}}, {ping}}, "B3 P"},
      {"a ping that begins the read after the torn one",
       {{{2, 0, 700}}, {ping, {3}}, {{4}}},
       "P B3 B4"},
  };
  for (const Case& c : cases) {
    BlockFramer framer;
    Out out;
    for (const Read& read : c.reads) {
      std::vector<uint8_t> bytes;
      for (const Part& part : read) {
        if (part.seed == 0) {
          const auto p = pingBytes();
          bytes.insert(bytes.end(), p.begin(), p.end());
          continue;
        }
        const StateBlock b = numberedBlock(part.seed);
        bytes.insert(bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(part.from),
                     b.begin() + static_cast<std::ptrdiff_t>(part.to));
      }
      framer.append(bytes.data(), bytes.size());
      take(framer, out);
    }
    EXPECT_EQ(out.pieces, c.pieces) << c.what;
    for (const StateBlock& b : out.blocks)  // whole blocks as written, never a mix
      EXPECT_EQ(b, numberedBlock(static_cast<uint8_t>(100 - decodeState(b).senderHealth)))
          << c.what;
    EXPECT_GE(framer.realignments(), 1u) << c.what;
  }
}

TEST(BlockFramer, GarbageIsDroppedAndABlockInTheNextReadIsTaken) {
  std::vector<uint8_t> garbage(5000);
  uint32_t x = 12345;
  for (auto& b : garbage) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  for (size_t size : {size_t{10}, size_t{1491}, size_t{1492}, size_t{5000}}) {
    BlockFramer framer;
    Out out;
    framer.append(garbage.data(), size);
    take(framer, out);
    EXPECT_EQ(out.pieces, "") << size;
    const StateBlock b = numberedBlock(7);
    framer.append(b.data(), b.size());
    take(framer, out);
    EXPECT_EQ(out.pieces, "B7") << size;
    EXPECT_EQ(framer.pending(), 0u);
    EXPECT_EQ(framer.droppedBytes(), size) << size;
  }
}

}  // namespace
}  // namespace kestrane
