// The network panel's buttons, the socket read events and the blocks on the wire, between whole
// game cores on the in-memory network.
#include "net/net_play.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "game/unit.h"
#include "net/duel_course.h"
#include "support/game_fixture.h"
#include "support/memory_sockets.h"

namespace kestrane {
namespace {

// The four letters as a little-endian integer, 0x676e6970. A ping lands where a block holds its
// left segment count, so this value there shows that the ping arrived.
constexpr int32_t kPingCount = 1735289200;  // "ping" read as the left segment count

// One machine: a started game with its two sockets on the network, its server under `address`.
struct Machine {
  // The sockets are tied to this game's form, so what they read reaches this machine's world and
  // no other.
  Machine(MemoryNetwork& net, const std::string& address) : sockets(net, *game.form, address) {}
  World& w() { return game.world; }
  // A reference to the live block, not a snapshot. A test that compares before and after must copy
  // it first.
  StateBlock& remoteState() { return game.world.remotePlayer()->remoteState; }
  // Calls the button's handler directly, so its effects are there when this returns, apart from
  // what waits for the network to be pumped.
  void click(void (TForm1::*button)()) { (game.form.get()->*button)(); }
  // Only starts the connection. Whether it is accepted or refused shows after the next net.pump().
  void connectTo(const std::string& address) {
    game.host.setCaption(Component::Edit3, address);
    click(&TForm1::Button8Click);
  }
  // Must stay declared before the sockets: members are built in this order, and the sockets'
  // constructor is given the form that the game owns.
  TestGame game;
  MemorySockets sockets;
};

// A peer that is not a game: writes what the test gives it, keeps what it is sent.
struct RawPeer {
  // The network is pumped here, so the peer is already connected or refused when the constructor
  // returns. `from` is the address the server sees, and two peers with the same one count as the
  // same opponent.
  RawPeer(MemoryNetwork& net, const std::string& address, const std::string& from = "client")
      : socket(net) {
    socket.from = from;
    socket.setHost(address);
    socket.setActive(true);
    net.pump();
  }
  // The bytes reach the other side when the network is next pumped, not here.
  void write(const std::vector<uint8_t>& bytes) { socket.sendBuf(bytes.data(), bytes.size()); }
  void write(const StateBlock& b) { socket.sendBuf(b.data(), b.size()); }
  MemoryClientSocket socket;
};

// A block told apart by its x, with health 77 so that it is not mistaken for a fresh game's 100.
// Segments are filled from index 1, so a count of 2 means slots 1 and 2.
StateBlock peerBlock(float x, int32_t health = 77) {
  StatePacket p;
  p.senderHealth = health;
  p.pose = {x, 0, 3, 0, 0.5f, 0};
  p.leftSegmentCount = 2;
  p.leftSegments[1] = {x, 1, 3};
  p.leftSegments[2] = {x, 1.2f, 3.2f};
  return encodeState(p);
}

// Takes the bytes from `from` up to but not including `to`, so slices that share a boundary join
// without overlap.
std::vector<uint8_t> slice(const StateBlock& b, size_t from, size_t to) {
  return {b.begin() + static_cast<std::ptrdiff_t>(from),
          b.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A tail shorter than a block is left out: 3000 bytes give two blocks and 16 bytes unreported.
// Where a partial answer would matter, the tests compare the byte count instead.
std::vector<StateBlock> blocksIn(const std::vector<uint8_t>& bytes) {
  std::vector<StateBlock> blocks;
  for (size_t at = 0; at + kStateBlockSize <= bytes.size(); at += kStateBlockSize) {
    StateBlock b;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kStateBlockSize, b.begin());
    blocks.push_back(b);
  }
  return blocks;
}

// NaN and infinity tend to spread through arithmetic, so looking at these results after some
// frames also catches a bad number that was taken in earlier.
bool finiteState(World& w) {
  const tnetplayer& r = *w.remotePlayer();
  for (float v : {w.player.x, w.player.y, w.player.z, w.playerHealth, r.knockDir, r.x, r.z})
    if (!std::isfinite(v)) return false;
  return std::isfinite(w.leftVectorLength) && std::isfinite(w.rightVectorLength) &&
         std::isfinite(r.knockBack);
}

TEST(NetworkPanel, ConnectAndCreatePrepareANetworkMatch) {
  MemoryNetwork net;
  Machine m(net, "A");
  m.click(&TForm1::Button1Click);  // a mode with Timer2 on and another caption first
  m.connectTo("B");
  EXPECT_EQ(m.w().gameMode, kModeClient);
  EXPECT_EQ(m.w().extraUnitCount, 0);
  EXPECT_FALSE(m.game.host.timerEnabled(TimerId::Timer2));
  EXPECT_FALSE(m.game.host.visible(Component::Panel3));
  EXPECT_EQ(m.game.host.caption(Component::label2), "Player");
  EXPECT_TRUE(m.sockets.client.active());
  EXPECT_EQ(m.sockets.client.host(), "B");

  // The connect above has hidden the panel, so it is shown again to prove that "создать" hides it
  // by itself.
  m.game.host.setVisible(Component::Panel3, true);
  m.click(&TForm1::Button9Click);
  EXPECT_EQ(m.w().gameMode, kModeServer);
  EXPECT_FALSE(m.game.host.visible(Component::Panel3));
  EXPECT_EQ(m.game.host.caption(Component::label2), "Player");
  EXPECT_FALSE(m.sockets.client.active());  // "создать" closes the client
  EXPECT_TRUE(m.sockets.server.active());

  m.connectTo("B");  // "коннект" after "создать" leaves the server open
  EXPECT_TRUE(m.sockets.server.active());
  EXPECT_TRUE(m.sockets.client.active());
  EXPECT_EQ(m.w().gameMode, kModeClient);
}

// The refusal has to leave the client inactive, or the second press would find a connection to the
// same address and keep it instead of trying anew.
TEST(NetworkPanel, ARefusedConnectionLeavesTheClientInactiveAndPressingAgainRetries) {
  MemoryNetwork net;
  Machine b(net, "B");
  b.connectTo("A");
  net.pump();
  EXPECT_FALSE(b.sockets.client.active());
  EXPECT_EQ(b.sockets.client.refusals, 1);
  Machine a(net, "A");
  a.click(&TForm1::Button9Click);
  b.connectTo("A");
  net.pump();
  EXPECT_TRUE(b.sockets.client.connected());
  EXPECT_EQ(a.sockets.server.connections.size(), 1u);
}

TEST(NetworkPanel, ConnectingAgainKeepsTheConnectionUnlessTheAddressChanged) {
  MemoryNetwork net;
  Machine a(net, "A"), c(net, "C"), b(net, "B");
  a.click(&TForm1::Button9Click);
  c.click(&TForm1::Button9Click);
  b.connectTo("A");
  net.pump();
  // Shown by hand so that the second press has something visible to undo. The connection is kept,
  // with connects still 1, yet the mode and panel work must run again.
  b.game.host.setVisible(Component::Panel3, true);
  b.connectTo("A");
  net.pump();
  EXPECT_EQ(b.sockets.client.connects, 1);
  EXPECT_EQ(a.sockets.server.connections.size(), 1u);
  EXPECT_FALSE(b.game.host.visible(Component::Panel3));  // mode and panels set again
  // Another address replaces the connection: the old server loses its peer in the same pump in
  // which the new one gains it.
  b.connectTo("C");
  net.pump();
  EXPECT_EQ(b.sockets.client.connects, 2);
  EXPECT_EQ(a.sockets.server.connections.size(), 0u);
  EXPECT_EQ(c.sockets.server.connections.size(), 1u);
}

TEST(NetworkPanel, APortInUseLeavesTheServerInactiveUntilItIsFree) {
  MemoryNetwork net;
  // Two machines under one address stand for two servers wanting the same port.
  Machine first(net, "A"), second(net, "A");
  first.click(&TForm1::Button9Click);
  second.click(&TForm1::Button9Click);
  EXPECT_FALSE(second.sockets.server.active());
  // The mode is set even though listening failed, and a later press tries to listen again.
  EXPECT_EQ(second.w().gameMode, kModeServer);
  first.sockets.server.setActive(false);
  second.click(&TForm1::Button9Click);
  EXPECT_TRUE(second.sockets.server.active());
}

TEST(SocketEvents, APingBeforeTheConnectionIsDroppedLaterOnesAreAnsweredInStep) {
  MemoryNetwork net;
  Machine a(net, "A"), b(net, "B");
  a.click(&TForm1::Button9Click);
  b.game.host.setCaption(Component::Edit3, "A");
  b.click(&TForm1::Button7Click);  // starts the connection; the ping goes nowhere
  EXPECT_TRUE(b.sockets.client.end.sent.empty());
  EXPECT_EQ(b.w().gameMode, kModeGunman);  // the ping touches no mode or panel
  net.pump();
  ASSERT_TRUE(b.sockets.client.connected());
  EXPECT_EQ(decodeState(a.remoteState()).leftSegmentCount, 0);

  b.click(&TForm1::Button7Click);
  EXPECT_EQ(std::string(b.sockets.client.end.sent.begin(), b.sockets.client.end.sent.end()),
            "ping");
  net.pump();
  // The four bytes are used at once and not held as the start of a block. If they were held, the
  // block sent further down would be read four bytes out of step.
  EXPECT_EQ(decodeState(a.remoteState()).leftSegmentCount, kPingCount);
  // Answered with the server's whole block, which the client keeps.
  const auto& answers = a.sockets.server.connections[0]->end.sent;
  ASSERT_EQ(answers.size(), kStateBlockSize);
  EXPECT_EQ(blocksIn(answers)[0], b.remoteState());
  EXPECT_EQ(decodeState(b.remoteState()).senderHealth, 100);
  // The stream is still aligned: the client's next block arrives whole.
  b.click(&TForm1::Button8Click);
  b.game.form->Panel1Click();
  b.game.tick(30);
  net.pump();
  EXPECT_EQ(a.remoteState(), encodeState(b.w().statePacket));
  EXPECT_EQ(decodeState(a.remoteState()).senderHealth, 100);
}

TEST(SocketEvents, WhileTheBoxThatEndsItsMatchIsOpenTheServerStillAnswersBlocks) {
  MemoryNetwork net;
  Machine a(net, "A");
  a.click(&TForm1::Button9Click);
  RawPeer peer(net, "A");
  a.game.form->Panel1Click();
  // With no health left, the next frame ends the match and opens the box.
  a.w().playerHealth = 0;
  size_t answered = 0;
  bool taken = false;
  // Runs inside the frame, while the box is open. The results are kept in locals and checked after
  // the frame returns, and both would be unset if the server waited for the box to close.
  a.game.host.onMessageBox = [&] {
    peer.write(peerBlock(2));
    net.pump();
    answered = peer.socket.end.take().size();
    taken = a.remoteState() == peerBlock(2);
  };
  a.game.tick(30);
  ASSERT_EQ(a.game.host.boxes.size(), 1u);
  EXPECT_EQ(answered, kStateBlockSize);
  EXPECT_TRUE(taken);
}

TEST(SocketEvents, TheClientSendsOneWholeBlockAfterEveryFrameAndTheServerNone) {
  MemoryNetwork net;
  // A bare listener with no game behind it, so the client gets no answers and must send its blocks
  // without waiting for them.
  MemoryServerSocket listener(net, "A");  // a server that takes but never answers
  listener.setActive(true);
  Machine b(net, "B");
  b.connectTo("A");
  b.game.form->Panel1Click();
  // This frame's block is lost, not queued for later. The count of two below, for the frames at 60
  // and 90, would otherwise be three.
  b.game.tick(30);  // not connected yet: dropped
  EXPECT_TRUE(b.sockets.client.end.sent.empty());
  net.pump();
  ASSERT_EQ(listener.connections.size(), 1u);
  // The yaw is sent divided by 57, roughly the degrees in a radian, so 114 would go out as 2. The
  // health is sent as a whole number with its fraction dropped, 98.5 as 98.
  b.w().cameraYaw = 114;
  b.w().playerHealth = 98.5f;
  b.game.tick(60);
  b.game.tick(90);
  const std::vector<StateBlock> blocks = blocksIn(listener.connections[0]->end.take());
  ASSERT_EQ(blocks.size(), 2u);
  const StatePacket sent = decodeState(blocks[1]);
  EXPECT_FLOAT_EQ(sent.pose.worldX, 7);  // a client starts at world (7, 0, 7)
  EXPECT_FLOAT_EQ(sent.pose.worldZ, 7);
  EXPECT_FLOAT_EQ(sent.pose.yaw, b.w().cameraYaw / 57.0f);
  EXPECT_EQ(sent.senderHealth, 98);
  EXPECT_EQ(blocks[1], encodeState(b.w().statePacket));
  // Its server never answered: the remote fighter was never seen.
  EXPECT_EQ(decodeState(b.remoteState()).senderHealth, 0);

  // A server's frames send nothing.
  Machine a(net, "C");
  a.click(&TForm1::Button9Click);
  // A connected peer is needed here, or an empty inbox would prove nothing about the server's
  // frames.
  RawPeer peer(net, "C");
  a.game.form->Panel1Click();
  for (uint32_t t = 30; t <= 150; t += 30) a.game.tick(t);
  net.pump();
  EXPECT_TRUE(peer.socket.end.inbox.empty());
}

TEST(SocketEvents, ABlockIsTakenAndAnsweredOnceWhenWholeHoweverTheStreamIsCut) {
  // The cuts are end offsets in the block, not lengths: {500, 1000, 1492} writes 500, 500 and 492
  // bytes. A read limit of 100 needs at least fifteen reads for the 1492 bytes, so the receiver
  // has to gather pieces even when the sender wrote the block in one.
  struct Case {
    std::vector<size_t> writes;  // where the sender cuts the block
    size_t maxRead;              // and how much the receiver gets per read
  } cases[] = {{{1492}, SIZE_MAX},    {{500, 1000, 1492}, SIZE_MAX},
               {{1, 1492}, SIZE_MAX}, {{1491, 1492}, SIZE_MAX},
               {{1492}, 100},         {{700, 1100, 1492}, 333}};
  for (const Case& c : cases) {
    MemoryNetwork net;
    Machine a(net, "A");
    a.click(&TForm1::Button9Click);
    RawPeer peer(net, "A");
    // Set after the peer has connected, because the server's end of the connection does not exist
    // before that.
    a.sockets.server.connections[0]->end.maxRead = c.maxRead;
    const StateBlock before = a.remoteState();
    const StateBlock block = peerBlock(4);
    size_t from = 0;
    for (size_t to : c.writes) {
      if (from > 0) {  // not whole yet: nothing taken, nothing answered
        EXPECT_EQ(a.remoteState(), before);
        EXPECT_TRUE(peer.socket.end.inbox.empty());
      }
      peer.write(slice(block, from, to));
      net.pump();
      from = to;
    }
    EXPECT_EQ(a.remoteState(), block) << c.writes.size() << " pieces, reads of " << c.maxRead;
    // Compared in bytes, so a second answer or a partial one would both show.
    EXPECT_EQ(peer.socket.end.take().size(), kStateBlockSize);
  }
}

TEST(SocketEvents, SeveralBlocksInOneReadAreEachTakenAndAnswered) {
  MemoryNetwork net;
  Machine a(net, "A");
  a.click(&TForm1::Button9Click);
  RawPeer peer(net, "A");
  std::vector<uint8_t> three;
  for (float x : {1.f, 2.f, 3.f}) {
    const StateBlock b = peerBlock(x);
    three.insert(three.end(), b.begin(), b.end());
  }
  peer.write(three);
  net.pump();
  // One read carried all three blocks, so the handler must go on through what it has read and not
  // stop after the first block. The last one stays as the remote state, and each gets its own
  // answer.
  EXPECT_EQ(a.sockets.server.connections[0]->end.reads, 1u);
  EXPECT_EQ(a.remoteState(), peerBlock(3));
  EXPECT_EQ(blocksIn(peer.socket.end.take()).size(), 3u);
}

// One opponent per match: while a peer is connected, another address is turned away and cannot
// touch the remote fighter; the same address connecting again takes over.
TEST(SocketEvents, TheServerHoldsOneOpponentAnotherIsTurnedAwayTheSameOneComesBack) {
  MemoryNetwork net;
  Machine a(net, "A");
  a.click(&TForm1::Button9Click);
  RawPeer one(net, "A", "one");
  one.write(peerBlock(1));
  net.pump();
  EXPECT_EQ(a.remoteState(), peerBlock(1));
  EXPECT_EQ(blocksIn(one.socket.end.take()).size(), 1u);

  RawPeer other(net, "A", "other");
  EXPECT_FALSE(other.socket.connected());
  EXPECT_EQ(other.socket.refusals, 1);
  // The refused peer still tries to write, and neither the stored block nor the first peer's
  // exchange may change because of it.
  other.write(peerBlock(2));
  net.pump();
  EXPECT_EQ(a.remoteState(), peerBlock(1));
  one.write(peerBlock(3));
  net.pump();
  EXPECT_EQ(a.remoteState(), peerBlock(3));
  EXPECT_EQ(blocksIn(one.socket.end.take()).size(), 1u);

  // The old connection is still open at this point. The server drops it in favour of the new one
  // from the same address, so a player can come back before the loss of the old link is noticed.
  RawPeer again(net, "A", "one");
  EXPECT_FALSE(one.socket.connected());
  EXPECT_TRUE(again.socket.connected());
  EXPECT_EQ(a.sockets.server.connections.size(), 1u);
  again.write(peerBlock(4));
  net.pump();
  EXPECT_EQ(a.remoteState(), peerBlock(4));
  EXPECT_EQ(blocksIn(again.socket.end.take()).size(), 1u);
}

TEST(SocketEvents, ABlockWithANumberThatIsNotFiniteIsNotTakenButAnswered) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each row spoils one number of a block that is otherwise good. The far segment is slot 30 on
  // the right side, which peerBlock does not fill: the numbers are checked there too, not just in
  // the segments in use.
  struct Case {
    const char* field;
    void (*spoil)(StatePacket&, float);
    float value;
  } cases[] = {
      {"worldX", [](StatePacket& p, float v) { p.pose.worldX = v; }, nan},
      {"worldZ", [](StatePacket& p, float v) { p.pose.worldZ = v; }, -inf},
      {"yaw", [](StatePacket& p, float v) { p.pose.yaw = v; }, inf},
      {"segment", [](StatePacket& p, float v) { p.leftSegments[1].y = v; }, nan},
      {"far segment", [](StatePacket& p, float v) { p.rightSegments[30].z = v; }, inf},
      {"mouseDx", [](StatePacket& p, float v) { p.mouseDx = v; }, -inf},
      {"rightBoost", [](StatePacket& p, float v) { p.rightBoost = v; }, nan},
  };
  for (const Case& c : cases) {
    MemoryNetwork net;
    Machine a(net, "A");
    a.click(&TForm1::Button9Click);
    a.game.form->Panel1Click();
    RawPeer peer(net, "A");
    // The peer's left vector on the local player, swiping hard.
    StatePacket good = decodeState(peerBlock(-7));
    good.pose = {-7, 0, -5, 0, 0, 0};
    good.leftSegments[1] = {-7, 0.3f, -7};
    good.mouseDx = 30;
    // The good block goes first, so there is a known state to fall back on and a hit in progress
    // that a bad number could spread through.
    peer.write(encodeState(good));
    net.pump();
    StatePacket bad = good;
    c.spoil(bad, c.value);
    peer.write(encodeState(bad));
    net.pump();
    // The spoiled block is refused whole, with none of its other fields taken over. It is still
    // answered, so the peer gets one answer for each block it sends.
    EXPECT_EQ(a.remoteState(), encodeState(good)) << c.field;
    EXPECT_EQ(blocksIn(peer.socket.end.take()).size(), 2u) << c.field;
    // Ten frames, enough for a bad number that had slipped in to show in the player's or the
    // remote fighter's values.
    for (uint32_t t = 30; t <= 300; t += 30) a.game.tick(t);
    EXPECT_TRUE(finiteState(a.w())) << c.field;
  }
}

TEST(SocketEvents, GarbageAndAPeerThatLeavesMidBlockLeaveTheGameRunningAndFinite) {
  MemoryNetwork net;
  Machine a(net, "A");
  a.click(&TForm1::Button9Click);
  a.game.form->Panel1Click();
  {
    // Lives in its own scope, so the peer closes its connection at the closing brace. The server
    // learns of it at the pump that follows.
    RawPeer noisy(net, "A");
    Random bytes;
    // 20000 bytes are 13 blocks of 1492 and 604 bytes over, so the garbage itself ends in the
    // middle of a block.
    std::vector<uint8_t> garbage(20000);
    for (auto& b : garbage) b = static_cast<uint8_t>(bytes.randomInt(256));
    // Makes about one group of four in eight a little-endian float that begins 0x7fc0, a quiet
    // NaN. 1492 divides by 4, so the groups keep their places from one block to the next.
    for (size_t k = 0; k < garbage.size(); k += 4)  // plenty of NaN patterns among them
      if (bytes.randomInt(8) == 0) garbage[k + 3] = 0x7f, garbage[k + 2] = 0xc0;
    // Pieces of 997 bytes do not line up with the blocks, so block ends fall inside pieces. There
    // are 21 of them, the last with 60 bytes, and a frame runs after each.
    for (size_t at = 0; at < garbage.size(); at += 997) {
      noisy.write(std::vector<uint8_t>(
          garbage.begin() + static_cast<std::ptrdiff_t>(at),
          garbage.begin() + static_cast<std::ptrdiff_t>(std::min(at + 997, garbage.size()))));
      net.pump();
      a.game.tick(static_cast<uint32_t>(at + 30));
      ASSERT_TRUE(finiteState(a.w()));
    }
    // Half a block, then the peer is gone.
    noisy.write(slice(peerBlock(5), 0, 700));
    net.pump();
  }
  // A copy, made before the pump that shows the server the closed connection. Losing the peer must
  // not alter the remote fighter's last block.
  const StateBlock kept = a.remoteState();
  net.pump();
  EXPECT_EQ(a.sockets.server.connections.size(), 0u);
  EXPECT_EQ(a.remoteState(), kept);
  // Starts past 19970, the time of the last frame above, so the game's clock does not run
  // backwards.
  for (uint32_t t = 30000; t <= 30600; t += 30) a.game.tick(t);
  EXPECT_TRUE(finiteState(a.w()));
  // A new connection starts at a block boundary.
  RawPeer next(net, "A");
  // Arrives whole only if the leftover bytes went with the old connection. Kept, those 1304 bytes
  // would be completed by this block's first 188.
  next.write(peerBlock(6));
  net.pump();
  EXPECT_EQ(a.remoteState(), peerBlock(6));
}

TEST(DuelOverMemory, TwoGamesPlayTheCourseOfAMatch) {
  // Declared before the machines, which take it by reference, so that it is destroyed after them.
  MemoryNetwork net;
  Machine a(net, "A"), b(net, "B");
  // The course is given two functions, one that moves the network on and one that tells whether
  // the client is connected, so it needs to know nothing of the sockets beneath.
  playDuelCourse(a.game, b.game, "A",
                 {[&] { net.pump(); }, [&] { return b.sockets.client.connected(); }});
}

}  // namespace
}  // namespace kestrane
