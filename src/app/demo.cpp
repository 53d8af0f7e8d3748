/*
 * Records a match as a stream of events, and plays such a stream back as the answers the rules ask
 * for. DemoRecorder starts from a header and the rules' state, then adds events tick by tick, with
 * hashes of the state to check against. DemoReplay looks one event ahead: nextStep drives the
 * playback, while keyDown, cursorPos and tickCount take their answers from the same stream, so the
 * calls must come in the recorded order. The first mismatch marks the replay as drifted, and from
 * then on it reads no more events.
 */
#include "app/demo.h"

#include <algorithm>
#include <cstring>

#include "app/command_line.h"
#include "app/rules_state.h"
#include "base/world.h"

namespace kestrane {

namespace {

// Where a demo goes when no output could be opened for it: nowhere.
class NoOutput : public DemoOutput {
 public:
  // With this output finish returns null whether or not the file counts as ok, so a match can be
  // recorded to nowhere without special cases.
  bool write(const uint8_t*, size_t) override { return false; }
  std::shared_ptr<const DemoSource> keep() override { return nullptr; }
};

DemoHeader headerAt(const World& w, Size arena, int64_t recordedAt) {
  DemoHeader header;
  header.gameVersion = kVersion;
  header.recordedAt = recordedAt;
  header.gameMode = w.gameMode;
  header.extraUnitCount = w.extraUnitCount;
  header.arena = arena;
  header.mouseSensitivity = w.mouseSensitivity;
  header.invertLook = w.invertLook;
  header.randomSeed = w.random.seed();
  return header;
}

// An empty sink and a sink that returns null both end in NoOutput, so the recorder can dereference
// output_ without a check.
std::unique_ptr<DemoOutput> openOutput(const DemoSink& sink, const DemoHeader& header) {
  std::unique_ptr<DemoOutput> output = sink ? sink(header) : nullptr;
  return output ? std::move(output) : std::make_unique<NoOutput>();
}

std::vector<uint8_t> stateOf(const World& w) {
  std::vector<uint8_t> state;
  saveRulesState(w, state);
  return state;
}

}  // namespace

// Members are built in the order the class declares them, which must keep header_, output_, file_
// and events_ in this sequence, as each uses the one before it.
DemoRecorder::DemoRecorder(const World& w, Size arena, int64_t recordedAt, const DemoSink& sink)
    : header_(headerAt(w, arena, recordedAt)),
      output_(openOutput(sink, header_)),
      file_(*output_, header_, stateOf(w)),
      events_(file_),
      arena_(arena) {}

void DemoRecorder::tickBegins(Size arena) {
  // A new size goes before its tick: the replay has it when the tick begins, before any answer.
  if (arena.width != arena_.width || arena.height != arena_.height) {
    events_.arena(arena);
    arena_ = arena;
  }
  events_.tick();
}

// Call it after the rules have run the tick: nextStep compares this hash with the state the
// replayed tick left.
void DemoRecorder::tickEnded(const World& w) {
  if (demoKeepsHashAt(events_.ticks())) events_.hash(rulesStateHash(w));
}

void DemoRecorder::peerRead(PeerSide side, const BlockFramer& before, const BlockFramer& after,
                            const std::vector<std::vector<uint8_t>>& pieces) {
  // What the replay's framer for this side will hold after the events written so far.
  FramerState& known = framers_[static_cast<int>(side)];
  // The stream is only changed by reads, except when a new connection starts it over (or the
  // match started with part of a block waiting): then the replay is told what it holds.
  if (before.unread() != known.unread || before.latestReadStart() != known.start) {
    const std::vector<uint8_t>& unread = before.unread();
    const size_t keep = std::min<size_t>(unread.size(), kMaxFramerBytes);
    const std::vector<uint8_t> tail(unread.end() - static_cast<std::ptrdiff_t>(keep), unread.end());
    const size_t dropped = unread.size() - keep;
    // Dropping bytes from the front moves the start back by as many: with 10 dropped, 25 becomes
    // 15. A start of 4 lay in the dropped part and becomes 0, since the unsigned subtraction would
    // wrap.
    const size_t start =
        before.latestReadStart() > dropped ? before.latestReadStart() - dropped : 0;
    events_.framer(side, start, tail);
  }
  // Must follow the framer event, because the replay resets its framer on that event and then
  // reads these pieces into it.
  if (!pieces.empty()) events_.peer(side, pieces);
  known.unread = after.unread();
  known.start = after.latestReadStart();
}

// The last state is hashed whatever demoKeepsHashAt says, and before the end event, so the replay
// checks it before it reports End.
std::shared_ptr<const DemoSource> DemoRecorder::finish(const World& w) {
  events_.hash(rulesStateHash(w));
  events_.end();
  return file_.ok() ? output_->keep() : nullptr;
}

// Hands out one recorded piece per call, so the replay's reads are cut where the recorded ones
// were. The buffer must hold a whole piece, as the next call moves on to the next one.
size_t ReplayConnection::receiveBuf(uint8_t* data, size_t size) {
  if (nextPiece >= pieces.size()) return 0;
  const std::vector<uint8_t>& piece = pieces[nextPiece++];
  const size_t n = std::min(size, piece.size());
  std::memcpy(data, piece.data(), n);
  return n;
}

DemoReplay::DemoReplay(const Demo& demo) : events_(demo), arena_(demo.header.arena) {}

// The first drift fixes the tick; later calls change nothing. Ticks count from 1, so trouble
// before the first one is reported as tick 1.
void DemoReplay::drift() {
  if (drifted_) return;
  drifted_ = true;
  driftTick_ = std::max<uint32_t>(tick_, 1);
}

// Leaves the event in event_ until a caller clears peeked_, which is how an event is consumed;
// calling it again before that reads nothing new.
bool DemoReplay::peek() {
  if (drifted_) return false;
  if (!peeked_) {
    if (!events_.next(event_, damage_)) {
      drift();
      return false;
    }
    peeked_ = true;
  }
  return true;
}

bool DemoReplay::take(DemoEventKind kind) {
  if (!peek()) return false;
  // A key question is answered by either KeyDown or KeyUp, so asking for one accepts both.
  const bool key = kind == DemoEventKind::KeyDown || kind == DemoEventKind::KeyUp;
  const bool matches =
      key ? (event_.kind == DemoEventKind::KeyDown || event_.kind == DemoEventKind::KeyUp)
          : event_.kind == kind;
  if (!matches) {
    drift();
    return false;
  }
  peeked_ = false;
  return true;
}

bool DemoReplay::keyDown(Key key) {
  if (!take(DemoEventKind::KeyDown)) return false;
  // The question must be about the recorded key too: asking for D where W was recorded is a drift,
  // and the key counts as up.
  if (event_.key != key) {
    drift();
    return false;
  }
  return event_.down;
}

Point DemoReplay::cursorPos() {
  // Without a matching event the last known position stands, so the caller still gets a usable
  // point.
  if (take(DemoEventKind::Cursor)) lastCursor_ = event_.cursor;
  return lastCursor_;
}

uint32_t DemoReplay::tickCount() {
  if (!peek()) return lastClock_;
  if (event_.kind != DemoEventKind::ClockSame && event_.kind != DemoEventKind::ClockStep) {
    drift();
    return lastClock_;
  }
  peeked_ = false;
  lastClock_ = event_.clock;
  return lastClock_;
}

// Handles arena changes, framer contents and matching hashes itself, and returns at the first
// event the caller must act on. An arena event ahead of its tick is thus applied within the call
// that returns Tick.
DemoReplay::Step DemoReplay::nextStep(const World& w) {
  for (;;) {
    if (!peek()) return Step::Drifted;
    peeked_ = false;
    switch (event_.kind) {
      case DemoEventKind::Tick:
        ++tick_;
        return Step::Tick;
      case DemoEventKind::Arena:
        arena_ = event_.arena;
        continue;
      case DemoEventKind::Volley:
        return Step::Volley;
      case DemoEventKind::Framer: {
        BlockFramer& framer = connections_[static_cast<int>(event_.side)].framer;
        framer.reset();
        const std::vector<uint8_t>& bytes = event_.framerBytes;
        // Two appends leave the latest read starting where the recorded one did.
        framer.append(bytes.data(), event_.framerStart);
        framer.append(bytes.data() + event_.framerStart, bytes.size() - event_.framerStart);
        continue;
      }
      case DemoEventKind::Peer: {
        ReplayConnection& c = connections_[static_cast<int>(event_.side)];
        // Replaces what was left of the previous read, so the caller should perform the read event
        // for this side before asking for the next step.
        c.pieces = std::move(event_.pieces);
        c.nextPiece = 0;
        return Step::Peer;
      }
      case DemoEventKind::BoxClosed:
        return Step::BoxClosed;
      case DemoEventKind::Leave:
        return Step::Leave;
      case DemoEventKind::PeerClosed:
        return Step::PeerClosed;
      case DemoEventKind::End:
        // Catches a stream with ticks missing or added: an end that counts 500 after 498 Tick
        // events is reported as damage, not just as drift.
        if (event_.ticks != tick_) {
          damage_ = "its end counts " + std::to_string(event_.ticks) + " ticks, not the " +
                    std::to_string(tick_) + " it holds";
          drift();
          return Step::Drifted;
        }
        return Step::End;
      case DemoEventKind::Hash:
        // The world passed in must already have had the earlier steps applied, or a correct replay
        // would fail here.
        if (event_.hash != rulesStateHash(w)) {
          drift();
          return Step::Drifted;
        }
        ++checksPassed_;
        continue;
      // Key, cursor and clock events arrive here when the rules asked fewer questions than they
      // did during recording.
      default:
        // An answer the rules did not ask for.
        drift();
        return Step::Drifted;
    }
  }
}

}  // namespace kestrane
