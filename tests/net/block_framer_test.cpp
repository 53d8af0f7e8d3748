// Cutting a connection's byte stream back into the blocks and pings the peer wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_play.h"

namespace kestrane {
namespace {

StateBlock numberedBlock(uint8_t seed) {
  StateBlock b;
  for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(seed + k * 7);
  b[0] = seed;  // never the start of "ping"
  return b;
}

std::vector<uint8_t> bytesOf(const StateBlock& b) {
  return {b.begin(), b.end()};
}
std::vector<uint8_t> pingBytes() {
  return {'p', 'i', 'n', 'g'};
}

// What a stream of pieces, cut at the given read sizes, comes out as.
struct Out {
  std::vector<char> kinds;  // 'B' block, 'P' ping
  std::vector<StateBlock> blocks;
};
Out feed(const std::vector<uint8_t>& stream, const std::vector<size_t>& readSizes,
         BlockFramer& framer) {
  Out out;
  size_t at = 0, r = 0;
  while (at < stream.size()) {
    const size_t n = std::min(readSizes[r % readSizes.size()], stream.size() - at);
    framer.append(stream.data() + at, n);
    at += n;
    ++r;
    StateBlock piece{};
    for (;;) {
      const auto kind = framer.next(piece);
      if (kind == BlockFramer::Piece::None) break;
      out.kinds.push_back(kind == BlockFramer::Piece::Block ? 'B' : 'P');
      if (kind == BlockFramer::Piece::Block) out.blocks.push_back(piece);
    }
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
  const std::vector<std::vector<size_t>> cuts = {
      {stream.size()}, {1}, {3}, {4}, {500}, {1491}, {1492}, {1493}, {2, 997, 5}, {1460}};
  for (const auto& readSizes : cuts) {
    BlockFramer framer;
    const Out out = feed(stream, readSizes, framer);
    EXPECT_EQ(std::string(out.kinds.begin(), out.kinds.end()), "BPBPPB")
        << "first read size " << readSizes[0];
    ASSERT_EQ(out.blocks.size(), 3u);
    EXPECT_EQ(out.blocks[0], numberedBlock(1));
    EXPECT_EQ(out.blocks[1], numberedBlock(2));
    EXPECT_EQ(out.blocks[2], numberedBlock(3));
    EXPECT_EQ(framer.pending(), 0u);
  }
}

TEST(BlockFramer, APingInsideABlockIsPartOfTheBlock) {
  StateBlock b = numberedBlock(9);
  b[100] = 'p', b[101] = 'i', b[102] = 'n', b[103] = 'g';
  BlockFramer framer;
  const Out out = feed(bytesOf(b), {50}, framer);
  ASSERT_EQ(std::string(out.kinds.begin(), out.kinds.end()), "B");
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
  ASSERT_EQ(out.blocks.size(), 1u);
  EXPECT_EQ(out.blocks[0], numberedBlock(4));
}

}  // namespace
}  // namespace kestrane
