// The game's demo file: what a recorded match starts from and everything that reached its rules
// from outside, in the order it did. It is written while the match is played and read while the
// playback goes, a chunk at a time: neither side holds more than a chunk of it, however long the
// match.
//
// Layout, all numbers little-endian:
//   8 bytes   "KESTDEMO"
//   u16       format version (kDemoFormatVersion; an older or newer one is refused)
//   u8 + text the game's version that recorded it (at most 64 bytes)
//   i64       when it was recorded, seconds since 1970 (UTC)
//   i32 x 4   the line-up (game mode, gunman clones), the arena's width and height
//   f64, u8   the look's sensitivity, the inverted look (0 or 1)
//   u32       the random sequence's state at the click that started the match
//   u32       CRC-32 of the header's bytes before it
//   chunks    the first holds the rules' whole state at the click (app/rules_state.h); the others
//             hold the events, whole events each, up to an End that is the last byte of the last
//             chunk. Nothing follows it.
// A chunk:
//   u32       its bytes before compression: 1 to kMaxDemoChunkBytes (kMaxDemoStateBytes for the
//             start state)
//   u32       its bytes compressed (zlib), at most zlib's bound for the bytes before
//   u32       CRC-32 of the two sizes and the compressed bytes
//   bytes     the compressed bytes
//
// Events, one byte of kind each and then their fields (varint: unsigned LEB128 of at most five
// bytes; zigzag: a signed number folded onto the unsigned ones):
//   Tick                    a frame tick begins
//   KeyUp + key, KeyDown + key   the host's answer to keyDown(key)
//   Cursor  zigzag dx, dy   the answer to cursorPos, as a change from the previous answer
//   ClockSame / ClockStep varint   the answer to tickCount: as before, or so many ms later
//   Arena   varint w, h     the arena's size from the next tick on
//   Volley                  the volley clock's event
//   Peer    side, varint n, n x (varint length, bytes)   one read event, or a part of one that
//                           handed over more than kMaxPiecesPerRead pieces: each piece the
//                           connection handed over, XOR the piece before it on that side
//   Framer  side, varint start, varint length, bytes     the stream's unread bytes before the
//                           next read, when they are not what the last read left
//   BoxClosed               the end-of-match box was closed
//   Leave                   Esc left the match
//   PeerClosed              the duel's connection closed
//   Hash    u64             the rules' state hash at the end of the tick
//   End     varint ticks    the demo is over, after so many ticks
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/state_block.h"

namespace kestrane {

inline constexpr uint16_t kDemoFormatVersion = 2;
// Pieces in one read event: the sockets hand over what has arrived a block at a time. A read
// that handed over more is kept as several events, which replay as one read.
inline constexpr uint32_t kMaxPiecesPerRead = 64;
// Unread bytes of a peer's stream a demo may hold: a few blocks.
inline constexpr uint32_t kMaxFramerBytes = 8 * kStateBlockSize;
// A recording starts a new chunk once the one it fills holds this much; the events of a chunk
// are whole, so a chunk holds at most this and one more event.
inline constexpr uint32_t kDemoChunkBytes = 64u << 10;
// What a file is allowed to claim: a larger chunk or start state is not a demo of ours.
inline constexpr uint32_t kMaxDemoChunkBytes = 256u << 10;
inline constexpr uint32_t kMaxDemoStateBytes = 1u << 20;
// Ticks are 30 ms apart: the rules' state hash is kept once a second of game time.
inline constexpr uint32_t kDemoTickMs = 30;

enum class DemoEventKind : uint8_t {
  End = 0,
  Tick = 1,
  Cursor = 2,
  ClockSame = 3,
  ClockStep = 4,
  Arena = 5,
  Volley = 6,
  Peer = 7,
  Framer = 8,
  BoxClosed = 9,
  Leave = 10,
  Hash = 11,
  PeerClosed = 12,
  KeyUp = 0x20,    // + the key's number
  KeyDown = 0x40,  // + the key's number
};
inline constexpr int kDemoKeys = static_cast<int>(Key::RightButton) + 1;

// The largest event: a read of the most pieces, each a whole block with its length.
static_assert(kDemoChunkBytes + 8 + kMaxPiecesPerRead * (kStateBlockSize + 3) <=
              kMaxDemoChunkBytes);
static_assert(kDemoChunkBytes + 16 + kMaxFramerBytes <= kMaxDemoChunkBytes);

// Which connection a peer's bytes came in on.
enum class PeerSide : uint8_t { Client = 0, Server = 1 };

struct DemoHeader {
  uint16_t formatVersion = kDemoFormatVersion;
  std::string gameVersion;
  int64_t recordedAt = 0;
  int32_t gameMode = 0;
  int32_t extraUnitCount = 0;
  Size arena;
  double mouseSensitivity = 1.0;
  bool invertLook = false;
  uint32_t randomSeed = 0;
};

// The bytes of a demo file, read where they are asked for: the file on disk, or memory.
class DemoSource {
 public:
  virtual ~DemoSource() = default;
  virtual uint64_t size() const = 0;
  // Copies `size` bytes from `offset` into `out`; false when they are not all there.
  virtual bool read(uint64_t offset, uint8_t* out, size_t size) const = 0;
};

class MemoryDemoSource : public DemoSource {
 public:
  explicit MemoryDemoSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, uint8_t* out, size_t size) const override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Where a demo goes as it is recorded: a file in the demo folder, or memory.
class DemoOutput {
 public:
  virtual ~DemoOutput() = default;
  // Appends `size` bytes; false when they could not be written.
  virtual bool write(const uint8_t* data, size_t size) = 0;
  // The demo is whole: it is kept, and can be read again from what this gives back (nothing when
  // it could not be kept). An output let go without this keeps nothing.
  virtual std::shared_ptr<const DemoSource> keep() = 0;
};

// A demo as opened: its header and the rules' state at the click, checked whole; its events stay
// in the file, which has been checked to hold whole chunks, each with its checksum right, the
// last one ending the demo.
struct Demo {
  DemoHeader header;
  std::vector<uint8_t> startState;
  std::shared_ptr<const DemoSource> source;
  uint64_t eventsAt = 0;  // where the first chunk of events starts
  uint32_t ticks = 0;     // as its End says
};

// The pieces a side's reads handed over last, which the next one is stored against.
struct PieceHistory {
  std::vector<uint8_t> last;
  // Appends the bytes `piece` is stored as to `out`; and gives back a piece from those bytes.
  void encode(const std::vector<uint8_t>& piece, std::vector<uint8_t>& out);
  void decode(const uint8_t* stored, size_t size, std::vector<uint8_t>& piece);
};

// One event as the reader hands it over. A peer's pieces stay in the reader until the next call.
struct DemoEvent {
  DemoEventKind kind = DemoEventKind::End;
  Key key = Key::A;
  bool down = false;
  Point cursor;
  uint32_t clock = 0;
  Size arena;
  PeerSide side = PeerSide::Client;
  uint64_t hash = 0;
  uint32_t ticks = 0;
  size_t framerStart = 0;
  std::vector<uint8_t> framerBytes;
  std::vector<std::vector<uint8_t>> pieces;
};

// Walks event bytes, a chunk after another. Answers are kept as absolute values: the cursor and
// clock from their changes, and each piece from its XOR with the one before it on its side; those
// carry on from one chunk to the next.
class DemoEventReader {
 public:
  DemoEventReader() = default;
  DemoEventReader(const uint8_t* data, size_t size) { feed(data, size); }
  // The next chunk's events to walk.
  void feed(const uint8_t* data, size_t size);
  // The next event; false with `error` set when the bytes do not read as one.
  bool next(DemoEvent& event, std::string& error);
  bool atEnd() const { return at_ == size_; }
  // The chunk being walked has moved to `data` (a copy of it), the walk staying where it is.
  void moveTo(const uint8_t* data) { data_ = data; }

 private:
  bool byte(uint8_t& out);
  bool varint(uint32_t& out);
  bool zigzag(int32_t& out);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
  Point cursor_;
  uint32_t clock_ = 0;
  PieceHistory history_[2];
};

class DemoFileWriter;

// Writes events in the same form into a file, handing it a chunk whenever the one it fills has
// grown to kDemoChunkBytes: it never holds more.
class DemoEventWriter {
 public:
  explicit DemoEventWriter(DemoFileWriter& file) : file_(file) {}
  void tick() {
    kind(DemoEventKind::Tick);
    ++ticks_;
  }
  void key(Key key, bool down);
  void cursor(Point p);
  void clock(uint32_t ms);
  void arena(Size size);
  void volley() { kind(DemoEventKind::Volley); }
  void peer(PeerSide side, const std::vector<std::vector<uint8_t>>& pieces);
  void framer(PeerSide side, size_t start, const std::vector<uint8_t>& bytes);
  void boxClosed() { kind(DemoEventKind::BoxClosed); }
  void leave() { kind(DemoEventKind::Leave); }
  void peerClosed() { kind(DemoEventKind::PeerClosed); }
  void hash(uint64_t value);
  // The End, with the ticks written; the last chunk goes to the file.
  void end();

  uint32_t ticks() const { return ticks_; }

 private:
  // Every event starts here: a chunk that is full goes to the file first.
  void kind(DemoEventKind k) { kind(static_cast<uint8_t>(k)); }
  void kind(uint8_t k);
  void varint(uint32_t value);
  void zigzag(int32_t value);

  DemoFileWriter& file_;
  std::vector<uint8_t> out_;
  uint32_t ticks_ = 0;
  Point cursor_;
  uint32_t clock_ = 0;
  bool clockKnown_ = false;
  PieceHistory history_[2];
};

// Writes the file to an output as it goes: the header and the start state at once, then each
// chunk of events as it is handed over, compressed.
class DemoFileWriter {
 public:
  DemoFileWriter(DemoOutput& out, const DemoHeader& header, const std::vector<uint8_t>& startState);
  void chunk(const std::vector<uint8_t>& raw);
  // False once the output has refused a write (nothing more is written then).
  bool ok() const { return ok_; }

 private:
  void write(const std::vector<uint8_t>& bytes);

  DemoOutput& out_;
  std::vector<uint8_t> packed_;
  bool ok_ = true;
};

// A whole file in memory, its events in chunks of kDemoChunkBytes as they come (a chunk may end
// inside an event: the reader then finds that chunk cut short).
std::vector<uint8_t> writeDemo(const DemoHeader& header, const std::vector<uint8_t>& startState,
                               const std::vector<uint8_t>& events);

// Opens a demo; nothing, with a plain reason in `error`, when its bytes are not a whole demo this
// build can play. Reads the header, the start state and the last chunk, and the rest only to check
// it: never holds more than a chunk.
std::optional<Demo> readDemo(std::shared_ptr<const DemoSource> source, std::string& error);
// The same from bytes in memory (kept with the demo).
std::optional<Demo> readDemo(const uint8_t* data, size_t size, std::string& error);

// A demo's events, read from its file a chunk at a time as they are asked for. A chunk is checked
// again as it is read: the file may have changed since it was opened.
class DemoEventStream {
 public:
  explicit DemoEventStream(const Demo& demo);
  // A copy goes on from where this one stands, with a chunk of its own.
  DemoEventStream(const DemoEventStream& other);
  DemoEventStream& operator=(const DemoEventStream& other);
  // The next event; false with `error` set when the file does not go on as a demo.
  bool next(DemoEvent& event, std::string& error);

 private:
  std::shared_ptr<const DemoSource> source_;
  uint64_t at_;
  std::vector<uint8_t> packed_;
  std::vector<uint8_t> chunk_;
  DemoEventReader reader_;
  bool ended_ = false;
};

// The game time of the end of tick `tick` (counted from 1), in seconds with one decimal.
std::string demoSecondsText(uint32_t tick);
// Whether the rules' state hash is kept at the end of tick `tick`: once a second of game time.
bool demoKeepsHashAt(uint32_t tick);

}  // namespace kestrane
