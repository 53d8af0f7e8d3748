// The course of a duel between two game cores on real sockets, through a relay on loopback that
// behaves like a poor network: it cuts the stream at Ethernet segment size, joins several blocks
// into one write, holds everything back by 20 to 80 ms, and once drops the connection in the
// middle of a block.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/duel_course.h"
#include "net/loopback.h"
#include "net/net_play.h"
#include "net/platform/qt_network.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

constexpr size_t kSegmentBytes = 1448;  // TCP payload of one Ethernet frame
constexpr int kMinDelayMs = 20;
constexpr int kMaxDelayMs = 80;
constexpr size_t kJoinBlocks = 3;  // a joined write waits for this many blocks ...
constexpr int kJoinHoldMs = 40;    // ... or this long, whichever comes first
constexpr uint32_t kRelaySeed = 1666;

// One direction of the relay.
struct Leg {
  QTcpSocket* from = nullptr;
  QTcpSocket* to = nullptr;
  std::vector<uint8_t> held;  // read, not yet given a time to go out
  qint64 heldSince = 0;
  bool joining = false;  // how the held bytes go out: joined into one write, or cut at segments
  struct Chunk {
    std::vector<uint8_t> bytes;
    qint64 due;
  };
  std::deque<Chunk> queue;
  qint64 lastDue = 0;
  uint64_t read = 0, written = 0;
  std::vector<uint8_t> stream;  // what this connection carried, cut into the blocks written
  std::set<StateBlock> blocks;  // every whole block the sender wrote, over all connections
  int cutWrites = 0;            // writes that end inside a block
  int joinedWrites = 0;         // writes of two blocks or more

  void clear() {
    held.clear();
    queue.clear();
    stream.clear();
  }
};

class BadLink {
 public:
  BadLink(uint16_t listenPort, uint16_t serverPort, uint64_t dropAt)
      : serverPort_(serverPort), dropAt_(dropAt), random_(kRelaySeed) {
    app();
    EXPECT_TRUE(listener_.listen(QHostAddress::LocalHost, listenPort));
    QObject::connect(&listener_, &QTcpServer::newConnection, &context_, [this] { accept(); });
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { pump(); });
    timer_.start(1);
    clock_.start();
  }
  ~BadLink() { cut(); }

  bool up() const {
    return client_ && server_ && client_->state() == QAbstractSocket::ConnectedState &&
           server_->state() == QAbstractSocket::ConnectedState;
  }
  bool idle() const {
    return toServer.held.empty() && toServer.queue.empty() && toClient.held.empty() &&
           toClient.queue.empty();
  }
  bool dropped() const { return dropped_; }

  Leg toServer, toClient;

 private:
  void accept() {
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
      cut();
      client_.reset(socket);
      server_ = std::make_unique<QTcpSocket>();
      client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      QObject::connect(server_.get(), &QTcpSocket::connected, &context_,
                       [this] { server_->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
      server_->connectToHost(QHostAddress::LocalHost, serverPort_);
      toServer.from = toClient.to = client_.get();
      toServer.to = toClient.from = server_.get();
    }
  }

  // Closes both ends at once.
  void cut() {
    for (QTcpSocket* s : {client_.get(), server_.get()})
      if (s) {
        s->disconnect();
        s->abort();
      }
    client_.reset();
    server_.reset();
    toServer.from = toServer.to = toClient.from = toClient.to = nullptr;
    toServer.clear();
    toClient.clear();
  }

  int delay() { return std::uniform_int_distribution<int>(kMinDelayMs, kMaxDelayMs)(random_); }

  void take(Leg& leg) {
    const QByteArray bytes = leg.from->readAll();
    if (bytes.isEmpty()) return;
    if (leg.held.empty()) {
      leg.heldSince = clock_.elapsed();
      // Several blocks that came together are as likely to go on together as not; a block that
      // came alone waits for more now and then.
      leg.joining = static_cast<size_t>(bytes.size()) >= 2 * kStateBlockSize ? random_() % 2 == 0
                                                                             : random_() % 3 == 0;
    }
    leg.held.insert(leg.held.end(), bytes.begin(), bytes.end());
    leg.read += static_cast<uint64_t>(bytes.size());
    leg.stream.insert(leg.stream.end(), bytes.begin(), bytes.end());
    while (leg.stream.size() >= kStateBlockSize) {
      StateBlock b;
      std::copy_n(leg.stream.begin(), kStateBlockSize, b.begin());
      leg.blocks.insert(b);
      leg.stream.erase(leg.stream.begin(), leg.stream.begin() + kStateBlockSize);
    }
  }

  void schedule(Leg& leg) {
    if (leg.held.empty()) return;
    const qint64 now = clock_.elapsed();
    auto push = [&](std::vector<uint8_t> bytes) {
      leg.lastDue = std::max(leg.lastDue + 1, now + delay());
      leg.queue.push_back({std::move(bytes), leg.lastDue});
    };
    if (leg.joining) {
      if (leg.held.size() < kJoinBlocks * kStateBlockSize && now - leg.heldSince < kJoinHoldMs)
        return;
      push(std::move(leg.held));
    } else {
      for (size_t at = 0; at < leg.held.size(); at += kSegmentBytes)
        push({leg.held.begin() + static_cast<std::ptrdiff_t>(at),
              leg.held.begin() +
                  static_cast<std::ptrdiff_t>(std::min(at + kSegmentBytes, leg.held.size()))});
    }
    leg.held.clear();
  }

  void deliver(Leg& leg, bool toTheServer) {
    const qint64 now = clock_.elapsed();
    while (!leg.queue.empty() && leg.queue.front().due <= now) {
      std::vector<uint8_t> bytes = std::move(leg.queue.front().bytes);
      leg.queue.pop_front();
      const bool drop = toTheServer && !dropped_ && leg.written + bytes.size() > dropAt_;
      if (drop) bytes.resize(dropAt_ - leg.written);
      const uint64_t end = leg.written + bytes.size();
      if (end % kStateBlockSize != 0) ++leg.cutWrites;
      if (bytes.size() >= 2 * kStateBlockSize) ++leg.joinedWrites;
      leg.to->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
      leg.to->flush();
      leg.written = end;
      if (drop) {
        dropped_ = true;
        cut();
        return;
      }
    }
  }

  void pump() {
    if (!up()) return;
    for (Leg* leg : {&toServer, &toClient}) {
      take(*leg);
      schedule(*leg);
    }
    deliver(toServer, true);
    if (up()) deliver(toClient, false);
  }

  uint16_t serverPort_;
  uint64_t dropAt_;
  bool dropped_ = false;
  std::mt19937 random_;
  QObject context_;
  QTcpServer listener_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::unique_ptr<QTcpSocket> client_, server_;
};

// The form's socket events, watched: every time a read changes the remote player's state, it
// must now hold a whole block the peer wrote, with finite numbers.
class WatchedEvents : public SocketEvents {
 public:
  WatchedEvents(TForm1& form, World& w, const std::set<StateBlock>& written)
      : form_(form), w_(w), written_(written) {}
  void ClientSocket1Read(SocketConnection& socket) override {
    watch(socket, [&] { form_.ClientSocket1Read(socket); });
  }
  void ServerSocket1ClientRead(SocketConnection& socket) override {
    watch(socket, [&] { form_.ServerSocket1ClientRead(socket); });
  }
  int taken = 0;         // reads that changed the remote state
  int notWritten = 0;    // ... to something the peer never wrote
  int notFinite = 0;     // ... to a block with a number that is not finite
  int realignments = 0;  // reads after which the framing had to be picked up again

 private:
  template <typename Read>
  void watch(SocketConnection& socket, Read read) {
    const StateBlock before = w_.remotePlayer()->remoteState;
    const uint64_t realigned = socket.framer.realignments();
    read();
    const StateBlock& now = w_.remotePlayer()->remoteState;
    if (socket.framer.realignments() != realigned) ++realignments;
    if (now == before) return;
    ++taken;
    if (!written_.count(now)) ++notWritten;
    if (!blockIsFinite(now)) ++notFinite;
  }
  TForm1& form_;
  World& w_;
  const std::set<StateBlock>& written_;
};

struct LinkedMachine {
  LinkedMachine(uint16_t port, const std::set<StateBlock>& peerWrites)
      : events(*game.form, game.world, peerWrites), net(game.world, events, nullptr, port) {}
  TestGame game;
  WatchedEvents events;
  QtNetwork net;
};

TEST(BadLink, TwoGameCoresPlayTheCourseOfAMatchThroughAPoorNetwork) {
  const uint16_t serverPort = freePort();
  const uint16_t relayPort = freePort();
  // The link goes down once, 700 bytes into the eleventh block the client sends.
  BadLink relay(relayPort, serverPort, 10 * kStateBlockSize + 700);
  LinkedMachine a(serverPort, relay.toServer.blocks);
  LinkedMachine b(relayPort, relay.toClient.blocks);

  // What each side has written and read since the current connection began.
  struct Counts {
    uint64_t aSent, aReceived, bSent, bReceived, upRead, upWritten, downRead, downWritten;
  };
  auto counts = [&] {
    return Counts{a.net.bytesSent(),     a.net.bytesReceived(), b.net.bytesSent(),
                  b.net.bytesReceived(), relay.toServer.read,   relay.toServer.written,
                  relay.toClient.read,   relay.toClient.written};
  };
  Counts base = counts();
  // Everything either game wrote went through the relay and was read on the other side.
  auto settled = [&] {
    const Counts n = counts();
    return relay.idle() && n.upRead - base.upRead == n.bSent - base.bSent &&
           n.aReceived - base.aReceived == n.upWritten - base.upWritten &&
           n.downRead - base.downRead == n.aSent - base.aSent &&
           n.bReceived - base.bReceived == n.downWritten - base.downWritten;
  };

  bool reconnected = false;
  int settles = 0;
  DuelLink link;
  link.connected = [&] {
    return b.net.clientConnected() && relay.up() && a.net.serverConnections() == 1;
  };
  link.settle = [&] {
    // In the first moves of the match the network is mostly not given a turn, so that several
    // blocks go out together.
    if (link.connected() && ++settles < 36 && settles % 6 != 0) return;
    drain();
    for (;;) {
      const bool done = waitFor([&] { return settled() || (relay.dropped() && !reconnected); });
      if (relay.dropped() && !reconnected) {
        // Both sides notice that the connection is gone; the player presses "коннект" again.
        EXPECT_TRUE(waitFor([&] {
          return !b.game.world.clientSocket->active() && a.net.serverConnections() == 0;
        }));
        base = counts();
        b.game.form->Button8Click();
        EXPECT_TRUE(waitFor(link.connected));
        reconnected = true;
        continue;
      }
      EXPECT_TRUE(done) << "the link did not settle";
      return;
    }
  };
  playDuelCourse(a.game, b.game, "127.0.0.1", link);

  EXPECT_TRUE(relay.dropped());
  EXPECT_TRUE(reconnected);
  EXPECT_GT(relay.toServer.cutWrites, 0);
  EXPECT_GT(relay.toClient.cutWrites, 0);
  EXPECT_GT(relay.toServer.joinedWrites + relay.toClient.joinedWrites, 0);
  for (LinkedMachine* m : {&a, &b}) {
    EXPECT_GT(m->events.taken, 0);
    EXPECT_EQ(m->events.notWritten, 0);
    EXPECT_EQ(m->events.notFinite, 0);
    EXPECT_EQ(m->events.realignments, 0);  // our blocks stay whole, however they travel
  }
  // Nothing lost since the reconnect: one answer for every block, and each side holds the
  // other's latest block.
  const Counts n = counts();
  EXPECT_EQ(n.aSent - base.aSent, n.bSent - base.bSent);
  EXPECT_EQ(a.game.world.remotePlayer()->remoteState, encodeState(b.game.world.statePacket));
  EXPECT_EQ(b.game.world.remotePlayer()->remoteState, encodeState(a.game.world.statePacket));
}

}  // namespace
}  // namespace kestrane
