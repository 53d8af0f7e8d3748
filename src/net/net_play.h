// Network play: the sending and receiving of state blocks, and what the network panel's buttons
// do to the sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/socket.h"
#include "net/state_packet.h"

namespace kestrane {

struct World;

// The game's TCP port, for the server and the client alike.
inline constexpr uint16_t kNetPort = 13666;
// What the ping button writes: the four bytes of the text, no terminator.
inline constexpr char kPingText[] = "ping";
inline constexpr size_t kPingSize = 4;

// Fills the pose and health of the outgoing block and writes all of its bytes to `socket`.
void sendState(World& w, SocketConnection& socket);
// The client's send after every frame: sendState on ClientSocket1.
void sendClientState(World& w);

// "коннект": points ClientSocket1 at the address typed in and makes it active. A different
// address while the client is connected (or connecting) means a new connection to that address;
// the same address leaves the connection as it is.
void connectClient(World& w, const std::string& address);
// "создать": closes the client and starts the server listening.
void listenServer(World& w);
// "пингануть": connects as "коннект" does and writes the four ping bytes at once.
void sendPing(World& w, const std::string& address);
// Everything that has arrived on a connection, cut into whole pieces. A block replaces the remote
// player's state; a ping is written over the start of it. The server answers every piece with
// its own block.
void receiveClientPieces(World& w, SocketConnection& socket);
void receiveServerPieces(World& w, SocketConnection& socket);

// The duel's outcome as the peer reports it. A match starts with nothing reported; a block that
// arrives during the match reporting the peer alive, and then one reporting a health of 0 or
// less, beat it. The peer's own health, as its latest block (or the end of a match) left it.
void startPeerWatch(World& w);
int32_t peerReportedHealth(const World& w);
// In a network match, whether the peer has been beaten since the match started.
bool peerBeaten(const World& w);
bool isNetworkMode(int32_t mode);

// Whether a correct sender could have written the block: both segment counts within 0..30 and
// every reserved byte of the segment entries zero. A piece that fails was framed wrong.
bool blockCouldBeSent(const StateBlock& block);
// Whether every float field of a block is a finite number. A block that fails is not taken.
bool blockIsFinite(const StateBlock& block);

}  // namespace kestrane
