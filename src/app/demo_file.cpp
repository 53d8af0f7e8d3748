#include "app/demo_file.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/world.h"

namespace kestrane {

namespace {

constexpr char kMagic[8] = {'K', 'E', 'S', 'T', 'D', 'E', 'M', 'O'};
constexpr size_t kMaxVersionText = 64;
constexpr int32_t kMaxArenaSide = 32767;
constexpr double kMinSensitivity = 0.1;
constexpr double kMaxSensitivity = 10.0;
constexpr uint32_t kTicksPerHashMs = 1000;

// Little-endian numbers into and out of a byte vector.
struct Out {
  std::vector<uint8_t>& b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) { le(v, 2); }
  void u32(uint32_t v) { le(v, 4); }
  void u64(uint64_t v) { le(v, 8); }
  void le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

struct In {
  const uint8_t* d;
  size_t size;
  size_t at = 0;
  bool ok = true;
  uint64_t le(int n) {
    if (!ok || size - at < static_cast<size_t>(n)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(d[at + i]) << (8 * i);
    at += n;
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(le(4)); }
  uint64_t u64() { return le(8); }
};

// Inflates `size` bytes into exactly `expected` bytes, growing the output only as the data really
// inflates.
bool inflateExactly(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  constexpr size_t kStep = 256 * 1024;
  out.clear();
  int status = Z_OK;
  while (status == Z_OK) {
    const size_t have = out.size();
    // One byte more than expected is room enough to see a body that inflates too long.
    const size_t room = std::min(kStep, expected + 1 - have);
    if (room == 0) break;
    out.resize(have + room);
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(room);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(have + (room - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0 && out.size() == expected;
  inflateEnd(&z);
  return whole;
}

}  // namespace

std::string demoSecondsText(uint32_t tick) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(tick) * kDemoTickMs / static_cast<double>(kTicksPerHashMs));
  return text;
}

bool demoKeepsHashAt(uint32_t tick) {
  if (tick == 0) return false;
  const uint64_t now = static_cast<uint64_t>(tick) * kDemoTickMs / kTicksPerHashMs;
  const uint64_t before = static_cast<uint64_t>(tick - 1) * kDemoTickMs / kTicksPerHashMs;
  return now != before;
}

// ----- Events.

void PieceHistory::encode(const std::vector<uint8_t>& piece, std::vector<uint8_t>& out) {
  // One block differs little from the one before it: XOR leaves mostly zeros to compress. (A
  // difference from the straight line through the two blocks before, byte plane by byte plane,
  // was tried and packed a duel 10% worse.)
  for (size_t i = 0; i < piece.size(); ++i)
    out.push_back(static_cast<uint8_t>(piece[i] ^ (i < last.size() ? last[i] : 0)));
  last = piece;
}

void PieceHistory::decode(const uint8_t* stored, size_t size, std::vector<uint8_t>& piece) {
  piece.resize(size);
  for (size_t i = 0; i < size; ++i)
    piece[i] = static_cast<uint8_t>(stored[i] ^ (i < last.size() ? last[i] : 0));
  last = piece;
}

void DemoEventWriter::varint(uint32_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<uint8_t>(value));
}

void DemoEventWriter::zigzag(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  varint((u << 1) ^ (value < 0 ? 0xffffffffu : 0u));
}

void DemoEventWriter::key(Key key, bool down) {
  const auto base = down ? DemoEventKind::KeyDown : DemoEventKind::KeyUp;
  out_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(base) + static_cast<uint8_t>(key)));
}

void DemoEventWriter::cursor(Point p) {
  kind(DemoEventKind::Cursor);
  zigzag(static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(cursor_.x)));
  zigzag(static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(cursor_.y)));
  cursor_ = p;
}

void DemoEventWriter::clock(uint32_t ms) {
  if (clockKnown_ && ms == clock_) {
    kind(DemoEventKind::ClockSame);
    return;
  }
  kind(DemoEventKind::ClockStep);
  varint(ms - clock_);
  clock_ = ms;
  clockKnown_ = true;
}

void DemoEventWriter::arena(Size size) {
  kind(DemoEventKind::Arena);
  varint(static_cast<uint32_t>(size.width));
  varint(static_cast<uint32_t>(size.height));
}

void DemoEventWriter::peer(PeerSide side, const std::vector<std::vector<uint8_t>>& pieces) {
  kind(DemoEventKind::Peer);
  out_.push_back(static_cast<uint8_t>(side));
  varint(static_cast<uint32_t>(pieces.size()));
  PieceHistory& history = history_[static_cast<int>(side)];
  for (const std::vector<uint8_t>& piece : pieces) {
    varint(static_cast<uint32_t>(piece.size()));
    history.encode(piece, out_);
  }
}

void DemoEventWriter::framer(PeerSide side, size_t start, const std::vector<uint8_t>& bytes) {
  kind(DemoEventKind::Framer);
  out_.push_back(static_cast<uint8_t>(side));
  varint(static_cast<uint32_t>(start));
  varint(static_cast<uint32_t>(bytes.size()));
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void DemoEventWriter::hash(uint64_t value) {
  kind(DemoEventKind::Hash);
  Out{out_}.u64(value);
}

bool DemoEventReader::byte(uint8_t& out) {
  if (at_ >= size_) return false;
  out = data_[at_++];
  return true;
}

bool DemoEventReader::varint(uint32_t& out) {
  out = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t b;
    if (!byte(b)) return false;
    if (shift == 28 && (b & 0xf0) != 0) return false;  // more than 32 bits
    out |= static_cast<uint32_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

bool DemoEventReader::zigzag(int32_t& out) {
  uint32_t u;
  if (!varint(u)) return false;
  out = static_cast<int32_t>((u >> 1) ^ (0u - (u & 1)));
  return true;
}

bool DemoEventReader::next(DemoEvent& e, std::string& error) {
  const size_t start = at_;
  auto fail = [&](const char* what) {
    error = std::string(what) + " at byte " + std::to_string(start) + " of its events";
    return false;
  };
  uint8_t k;
  if (!byte(k)) return fail("it ends without its end");
  if (k >= static_cast<uint8_t>(DemoEventKind::KeyUp) &&
      k < static_cast<uint8_t>(DemoEventKind::KeyUp) + kDemoKeys) {
    e.kind = DemoEventKind::KeyUp;
    e.key = static_cast<Key>(k - static_cast<uint8_t>(DemoEventKind::KeyUp));
    e.down = false;
    return true;
  }
  if (k >= static_cast<uint8_t>(DemoEventKind::KeyDown) &&
      k < static_cast<uint8_t>(DemoEventKind::KeyDown) + kDemoKeys) {
    e.kind = DemoEventKind::KeyDown;
    e.key = static_cast<Key>(k - static_cast<uint8_t>(DemoEventKind::KeyDown));
    e.down = true;
    return true;
  }
  if (k > static_cast<uint8_t>(DemoEventKind::Hash)) return fail("an unknown event");
  e.kind = static_cast<DemoEventKind>(k);
  switch (e.kind) {
    case DemoEventKind::End:
    case DemoEventKind::Tick:
    case DemoEventKind::Volley:
    case DemoEventKind::BoxClosed:
    case DemoEventKind::Leave:
    case DemoEventKind::ClockSame:
      if (e.kind == DemoEventKind::ClockSame) e.clock = clock_;
      return true;
    case DemoEventKind::KeyUp:
    case DemoEventKind::KeyDown:
      break;
    case DemoEventKind::Cursor: {
      int32_t dx, dy;
      if (!zigzag(dx) || !zigzag(dy)) return fail("a cut-short pointer");
      cursor_.x =
          static_cast<int32_t>(static_cast<uint32_t>(cursor_.x) + static_cast<uint32_t>(dx));
      cursor_.y =
          static_cast<int32_t>(static_cast<uint32_t>(cursor_.y) + static_cast<uint32_t>(dy));
      e.cursor = cursor_;
      return true;
    }
    case DemoEventKind::ClockStep: {
      uint32_t step;
      if (!varint(step)) return fail("a cut-short clock");
      clock_ += step;
      e.clock = clock_;
      return true;
    }
    case DemoEventKind::Arena: {
      uint32_t w, h;
      if (!varint(w) || !varint(h)) return fail("a cut-short arena size");
      if (w < 1 || h < 1 || w > kMaxArenaSide || h > kMaxArenaSide)
        return fail("an arena size out of range");
      e.arena = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
      return true;
    }
    case DemoEventKind::Peer: {
      uint8_t side;
      uint32_t count;
      if (!byte(side) || side > 1 || !varint(count)) return fail("a broken read");
      if (count > kMaxPiecesPerRead) return fail("a read of too many pieces");
      e.side = static_cast<PeerSide>(side);
      e.pieces.resize(count);
      PieceHistory& history = history_[side];
      for (std::vector<uint8_t>& piece : e.pieces) {
        uint32_t length;
        if (!varint(length) || length == 0 || length > kStateBlockSize)
          return fail("a piece of a read out of range");
        if (size_ - at_ < length) return fail("a cut-short read");
        history.decode(data_ + at_, length, piece);
        at_ += length;
      }
      return true;
    }
    case DemoEventKind::Framer: {
      uint8_t side;
      uint32_t startAt, length;
      if (!byte(side) || side > 1 || !varint(startAt) || !varint(length))
        return fail("a broken stream state");
      if (length > kMaxFramerBytes || startAt > length) return fail("a stream state out of range");
      if (size_ - at_ < length) return fail("a cut-short stream state");
      e.side = static_cast<PeerSide>(side);
      e.framerStart = startAt;
      e.framerBytes.assign(data_ + at_, data_ + at_ + length);
      at_ += length;
      return true;
    }
    case DemoEventKind::Hash: {
      if (size_ - at_ < 8) return fail("a cut-short state check");
      In in{data_, size_, at_};
      e.hash = in.u64();
      at_ = in.at;
      return true;
    }
  }
  return fail("an unknown event");
}

// ----- The file.

std::vector<uint8_t> writeDemo(const DemoHeader& header, const std::vector<uint8_t>& startState,
                               const std::vector<uint8_t>& events) {
  std::vector<uint8_t> body(startState);
  body.insert(body.end(), events.begin(), events.end());
  uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  packed.resize(packedSize);

  std::vector<uint8_t> file;
  Out out{file};
  file.insert(file.end(), std::begin(kMagic), std::end(kMagic));
  out.u16(header.formatVersion);
  const std::string version = header.gameVersion.substr(0, kMaxVersionText);
  out.u8(static_cast<uint8_t>(version.size()));
  file.insert(file.end(), version.begin(), version.end());
  out.u64(static_cast<uint64_t>(header.recordedAt));
  out.u32(static_cast<uint32_t>(header.gameMode));
  out.u32(static_cast<uint32_t>(header.extraUnitCount));
  out.u32(static_cast<uint32_t>(header.arena.width));
  out.u32(static_cast<uint32_t>(header.arena.height));
  uint64_t sensitivityBits;
  std::memcpy(&sensitivityBits, &header.mouseSensitivity, 8);
  out.u64(sensitivityBits);
  out.u8(header.invertLook ? 1 : 0);
  out.u32(header.randomSeed);
  out.u32(static_cast<uint32_t>(startState.size()));
  out.u32(static_cast<uint32_t>(events.size()));
  out.u32(static_cast<uint32_t>(packed.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

std::optional<Demo> readDemo(const uint8_t* data, size_t size, std::string& error) {
  In in{data, size};
  if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    error = "it is not a Kestrane demo";
    return std::nullopt;
  }
  in.at = sizeof kMagic;
  Demo demo;
  DemoHeader& h = demo.header;
  h.formatVersion = in.u16();
  if (in.ok && h.formatVersion > kDemoFormatVersion) {
    error = "it was made by a newer version of the game (demo format " +
            std::to_string(h.formatVersion) + ", this one plays " +
            std::to_string(kDemoFormatVersion) + ")";
    return std::nullopt;
  }
  if (in.ok && h.formatVersion == 0) {
    error = "its format version is 0";
    return std::nullopt;
  }
  const uint8_t versionLength = in.u8();
  if (in.ok && (versionLength > kMaxVersionText || size - in.at < versionLength)) in.ok = false;
  if (in.ok) {
    h.gameVersion.assign(reinterpret_cast<const char*>(data + in.at), versionLength);
    in.at += versionLength;
  }
  h.recordedAt = static_cast<int64_t>(in.u64());
  h.gameMode = static_cast<int32_t>(in.u32());
  h.extraUnitCount = static_cast<int32_t>(in.u32());
  h.arena.width = static_cast<int32_t>(in.u32());
  h.arena.height = static_cast<int32_t>(in.u32());
  const uint64_t sensitivityBits = in.u64();
  std::memcpy(&h.mouseSensitivity, &sensitivityBits, 8);
  const uint8_t invert = in.u8();
  h.randomSeed = in.u32();
  const uint32_t stateSize = in.u32();
  const uint32_t eventSize = in.u32();
  const uint32_t packedSize = in.u32();
  if (!in.ok) {
    error = "it is cut short in its header";
    return std::nullopt;
  }
  h.invertLook = invert == 1;
  if (!isGameMode(h.gameMode) || h.extraUnitCount < 0 || h.extraUnitCount > kRivalSlot - 1 ||
      h.arena.width < 1 || h.arena.height < 1 || h.arena.width > kMaxArenaSide ||
      h.arena.height > kMaxArenaSide || invert > 1 ||
      !(h.mouseSensitivity >= kMinSensitivity && h.mouseSensitivity <= kMaxSensitivity)) {
    error = "its header holds a value out of range";
    return std::nullopt;
  }
  if (stateSize > kMaxDemoStateBytes || eventSize > kMaxDemoEventBytes || eventSize == 0) {
    error = "it claims more than a demo ever holds";
    return std::nullopt;
  }
  if (size - in.at != packedSize) {
    error = size - in.at < packedSize ? "it is cut short" : "it has bytes after its end";
    return std::nullopt;
  }
  std::vector<uint8_t> body;
  if (!inflateExactly(data + in.at, packedSize, size_t{stateSize} + eventSize, body)) {
    error = "its compressed part is damaged";
    return std::nullopt;
  }
  demo.startState.assign(body.begin(), body.begin() + stateSize);
  demo.events.assign(body.begin() + stateSize, body.end());

  // Every event must read, up to one End that is the last byte.
  DemoEventReader reader(demo.events.data(), demo.events.size());
  DemoEvent event;
  for (;;) {
    if (!reader.next(event, error)) return std::nullopt;
    if (event.kind == DemoEventKind::Tick) ++demo.ticks;
    if (event.kind == DemoEventKind::End) break;
  }
  if (reader.offset() != demo.events.size()) {
    error = "it has events after its end";
    return std::nullopt;
  }
  return demo;
}

}  // namespace kestrane
