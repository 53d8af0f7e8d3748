// Recording a match at the doors the outside reaches the rules through, and answering the rules
// from such a recording. The form calls these at its doors: the host's answers, the frame tick,
// the volley clock, a peer's reads, the end-of-match box and Esc.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/demo_file.h"
#include "base/host.h"
#include "base/socket.h"

namespace kestrane {

struct World;

// Opens the output a match's demo is written to as it is played, given its header; nothing when
// none can be opened (the match is then not kept).
using DemoSink = std::function<std::unique_ptr<DemoOutput>(const DemoHeader& header)>;

// Records a match into the output its sink opens, a chunk at a time as it is played: it holds
// at most one chunk of events, however long the match.
class DemoRecorder {
 public:
  // Starts at the click that starts a match, before the click changes anything: the rules' whole
  // state as it stands, the arena's size and when.
  DemoRecorder(const World& w, Size arena, int64_t recordedAt, const DemoSink& sink);
  // The events' writer points at the file's.
  DemoRecorder(const DemoRecorder&) = delete;
  DemoRecorder& operator=(const DemoRecorder&) = delete;

  // The host's answers to the rules, in the order they were given.
  void key(Key key, bool down) { events_.key(key, down); }
  void cursor(Point p) { events_.cursor(p); }
  void clock(uint32_t ms) { events_.clock(ms); }
  // A frame tick begins with the arena at `arena`, and ends.
  void tickBegins(Size arena);
  void tickEnded(const World& w);
  void volley() { events_.volley(); }
  void boxClosed() { events_.boxClosed(); }
  void leave() { events_.leave(); }
  void peerClosed() { events_.peerClosed(); }
  // One read event on a connection: the stream as it stood before it (kept when it is not what
  // the last read left) and each piece the connection handed over.
  void peerRead(PeerSide side, const BlockFramer& before, const BlockFramer& after,
                const std::vector<std::vector<uint8_t>>& pieces);

  // The end: the rules' final state hash and the rest of the events are written, and the file
  // is kept. Gives where it can be played from, or nothing when it could not be written whole.
  std::shared_ptr<const DemoSource> finish(const World& w);

 private:
  DemoHeader header_;
  std::unique_ptr<DemoOutput> output_;
  DemoFileWriter file_;
  DemoEventWriter events_;
  Size arena_;
  struct FramerState {
    std::vector<uint8_t> unread;
    size_t start = 0;
  };
  FramerState framers_[2];
};

// A connection that hands over what a demo recorded and sends nowhere.
class ReplayConnection : public SocketConnection {
 public:
  void sendBuf(const uint8_t*, size_t) override {}
  size_t receiveBuf(uint8_t* data, size_t size) override;
  std::vector<std::vector<uint8_t>> pieces;
  size_t nextPiece = 0;
};

// The client socket the rules get during a playback: it is never connected, and what is written
// to it goes nowhere. (The rules still make a client's block every tick for it.)
class SilentClientSocket : public ClientSocketPort {
 public:
  void sendBuf(const uint8_t*, size_t) override {}
  size_t receiveBuf(uint8_t*, size_t) override { return 0; }
  void setHost(const std::string& host) override { host_ = host; }
  std::string host() const override { return host_; }
  void setActive(bool) override {}
  bool active() const override { return false; }
  bool connected() const override { return false; }

 private:
  std::string host_;
};

// Answers the rules from a demo, reading its file as it goes. The form asks it what comes next
// between the host's answers, and the answers inside a tick; when the rules ask what the demo does
// not hold, or their state hash differs from the one recorded, the replay has drifted and says
// from which tick. When the file itself does not go on as a demo, it says why (damage()).
class DemoReplay {
 public:
  explicit DemoReplay(const Demo& demo);

  // What comes next outside the host's answers. A peer's read is set up on
  // connection(side()), with the stream as it stood before it; a state check is made against `w`
  // on the way.
  enum class Step { Tick, Volley, Peer, PeerClosed, BoxClosed, Leave, End, Drifted };
  Step nextStep(const World& w);
  PeerSide side() const { return event_.side; }
  ReplayConnection& connection(PeerSide side) { return connections_[static_cast<int>(side)]; }

  // Inside a tick: the host's answers.
  bool keyDown(Key key);
  Point cursorPos();
  uint32_t tickCount();
  // The arena's size the rules saw.
  Size arena() const { return arena_; }

  bool drifted() const { return drifted_; }
  // The form saw the rules go where the demo did not.
  void markDrifted() { drift(); }
  // The tick the replay drifted at (counted from 1), and the ticks begun so far.
  uint32_t driftTick() const { return driftTick_; }
  uint32_t ticks() const { return tick_; }
  // State checks made and passed.
  uint32_t checksPassed() const { return checksPassed_; }
  // Why the file stopped reading as a demo (empty when it did not: the rules drifted).
  const std::string& damage() const { return damage_; }

 private:
  // Reads the next event if it has not been yet.
  bool peek();
  // The next event, or none (and drifted) when the next one is not of that kind.
  bool take(DemoEventKind kind);
  void drift();

  DemoEventStream events_;
  DemoEvent event_;
  std::string damage_;
  bool peeked_ = false;
  ReplayConnection connections_[2];
  Point lastCursor_;
  uint32_t lastClock_ = 0;
  Size arena_;
  uint32_t tick_ = 0;
  bool drifted_ = false;
  uint32_t driftTick_ = 0;
  uint32_t checksPassed_ = 0;
};

}  // namespace kestrane
