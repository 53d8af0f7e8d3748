// The game's demo file: what a recorded match starts from and everything that reached its rules
// from outside, in the order it did.
//
// Layout, all numbers little-endian:
//   8 bytes   "KESTDEMO"
//   u16       format version (kDemoFormatVersion; a newer one is refused)
//   u8 + text the game's version that recorded it (at most 64 bytes)
//   i64       when it was recorded, seconds since 1970 (UTC)
//   i32 x 4   the line-up (game mode, gunman clones), the arena's width and height
//   f64, u8   the look's sensitivity, the inverted look (0 or 1)
//   u32       the random sequence's state at the click that started the match
//   u32 x 3   the sizes of the start state and of the events, then of the compressed body
//   body      zlib: the rules' whole state at the click (app/rules_state.h), then the events
// Nothing follows the body.
//
// Events, one byte of kind each and then their fields (varint: unsigned LEB128 of at most five
// bytes; zigzag: a signed number folded onto the unsigned ones):
//   Tick                    a frame tick begins
//   KeyUp + key, KeyDown + key   the host's answer to keyDown(key)
//   Cursor  zigzag dx, dy   the answer to cursorPos, as a change from the previous answer
//   ClockSame / ClockStep varint   the answer to tickCount: as before, or so many ms later
//   Arena   varint w, h     the arena's size from this tick on
//   Volley                  the volley clock's event
//   Peer    side, varint n, n x (varint length, bytes)   one read event: each piece the
//                           connection handed over, XOR the piece before it on that side
//   Framer  side, varint start, varint length, bytes     the stream's unread bytes before the
//                           next read, when they are not what the last read left
//   BoxClosed               the end-of-match box was closed
//   Leave                   Esc left the match
//   Hash    u64             the rules' state hash at the end of the tick
//   End                     the demo is over
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/state_block.h"

namespace kestrane {

inline constexpr uint16_t kDemoFormatVersion = 1;
// What a file is allowed to claim: more start state or events than these is not a demo of ours.
inline constexpr uint32_t kMaxDemoStateBytes = 1u << 20;
inline constexpr uint32_t kMaxDemoEventBytes = 128u << 20;
// Unread bytes of a peer's stream a demo may hold: a few blocks.
inline constexpr uint32_t kMaxFramerBytes = 8 * kStateBlockSize;
// Pieces in one read event: the sockets hand over what has arrived a block at a time.
inline constexpr uint32_t kMaxPiecesPerRead = 4096;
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
  KeyUp = 0x20,    // + the key's number
  KeyDown = 0x40,  // + the key's number
};
inline constexpr int kDemoKeys = static_cast<int>(Key::RightButton) + 1;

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

// A demo as read from a file: its header, the rules' state at the click, and the event bytes,
// every one of them already checked to read as events up to a single End.
struct Demo {
  DemoHeader header;
  std::vector<uint8_t> startState;
  std::vector<uint8_t> events;
  uint32_t ticks = 0;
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
  size_t framerStart = 0;
  std::vector<uint8_t> framerBytes;
  std::vector<std::vector<uint8_t>> pieces;
};

// Walks the event bytes. Answers are kept as absolute values: the cursor and clock from their
// changes, and each piece from its XOR with the one before it on its side.
class DemoEventReader {
 public:
  DemoEventReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next event; false with `error` set when the bytes do not read as one.
  bool next(DemoEvent& event, std::string& error);
  size_t offset() const { return at_; }

 private:
  bool byte(uint8_t& out);
  bool varint(uint32_t& out);
  bool zigzag(int32_t& out);

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  Point cursor_;
  uint32_t clock_ = 0;
  PieceHistory history_[2];
};

// Writes events in the same form.
class DemoEventWriter {
 public:
  void tick() { kind(DemoEventKind::Tick); }
  void key(Key key, bool down);
  void cursor(Point p);
  void clock(uint32_t ms);
  void arena(Size size);
  void volley() { kind(DemoEventKind::Volley); }
  void peer(PeerSide side, const std::vector<std::vector<uint8_t>>& pieces);
  void framer(PeerSide side, size_t start, const std::vector<uint8_t>& bytes);
  void boxClosed() { kind(DemoEventKind::BoxClosed); }
  void leave() { kind(DemoEventKind::Leave); }
  void hash(uint64_t value);
  void end() { kind(DemoEventKind::End); }

  std::vector<uint8_t>& bytes() { return out_; }

 private:
  void kind(DemoEventKind k) { out_.push_back(static_cast<uint8_t>(k)); }
  void varint(uint32_t value);
  void zigzag(int32_t value);

  std::vector<uint8_t> out_;
  Point cursor_;
  uint32_t clock_ = 0;
  bool clockKnown_ = false;
  PieceHistory history_[2];
};

// The whole file.
std::vector<uint8_t> writeDemo(const DemoHeader& header, const std::vector<uint8_t>& startState,
                               const std::vector<uint8_t>& events);
// Reads a file's bytes; nothing, with a plain reason in `error`, when they are not a whole demo
// this build can play. Never allocates more than the bytes the body really inflates to.
std::optional<Demo> readDemo(const uint8_t* data, size_t size, std::string& error);

// The game time of the end of tick `tick` (counted from 1), in seconds with one decimal.
std::string demoSecondsText(uint32_t tick);
// Whether the rules' state hash is kept at the end of tick `tick`: once a second of game time.
bool demoKeepsHashAt(uint32_t tick);

}  // namespace kestrane
