// The socket ports: one end of a TCP connection, the client and the server, and the re-framing of
// a connection's byte stream into the pieces the peer wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/state_block.h"

namespace kestrane {

// Cuts one connection's byte stream back into the pieces the peer wrote. The peer writes whole
// state blocks, and the ping button four bytes; TCP may deliver either split across reads or
// several in one. A ping is recognised where a block would begin (no block can start with those
// bytes: they read as a segment count of 1735289200), so the stream stays aligned after it.
//
// A peer whose socket layer drops what a send cannot take at once may put part of a block on the
// wire; counted from the start of the connection, every later block would then be read shifted.
// Such a peer's own reads start at its writes, so a read is where the framing is picked up again:
// a piece that no correct sender writes (a reserved byte of a segment entry that is not zero, a
// segment count outside 0..30) is dropped with what is left of the read it ends in. When that
// piece began in bytes of an earlier read, the current read is tried as the start of a block
// first, so a block written whole after a torn one is still taken.
class BlockFramer {
 public:
  enum class Piece { None, Block, Ping };

  // Adds the bytes of one read: one receiveBuf of at most a block, as the peer's own reads are.
  void append(const uint8_t* data, size_t size);
  // Takes the next complete piece off the stream. A block is copied whole into `out`; a ping
  // fills out's first four bytes. None when what is left is not yet a whole piece (or was
  // dropped).
  Piece next(StateBlock& out);
  // Bytes received that do not make a whole piece yet.
  size_t pending() const { return buffer_.size(); }
  // The bytes not yet taken, and where the latest read begins in them: what a demo keeps so
  // that a replay frames the same stream the same way.
  const std::vector<uint8_t>& unread() const { return buffer_; }
  size_t latestReadStart() const { return readStart_; }
  // Times the framing was picked up again after a piece no correct sender writes, and the bytes
  // dropped on the way.
  uint64_t realignments() const { return realignments_; }
  uint64_t droppedBytes() const { return droppedBytes_; }
  // A new connection starts at a piece boundary.
  void reset() {
    buffer_.clear();
    readStart_ = 0;
  }

 private:
  void consume(size_t count);

  std::vector<uint8_t> buffer_;
  size_t readStart_ = 0;  // where the bytes of the latest read begin in buffer_
  uint64_t realignments_ = 0;
  uint64_t droppedBytes_ = 0;
};

// One end of a TCP connection: the client's, or one that the server accepted.
class SocketConnection {
 public:
  virtual ~SocketConnection() = default;
  // Writes the bytes at once, as one piece, when connected; drops them, without any error,
  // while the connection is not (yet) up.
  virtual void sendBuf(const uint8_t* data, size_t size) = 0;
  // Moves up to `size` of the bytes that have arrived into `data` and returns how many.
  virtual size_t receiveBuf(uint8_t* data, size_t size) = 0;

  // What has arrived on this connection and does not yet make a whole piece. The port resets it
  // whenever a new connection begins.
  BlockFramer framer;
};

// ClientSocket1: connects to a server by name or address.
class ClientSocketPort : public SocketConnection {
 public:
  virtual void setHost(const std::string& host) = 0;
  virtual std::string host() const = 0;
  // True starts connecting to the host and returns at once; false closes. Setting the value it
  // already has does nothing. A connection that is refused, fails or is lost makes the socket
  // inactive again, so that the next true tries anew.
  virtual void setActive(bool active) = 0;
  virtual bool active() const = 0;
  // Whether the connection is up (not merely being made).
  virtual bool connected() const = 0;

  void sendText(const std::string& text) {
    sendBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
};

// Where the sockets hand what arrives: the form's read events.
class SocketEvents {
 public:
  virtual ~SocketEvents() = default;
  virtual void ClientSocket1Read(SocketConnection& socket) = 0;
  virtual void ServerSocket1ClientRead(SocketConnection& socket) = 0;
  // What the connection is doing, in a line for the player (connecting, connected, refused,
  // lost, listening, port taken). A listener may ignore it.
  virtual void showNetworkStatus(const std::string& /*text*/) {}
  // A connection that was up has closed under the game: the client's, or the one the server
  // held (not one the server replaced or closed itself, nor one the player closed).
  virtual void peerConnectionClosed() {}
};

// ServerSocket1: listens on every interface and holds the connection of one opponent. While a
// peer is connected, a new connection is closed at once, whatever its address: nobody else can
// move the opponent's fighter, not even a second game on the opponent's machine. Only when the
// held connection has sent nothing for a while (its link is gone) may a connection from the same
// address take its place: the player whose link dropped comes back. Data on the held connection
// is handed to the form's ServerSocket1ClientRead.
class ServerSocketPort {
 public:
  virtual ~ServerSocketPort() = default;
  // True starts listening; false closes the listener and every accepted connection. Setting the
  // value it already has does nothing. A listener that cannot be had (the port is taken) leaves
  // the socket inactive, so that the next true tries anew.
  virtual void setActive(bool active) = 0;
  virtual bool active() const = 0;
  // Whether an opponent's connection is held.
  virtual bool hasPeer() const = 0;
};

}  // namespace kestrane
