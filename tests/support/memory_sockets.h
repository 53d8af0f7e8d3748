// An in-memory network for the socket ports: servers listen under an address, clients connect
// to an address (from an address of their own), and bytes travel only when the test calls
// MemoryNetwork::pump(), which also raises the read events. Every byte written is kept, so a test
// can read what went on the wire, and a connection can be made to hand over its bytes in small
// reads, as TCP may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "net/net_play.h"

namespace kestrane {

class MemoryNetwork;
class MemoryServerSocket;

// What both kinds of connection end share: the bytes that arrived, the peer, the read event.
struct MemoryEnd {
  std::deque<uint8_t> inbox;
  std::vector<uint8_t> sent;  // every byte this end wrote while connected
  MemoryEnd* peer = nullptr;
  size_t maxRead = SIZE_MAX;  // at most this many bytes per receiveBuf
  size_t reads = 0;           // read events raised on this end
  std::function<void()> onRead;

  void send(const uint8_t* data, size_t size);
  size_t receive(uint8_t* data, size_t size);
  // The bytes that arrived and were not read, taken off the inbox.
  std::vector<uint8_t> take();
};

// A connection the server accepted.
class MemoryConnection : public SocketConnection {
 public:
  MemoryEnd end;
  std::string peer;  // the address of the client at the other end
  void sendBuf(const uint8_t* data, size_t size) override { end.send(data, size); }
  size_t receiveBuf(uint8_t* data, size_t size) override { return end.receive(data, size); }
};

class MemoryClientSocket : public ClientSocketPort {
 public:
  explicit MemoryClientSocket(MemoryNetwork& net) : net_(net) {}
  ~MemoryClientSocket() override;

  void setHost(const std::string& host) override { host_ = host; }
  std::string host() const override { return host_; }
  void setActive(bool active) override;
  bool active() const override { return active_; }
  void sendBuf(const uint8_t* data, size_t size) override;
  size_t receiveBuf(uint8_t* data, size_t size) override { return end.receive(data, size); }

  bool connected() const override { return end.peer != nullptr; }
  MemoryEnd end;
  // Raised when a connection that was up goes away under the socket.
  std::function<void()> onPeerClosed;
  std::string from = "client";  // the address this end connects from
  int connects = 0;             // connections made
  int refusals = 0;             // connects that found no server, or a server busy with someone else

 private:
  friend class MemoryNetwork;
  friend class MemoryServerSocket;
  void lose();  // the connection went away under the socket
  MemoryNetwork& net_;
  std::string host_;
  bool active_ = false;
};

// Like the real server, it holds one opponent: while a client is connected, a connection from
// another address is closed at once. This network has no clock, so one from the same address
// replaces the old one at once, as the real server does once the old one has gone silent.
class MemoryServerSocket : public ServerSocketPort {
 public:
  MemoryServerSocket(MemoryNetwork& net, std::string address)
      : net_(net), address_(std::move(address)) {}
  ~MemoryServerSocket() override;

  void setActive(bool active) override;
  bool active() const override { return active_; }
  bool hasPeer() const override { return !connections.empty(); }

  // Raised with the accepted connection that has data.
  std::function<void(SocketConnection&)> onClientRead;
  // Raised when the client closes the connection the server holds.
  std::function<void()> onPeerClosed;
  std::vector<std::unique_ptr<MemoryConnection>> connections;
  int listenFailures = 0;  // activations refused because the address was taken

 private:
  friend class MemoryNetwork;
  friend class MemoryClientSocket;
  void drop(MemoryConnection* connection);
  MemoryNetwork& net_;
  std::string address_;
  bool active_ = false;
};

class MemoryNetwork {
 public:
  // Completes the connects asked for, then raises read events wherever bytes wait, until nothing
  // more moves.
  void pump();

 private:
  friend class MemoryClientSocket;
  friend class MemoryServerSocket;
  std::map<std::string, MemoryServerSocket*> listening_;
  std::vector<MemoryClientSocket*> clients_;  // every client socket alive
  std::vector<MemoryClientSocket*> connecting_;
};

// The two sockets of one game on the in-memory network, wired to its form's events as the Qt
// network layer wires the real ones. The server listens under `address`.
class MemorySockets {
 public:
  MemorySockets(MemoryNetwork& net, TForm1& form, const std::string& address);
  ~MemorySockets();
  MemoryClientSocket client;
  MemoryServerSocket server;

 private:
  World& w_;
};

}  // namespace kestrane
