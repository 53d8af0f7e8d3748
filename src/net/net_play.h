// Network play: the sending and receiving of state blocks, and what the network panel's buttons
// do to the sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/socket.h"
#include "net/state_packet.h"

namespace kestrane {

struct World;

// The game's TCP port, for the server and the client alike.
inline constexpr uint16_t kNetPort = 13666;
// What the ping button writes: the four bytes of the text, no terminator.
inline constexpr char kPingText[] = "ping";
inline constexpr size_t kPingSize = 4;

// What "адрес сервера" names: a host name or address, and a port. "host:port" and
// "[IPv6]:port" give a port; a bare host (an IPv6 address too) takes `defaultPort`. Nothing for a
// text with no host, or a port that is not a whole number from 1 to 65535. Spaces around are
// ignored.
struct ServerAddress {
  std::string host;
  uint16_t port = kNetPort;
  bool operator==(const ServerAddress&) const = default;
};
std::optional<ServerAddress> parseServerAddress(std::string_view text,
                                                uint16_t defaultPort = kNetPort);
// A port from 1 to 65535 written in decimal digits alone.
std::optional<uint16_t> parsePort(std::string_view text);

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
// less, beat it.
void startPeerWatch(World& w);
// In a network match, whether the peer has been beaten since the match started.
bool peerBeaten(const World& w);
// Whether a block of the peer's own has come in this match.
bool peerHeard(const World& w);

// A peer that has sent blocks in this match and then none for this long has left it (its link
// died, its game quit, or it left the match with Esc).
inline constexpr uint32_t kPeerSilenceMs = 3000;
// What the right counter shows in a duel: the peer's own report, or a dash until its first block
// of this match.
inline constexpr const char* kNoReport = "\u2014";
std::string peerCounterText(const World& w);
// The duel connection closed under the game. Noted only during a match: that match is then over.
void notePeerConnectionClosed(World& w);
enum class PeerPresence { Present, Closed, Silent };
// Once per tick of a network match: whether the peer is still there, by the game's clock.
PeerPresence watchPeer(World& w);
// Esc on a server: no answers until its next match starts.
void holdAnswers(World& w);

// Whether this game, hosting, is in a duel now: its match runs against a connected peer. What
// it announces on the LAN; a peer merely connected, between matches, is not a duel yet.
bool hostingInDuel(const World& w);

// "отмена": stops hosting, abandons a connection attempt or closes the client's connection,
// whichever is under way. Returns the status line that says which (empty when nothing was).
std::string cancelNetwork(World& w);

// Whether a correct sender could have written the block: both segment counts within 0..30 and
// every reserved byte of the segment entries zero. A piece that fails was framed wrong.
bool blockCouldBeSent(const StateBlock& block);
// Whether every float field of a block is a finite number. A block that fails is not taken.
bool blockIsFinite(const StateBlock& block);

}  // namespace kestrane
