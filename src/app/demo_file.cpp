/*
 * Turns a match into a compact file and back. The file is a checksummed header, one packed chunk
 * with the start state, then packed chunks of events. On the way out DemoEventWriter gathers event
 * bytes and hands full chunks to DemoFileWriter, which packs and writes them. On the way in
 * readDemo checks the header, every chunk's checksum and the last chunk's events, then
 * DemoEventStream inflates one chunk at a time and DemoEventReader decodes it. Pointer, clock and
 * peer pieces are stored as differences from earlier ones, so events decode rightly only from the
 * first one on, in order.
 */
#include "app/demo_file.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/options.h"
#include "base/world.h"

namespace kestrane {

namespace {

constexpr char kMagic[8] = {'K', 'E', 'S', 'T', 'D', 'E', 'M', 'O'};
// Keeps the version's length within its one byte and sets the size of the header buffer in
// readDemo.
constexpr size_t kMaxVersionText = 64;
// Bounds the arena both in the header and in Arena events, so a size read from a file fits an
// int32_t.
constexpr int32_t kMaxArenaSide = 32767;
// Divides ticks times kDemoTickMs, both for the text of demoSecondsText and for the periods of
// demoKeepsHashAt, so the two count alike.
constexpr uint32_t kTicksPerHashMs = 1000;
constexpr const char* kDamagedHeader = "it is damaged (its header does not match its checksum)";
// A chunk's sizes and checksum.
constexpr size_t kChunkHeadBytes = 12;
// Chunks are packed at zlib's default level: a 64 KiB chunk of a duel packs to 17% in under a
// millisecond; the ninth level packed it 1% smaller at ten times the cost (and packing the whole
// duel at once, 1.2% smaller).
constexpr int kPackLevel = Z_DEFAULT_COMPRESSION;

// Little-endian numbers into and out of a byte vector.
struct Out {
  // Numbers are appended after whatever the vector already holds, and the vector must outlive
  // this.
  std::vector<uint8_t>& b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) { le(v, 2); }
  void u32(uint32_t v) { le(v, 4); }
  void u64(uint64_t v) { le(v, 8); }
  // The lowest byte goes first whatever the machine's own order: 0x0102 with n = 2 is stored as 02
  // 01.
  void le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

// A failure sticks: after one read past the end, every later read gives 0 and moves nothing. A
// caller can thus read a row of fields and test `ok` once at the end.
struct In {
  const uint8_t* d;
  size_t size;
  size_t at = 0;
  bool ok = true;
  uint64_t le(int n) {
    // The room left is found by subtraction, which cannot wrap while `at` stays within `size`;
    // adding n to `at` would need its own overflow check.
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

// Start with 0, or pass an earlier result to carry the checksum on over bytes that lie in another
// buffer.
uint32_t crcOf(uint32_t crc, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// The fields must stay in the order readDemo takes them. Without version text the header is 52
// bytes long, with the longest text 116.
std::vector<uint8_t> headerBytes(const DemoHeader& header) {
  std::vector<uint8_t> bytes(std::begin(kMagic), std::end(kMagic));
  Out out{bytes};
  out.u16(header.formatVersion);
  // A longer text is cut, since readDemo refuses a length above the limit.
  const std::string version = header.gameVersion.substr(0, kMaxVersionText);
  out.u8(static_cast<uint8_t>(version.size()));
  bytes.insert(bytes.end(), version.begin(), version.end());
  out.u64(static_cast<uint64_t>(header.recordedAt));
  out.u32(static_cast<uint32_t>(header.gameMode));
  out.u32(static_cast<uint32_t>(header.extraUnitCount));
  out.u32(static_cast<uint32_t>(header.arena.width));
  out.u32(static_cast<uint32_t>(header.arena.height));
  // The bit pattern is stored, not a rounded text, so playback gets exactly the sensitivity the
  // match was played with.
  uint64_t sensitivityBits;
  std::memcpy(&sensitivityBits, &header.mouseSensitivity, 8);
  out.u64(sensitivityBits);
  out.u8(header.invertLook ? 1 : 0);
  out.u32(header.randomSeed);
  // The checksum is worked out before it is appended, so it covers everything from the magic on
  // but not itself.
  out.u32(crcOf(0, bytes.data(), bytes.size()));
  return bytes;
}

// Appends one chunk holding `raw` to `file`, packed with the help of `packed`.
bool packChunk(const std::vector<uint8_t>& raw, std::vector<uint8_t>& packed,
               std::vector<uint8_t>& file) {
  // compress2 takes the room available in packedSize and leaves the length used there.
  // compressBound is the worst case, so data that does not compress still fits.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                kPackLevel) != Z_OK)
    return false;
  Out out{file};
  // `file` may already hold the header, so the chunk's own head begins here and not at 0.
  const size_t head = file.size();
  out.u32(static_cast<uint32_t>(raw.size()));
  out.u32(static_cast<uint32_t>(packedSize));
  // The checksum runs over the two sizes and then the packed bytes, so a damaged size is noticed
  // as well as damaged data.
  out.u32(crcOf(crcOf(0, file.data() + head, 8), packed.data(), packedSize));
  file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
  return true;
}

// How reading a chunk at some place in a file went.
enum class Chunk { Read, Missing, CutShort, TooLarge, Damaged, BadPacking };

// Reads the chunk at `at` (moving on past it) with at most `maxRaw` bytes before compression,
// its checksum checked; and inflates it into `raw` unless `raw` is null.
Chunk readChunk(const DemoSource& source, uint64_t& at, uint32_t maxRaw,
                std::vector<uint8_t>& packed, std::vector<uint8_t>* raw) {
  const uint64_t size = source.size();
  // Standing exactly at the end is told apart from a chunk that breaks off: readDemo takes Missing
  // as the normal end of the chunks.
  if (at >= size) return Chunk::Missing;
  uint8_t head[kChunkHeadBytes];
  if (size - at < kChunkHeadBytes || !source.read(at, head, kChunkHeadBytes))
    return Chunk::CutShort;
  In in{head, kChunkHeadBytes};
  const uint32_t rawSize = in.u32();
  const uint32_t packedSize = in.u32();
  const uint32_t crc = in.u32();
  // The sizes are tested before anything is allocated for them, because the checksum can only be
  // checked once the packed bytes are in memory. packChunk never makes more than
  // compressBound(rawSize), so a larger packed size cannot be real.
  if (rawSize == 0 || rawSize > maxRaw || packedSize == 0 || packedSize > compressBound(rawSize))
    return Chunk::TooLarge;
  // The head was found to fit above, so this subtraction cannot wrap.
  if (size - at - kChunkHeadBytes < packedSize) return Chunk::CutShort;
  packed.resize(packedSize);
  if (!source.read(at + kChunkHeadBytes, packed.data(), packedSize)) return Chunk::CutShort;
  if (crcOf(crcOf(0, head, 8), packed.data(), packedSize) != crc) return Chunk::Damaged;
  // The place moves on only once the checksum matches; after Missing, CutShort, TooLarge or
  // Damaged it still points at the chunk's head.
  at += kChunkHeadBytes + packedSize;
  if (!raw) return Chunk::Read;
  raw->resize(rawSize);
  // Both lengths go in as limits and come back as what was really used; they must equal the head's
  // sizes, so spare bytes after the packed data fail too.
  uLongf rawLength = rawSize;
  uLong packedLength = packedSize;
  // Inflating never writes past the room given: a chunk that inflates longer than it says fails.
  if (uncompress2(raw->data(), &rawLength, packed.data(), &packedLength) != Z_OK ||
      rawLength != rawSize || packedLength != packedSize)
    return Chunk::BadPacking;
  return Chunk::Read;
}

// Callers pass a result other than Read; Read is listed only so that the switch names every value.
const char* chunkProblem(Chunk chunk) {
  switch (chunk) {
    case Chunk::Missing:
      return "it ends without its end";
    case Chunk::CutShort:
      return "it is cut short";
    case Chunk::TooLarge:
      return "it claims more than a demo ever holds";
    case Chunk::BadPacking:
      return "its compressed part is damaged";
    case Chunk::Damaged:
    case Chunk::Read:
      break;
  }
  return "it is damaged (a part of it does not match its checksum)";
}

// Walks a whole chunk of events: false when they do not read as events, or go on after an End.
// `ended` says whether it ends the demo, with the ticks the End gives.
bool walkChunk(const std::vector<uint8_t>& chunk, bool& ended, uint32_t& ticks,
               std::string& error) {
  // This reader has not seen the earlier chunks, so the pointer, clock and piece values it gives
  // are not the match's. Only whether the events parse, and the End's ticks, are used.
  DemoEventReader reader(chunk.data(), chunk.size());
  DemoEvent event;
  ended = false;
  while (!reader.atEnd()) {
    // Reached only when bytes remain after an End, so an End in the last place passes.
    if (ended) {
      error = "it has events after its end";
      return false;
    }
    if (!reader.next(event, error)) return false;
    if (event.kind == DemoEventKind::End) {
      ended = true;
      ticks = event.ticks;
    }
  }
  return true;
}

}  // namespace

// All or nothing: a range that runs past the end copies no byte. The offset is tested first so
// that the subtraction cannot wrap.
bool MemoryDemoSource::read(uint64_t offset, uint8_t* out, size_t size) const {
  if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
  // An empty file has no bytes to copy from (and memcpy may not be given a null pointer).
  if (size > 0) std::memcpy(out, bytes_.data() + offset, size);
  return true;
}

// If a tick were 40 ms, tick 30 would read "1.2".
std::string demoSecondsText(uint32_t tick) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f",
                static_cast<double>(tick) * kDemoTickMs / static_cast<double>(kTicksPerHashMs));
  return text;
}

// True for the first tick that reaches or passes a new multiple of 1000 ms, even when ticks do not
// divide it evenly. If a tick were 30 ms, tick 33 is at 990 and tick 34 at 1020: the quotient goes
// from 0 to 1, so 34 keeps a hash and 35 does not.
bool demoKeepsHashAt(uint32_t tick) {
  // Tick 0 has no tick before it, and tick - 1 would wrap.
  if (tick == 0) return false;
  // Widened before multiplying, so a large tick count does not overflow 32 bits.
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
  // The whole piece replaces the old one, even when shorter; bytes of the next piece beyond its
  // length are then stored as they are.
  last = piece;
}

// Undoes encode, as a second XOR with the same byte gives the first value back. It works only if
// this history has seen the same pieces in the same order as the writer's.
void PieceHistory::decode(const uint8_t* stored, size_t size, std::vector<uint8_t>& piece) {
  piece.resize(size);
  for (size_t i = 0; i < size; ++i)
    piece[i] = static_cast<uint8_t>(stored[i] ^ (i < last.size() ? last[i] : 0));
  last = piece;
}

// A full chunk is handed on only here, before an event's first byte, so no event is split between
// two chunks and the reader can decode each chunk without its neighbour. A chunk may therefore
// pass kDemoChunkBytes by the length of its last event.
void DemoEventWriter::kind(uint8_t k) {
  if (out_.size() >= kDemoChunkBytes) {
    file_.chunk(out_);
    out_.clear();
  }
  out_.push_back(k);
}

// Writes the last chunk however small it is. Nothing may be recorded after this, since an End must
// be the last event in the file.
void DemoEventWriter::end() {
  kind(DemoEventKind::End);
  varint(ticks_);
  file_.chunk(out_);
  out_.clear();
}

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// Values under 128 take one byte, the largest take five.
void DemoEventWriter::varint(uint32_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<uint8_t>(value));
}

// Folds the sign into the lowest bit so that small steps either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. A plain varint of -1 would take five bytes.
void DemoEventWriter::zigzag(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  varint((u << 1) ^ (value < 0 ? 0xffffffffu : 0u));
}

// The key is added to the kind, so a press or release takes a single byte. The key's number must
// be below kDemoKeys to be read back.
void DemoEventWriter::key(Key key, bool down) {
  const auto base = down ? DemoEventKind::KeyDown : DemoEventKind::KeyUp;
  kind(static_cast<uint8_t>(static_cast<uint8_t>(base) + static_cast<uint8_t>(key)));
}

void DemoEventWriter::cursor(Point p) {
  kind(DemoEventKind::Cursor);
  // Subtracted as unsigned so that far-apart positions wrap instead of overflowing a signed
  // number; the reader's addition wraps back to the same place. A move from x 100 to 97 is -3,
  // stored as 5.
  zigzag(static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(cursor_.x)));
  zigzag(static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(cursor_.y)));
  cursor_ = p;
}

void DemoEventWriter::clock(uint32_t ms) {
  // The first reading always goes as a step, even if it happens to equal the starting value of
  // clock_.
  if (clockKnown_ && ms == clock_) {
    kind(DemoEventKind::ClockSame);
    return;
  }
  kind(DemoEventKind::ClockStep);
  // The unsigned step stays right when the counter wraps: from 4294967290 to 4 it is 10.
  varint(ms - clock_);
  clock_ = ms;
  clockKnown_ = true;
}

void DemoEventWriter::arena(Size size) {
  // The reader refuses sides outside 1 to kMaxArenaSide; a negative side would be stored as a huge
  // number and be refused too.
  kind(DemoEventKind::Arena);
  varint(static_cast<uint32_t>(size.width));
  varint(static_cast<uint32_t>(size.height));
}

void DemoEventWriter::peer(PeerSide side, const std::vector<std::vector<uint8_t>>& pieces) {
  // Each side has its own history, so blocks from one connection are compared only with blocks
  // from the same one.
  PieceHistory& history = history_[static_cast<int>(side)];
  // A read of more pieces goes as several events: read one after another, they leave the stream
  // as the one read did.
  for (size_t first = 0; first < pieces.size(); first += kMaxPiecesPerRead) {
    const size_t count = std::min<size_t>(kMaxPiecesPerRead, pieces.size() - first);
    kind(DemoEventKind::Peer);
    out_.push_back(static_cast<uint8_t>(side));
    varint(static_cast<uint32_t>(count));
    for (size_t k = first; k < first + count; ++k) {
      // The reader accepts lengths from 1 to kStateBlockSize, so an empty piece must not be passed
      // in. A read with no pieces at all writes no event.
      varint(static_cast<uint32_t>(pieces[k].size()));
      history.encode(pieces[k], out_);
    }
  }
}

// The bytes are stored as they are and leave the piece history alone. `start` is an offset into
// them and may equal their number, but not pass it.
void DemoEventWriter::framer(PeerSide side, size_t start, const std::vector<uint8_t>& bytes) {
  kind(DemoEventKind::Framer);
  out_.push_back(static_cast<uint8_t>(side));
  varint(static_cast<uint32_t>(start));
  varint(static_cast<uint32_t>(bytes.size()));
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void DemoEventWriter::hash(uint64_t value) {
  kind(DemoEventKind::Hash);
  // Fixed at eight bytes: a hash is rarely a small number, so a varint would seldom save anything.
  Out{out_}.u64(value);
}

// Only the place in the bytes is reset. The pointer, clock and piece histories carry over, because
// the first events of a chunk are differences from the last ones of the chunk before. The bytes
// are not copied and must stay in place while they are read.
void DemoEventReader::feed(const uint8_t* data, size_t size) {
  data_ = data;
  size_ = size;
  at_ = 0;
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
    // The fifth byte has room for only bits 28 to 31. The mask also covers its continuation bit,
    // so a sixth byte is refused here.
    if (shift == 28 && (b & 0xf0) != 0) return false;  // more than 32 bits
    out |= static_cast<uint32_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

bool DemoEventReader::zigzag(int32_t& out) {
  uint32_t u;
  if (!varint(u)) return false;
  // The lowest bit becomes a mask of all ones or all zeros: 5 gives 2 with all bits flipped, which
  // is -3.
  out = static_cast<int32_t>((u >> 1) ^ (0u - (u & 1)));
  return true;
}

// Sets only the fields that belong to the event's kind; the others keep what earlier events left
// in `e`. After a failure the place may be in the middle of an event, so reading cannot go on from
// there.
bool DemoEventReader::next(DemoEvent& e, std::string& error) {
  // Kept so that an error names the byte where the event began, not where reading stopped.
  const size_t start = at_;
  auto fail = [&](const char* what) {
    error = std::string(what) + " at byte " + std::to_string(start) + " of a chunk of its events";
    return false;
  };
  uint8_t k;
  if (!byte(k)) return fail("it ends without its end");
  // Key kinds are runs of kDemoKeys values and not single ones, so both runs are tested before the
  // switch on exact kinds.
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
  // PeerClosed is the highest kind that is not a key. A lower value that has no case reaches the
  // failure after the switch.
  if (k > static_cast<uint8_t>(DemoEventKind::PeerClosed)) return fail("an unknown event");
  e.kind = static_cast<DemoEventKind>(k);
  switch (e.kind) {
    case DemoEventKind::End:
      if (!varint(e.ticks)) return fail("a cut-short end");
      return true;
    case DemoEventKind::Tick:
    case DemoEventKind::Volley:
    case DemoEventKind::BoxClosed:
    case DemoEventKind::Leave:
    case DemoEventKind::PeerClosed:
    case DemoEventKind::ClockSame:
      // The event holds no number of its own, so the clock kept from the last step is handed over.
      if (e.kind == DemoEventKind::ClockSame) e.clock = clock_;
      return true;
    case DemoEventKind::KeyUp:
    case DemoEventKind::KeyDown:
      break;
    case DemoEventKind::Cursor: {
      int32_t dx, dy;
      // Both steps are read before cursor_ changes, so a cut-short event leaves the pointer where
      // it was.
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
      // Tested while still unsigned, which makes the casts to int32_t below exact.
      if (w < 1 || h < 1 || w > kMaxArenaSide || h > kMaxArenaSide)
        return fail("an arena size out of range");
      e.arena = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
      return true;
    }
    case DemoEventKind::Peer: {
      uint8_t side;
      uint32_t count;
      // `side` picks an entry of history_, so it is checked before it is used.
      if (!byte(side) || side > 1 || !varint(count)) return fail("a broken read");
      if (count > kMaxPiecesPerRead) return fail("a read of too many pieces");
      e.side = static_cast<PeerSide>(side);
      e.pieces.resize(count);
      PieceHistory& history = history_[side];
      for (std::vector<uint8_t>& piece : e.pieces) {
        uint32_t length;
        // The length is bounded before decode makes room for it, so a broken number cannot ask for
        // a huge piece.
        if (!varint(length) || length == 0 || length > kStateBlockSize)
          return fail("a piece of a read out of range");
        // at_ never passes size_, so what is left can be found by subtracting.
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
      // `length` is already bounded, but the chunk may still hold fewer bytes than that.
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
      // `in` moved only its own copy of the place; without this the hash bytes would be read again
      // as events.
      at_ = in.at;
      return true;
    }
  }
  return fail("an unknown event");
}

// ----- The file.

DemoFileWriter::DemoFileWriter(DemoOutput& out, const DemoHeader& header,
                               const std::vector<uint8_t>& startState)
    : out_(out) {
  // The header and the start state go out in a single write, and nothing is written if packing
  // fails. The start state must not be empty, as readChunk refuses a chunk of zero raw bytes.
  std::vector<uint8_t> start = headerBytes(header);
  ok_ = packChunk(startState, packed_, start);
  if (ok_) write(start);
}

void DemoFileWriter::chunk(const std::vector<uint8_t>& raw) {
  // An empty chunk is left out for the same reason: its size of zero would make the file
  // unreadable.
  if (!ok_ || raw.empty()) return;
  std::vector<uint8_t> bytes;
  ok_ = packChunk(raw, packed_, bytes);
  if (ok_) write(bytes);
}

void DemoFileWriter::write(const std::vector<uint8_t>& bytes) {
  // One failed write ends all later ones, so no chunk is put after a gap.
  ok_ = ok_ && out_.write(bytes.data(), bytes.size());
}

// Builds in memory the same layout that DemoFileWriter writes piece by piece. An empty result
// means packing failed, since a finished file holds at least its header.
std::vector<uint8_t> writeDemo(const DemoHeader& header, const std::vector<uint8_t>& startState,
                               const std::vector<uint8_t>& events) {
  std::vector<uint8_t> file = headerBytes(header);
  std::vector<uint8_t> packed;
  if (!packChunk(startState, packed, file)) return {};
  for (size_t at = 0; at < events.size(); at += kDemoChunkBytes) {
    const auto from = events.begin() + static_cast<std::ptrdiff_t>(at);
    const std::vector<uint8_t> raw(from, from + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                                    kDemoChunkBytes, events.size() - at)));
    if (!packChunk(raw, packed, file)) return {};
  }
  return file;
}

// The bytes are copied into a source the demo shares, so the caller's buffer may go once this
// returns.
std::optional<Demo> readDemo(const uint8_t* data, size_t size, std::string& error) {
  return readDemo(std::make_shared<MemoryDemoSource>(std::vector<uint8_t>(data, data + size)),
                  error);
}

std::optional<Demo> readDemo(std::shared_ptr<const DemoSource> source, std::string& error) {
  // The header, as long as the longest one.
  const uint64_t size = source->size();
  // 116 bytes. With a shorter version text the buffer also takes in the first bytes of the start
  // state's chunk, so the header's end is known from in.at and not from headSize.
  uint8_t head[8 + 2 + 1 + kMaxVersionText + 8 + 16 + 8 + 1 + 4 + 4];
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
  if (!source->read(0, head, headSize) || headSize < sizeof kMagic ||
      std::memcmp(head, kMagic, sizeof kMagic) != 0) {
    error = "it is not a Kestrane demo";
    return std::nullopt;
  }
  In in{head, headSize, sizeof kMagic};
  Demo demo;
  DemoHeader& h = demo.header;
  h.formatVersion = in.u16();
  // Tested before the other fields and the checksum, because another format may lay those out
  // differently.
  if (in.ok && h.formatVersion != kDemoFormatVersion) {
    const std::string versions = " (demo format " + std::to_string(h.formatVersion) +
                                 ", this one plays " + std::to_string(kDemoFormatVersion) + ")";
    error = h.formatVersion > kDemoFormatVersion
                ? "it was made by a newer version of the game" + versions
                : "it was made by an older version of the game" + versions;
    return std::nullopt;
  }
  const uint8_t versionLength = in.u8();
  // The length decides where the checksum lies, so it has to be tested before the checksum can be
  // found.
  if (in.ok && versionLength > kMaxVersionText) {
    error = kDamagedHeader;
    return std::nullopt;
  }
  // Makes the reads below give 0, so that the single test of in.ok after them reports the cut.
  if (in.ok && headSize - in.at < versionLength) in.ok = false;
  if (in.ok) {
    h.gameVersion.assign(reinterpret_cast<const char*>(head + in.at), versionLength);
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
  // The end of what the checksum covers, taken before the checksum itself is read.
  const size_t checked = in.at;
  const uint32_t headerCrc = in.u32();
  if (!in.ok) {
    error = "it is cut short in its header";
    return std::nullopt;
  }
  if (crcOf(0, head, checked) != headerCrc) {
    error = kDamagedHeader;
    return std::nullopt;
  }
  h.invertLook = invert == 1;
  // A matching checksum shows only that the bytes are as written, not that the rules can start
  // from them. The sensitivity test is a negated "within range", so a NaN, which fails every
  // comparison, is refused too.
  if (!isGameMode(h.gameMode) || h.extraUnitCount < 0 || h.extraUnitCount > kRivalSlot - 1 ||
      h.arena.width < 1 || h.arena.height < 1 || h.arena.width > kMaxArenaSide ||
      h.arena.height > kMaxArenaSide || invert > 1 ||
      !(h.mouseSensitivity >= kMinMouseSensitivity && h.mouseSensitivity <= kMaxMouseSensitivity)) {
    error = "its header holds a value out of range";
    return std::nullopt;
  }

  uint64_t at = in.at;
  std::vector<uint8_t> packed;
  // The start state is inflated here and kept whole in the demo; event chunks are left in the
  // source.
  Chunk chunk = readChunk(*source, at, kMaxDemoStateBytes, packed, &demo.startState);
  if (chunk != Chunk::Read) {
    error = chunkProblem(chunk);
    return std::nullopt;
  }
  // Every chunk of events is whole with its checksum right; the last one, read, ends the demo.
  demo.eventsAt = at;
  uint64_t lastAt = 0;
  bool any = false;
  for (;;) {
    const uint64_t chunkAt = at;
    // With null for `raw` a chunk is checked but not inflated, so a long demo is gone through with
    // one packed chunk in memory at a time.
    chunk = readChunk(*source, at, kMaxDemoChunkBytes, packed, nullptr);
    if (chunk != Chunk::Read) break;
    lastAt = chunkAt;
    any = true;
  }
  // CutShort goes on as well, because the last whole chunk decides which message fits. A file
  // broken off in its third chunk has no End in the second and is "cut short"; a few stray bytes
  // behind a chunk with an End are "bytes after its end".
  if (!any || (chunk != Chunk::Missing && chunk != Chunk::CutShort)) {
    error = chunkProblem(chunk);
    return std::nullopt;
  }
  std::vector<uint8_t> raw;
  if (const Chunk last = readChunk(*source, lastAt, kMaxDemoChunkBytes, packed, &raw);
      last != Chunk::Read) {
    error = chunkProblem(last);
    return std::nullopt;
  }
  bool ended = false;
  // Only the last chunk's events are walked here; those in earlier chunks are first decoded when
  // DemoEventStream reaches them.
  if (!walkChunk(raw, ended, demo.ticks, error)) return std::nullopt;
  // Whole chunks up to the end of the file, or a part of one after them.
  const bool partAfter = chunk == Chunk::CutShort;
  if (!ended || partAfter) {
    error = !ended ? (partAfter ? "it is cut short" : "it ends without its end")
                   : "it has bytes after its end";
    return std::nullopt;
  }
  // Moved only now, as the reads above still go through it.
  demo.source = std::move(source);
  return demo;
}

DemoEventStream::DemoEventStream(const Demo& demo) : source_(demo.source), at_(demo.eventsAt) {}

// Lets playback go on from the same place in two streams: the source is shared, but each has its
// own place and chunk.
DemoEventStream::DemoEventStream(const DemoEventStream& other) {
  *this = other;
}

DemoEventStream& DemoEventStream::operator=(const DemoEventStream& other) {
  source_ = other.source_;
  at_ = other.at_;
  chunk_ = other.chunk_;
  reader_ = other.reader_;
  // The copied reader still points into the other stream's chunk, so it is turned to this one's
  // copy. This has to come after chunk_ is copied.
  reader_.moveTo(chunk_.data());
  ended_ = other.ended_;
  return *this;
}

bool DemoEventStream::next(DemoEvent& event, std::string& error) {
  if (ended_) {
    error = "it has events after its end";
    return false;
  }
  // Chunks end between events, so running out here means that the next event starts a new chunk.
  // The old one is overwritten, which keeps one inflated chunk in memory.
  if (reader_.atEnd()) {
    const Chunk chunk = readChunk(*source_, at_, kMaxDemoChunkBytes, packed_, &chunk_);
    if (chunk != Chunk::Read) {
      error = chunkProblem(chunk);
      return false;
    }
    reader_.feed(chunk_.data(), chunk_.size());
  }
  if (!reader_.next(event, error)) return false;
  if (event.kind == DemoEventKind::End) {
    ended_ = true;
    // readChunk has already moved at_ past this chunk, so it must now equal the file's size. This
    // also finds an End in an earlier chunk, which readDemo does not look for.
    if (!reader_.atEnd() || at_ != source_->size()) {
      error = "it has events after its end";
      return false;
    }
  }
  return true;
}

}  // namespace kestrane
