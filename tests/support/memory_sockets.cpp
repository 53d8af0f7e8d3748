/*
 * Moves bytes between client and server sockets inside one process. Activating a client merely
 * queues it; MemoryNetwork::pump() later pairs it with the server listening under its host
 * address, then raises read events until no end with a handler has bytes waiting. Two paired ends
 * point at each other, and sending appends straight to the peer's inbox. Closing from either side
 * passes through drop() and lose(), which clear those pointers before the connection is freed.
 */
#include "support/memory_sockets.h"

#include <algorithm>

namespace kestrane {

void MemoryEnd::send(const uint8_t* data, size_t size) {
  if (!peer) return;  // not connected: dropped without an error
  sent.insert(sent.end(), data, data + size);
  peer->inbox.insert(peer->inbox.end(), data, data + size);
}

size_t MemoryEnd::receive(uint8_t* data, size_t size) {
  // The smallest of three limits wins: with 10 bytes waiting, room for 64 and maxRead at 3, this
  // call hands over 3 and leaves 7.
  const size_t n = std::min({size, maxRead, inbox.size()});
  std::copy_n(inbox.begin(), n, data);
  inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::vector<uint8_t> MemoryEnd::take() {
  std::vector<uint8_t> bytes(inbox.begin(), inbox.end());
  inbox.clear();
  return bytes;
}

MemoryClientSocket::~MemoryClientSocket() {
  setActive(false);
  std::erase(net_.clients_, this);
}

void MemoryClientSocket::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active) {
    // A client joins this list at its first activation and leaves it in its destructor; drop() and
    // pump() find clients through it.
    if (std::find(net_.clients_.begin(), net_.clients_.end(), this) == net_.clients_.end())
      net_.clients_.push_back(this);
    net_.connecting_.push_back(this);
    return;
  }
  std::erase(net_.connecting_, this);
  if (end.peer) {
    // Closing our end closes the server's end of the connection too.
    for (auto& [address, server] : net_.listening_)
      for (auto& c : server->connections)
        if (&c->end == end.peer) {
          // drop() calls lose() on this client as well, so its own onPeerClosed is raised before
          // the server's. It also erases from the vector being walked, hence the break below.
          server->drop(c.get());
          if (server->onPeerClosed) server->onPeerClosed();
          break;
        }
  }
  end.peer = nullptr;
  end.inbox.clear();
}

void MemoryClientSocket::sendBuf(const uint8_t* data, size_t size) {
  end.send(data, size);
}

void MemoryClientSocket::lose() {
  // Read before the peer is cleared: a refused connect was never up, so it raises no event.
  const bool wasUp = end.peer != nullptr;
  active_ = false;
  end.peer = nullptr;
  end.inbox.clear();
  if (wasUp && onPeerClosed) onPeerClosed();
}

MemoryServerSocket::~MemoryServerSocket() {
  setActive(false);
}

void MemoryServerSocket::setActive(bool active) {
  if (active == active_) return;
  if (active) {
    if (net_.listening_.count(address_)) {
      ++listenFailures;  // the port is taken
      return;
    }
    net_.listening_[address_] = this;
    active_ = true;
    return;
  }
  // The address is given up first, so it is already free when the drops below raise their events.
  active_ = false;
  net_.listening_.erase(address_);
  while (!connections.empty()) drop(connections.back().get());
}

void MemoryServerSocket::drop(MemoryConnection* connection) {
  // Clients are told before the erase, because their peer pointers lead into the connection it
  // frees.
  for (MemoryClientSocket* client : net_.clients_)
    if (client->end.peer == &connection->end) client->lose();
  std::erase_if(connections, [&](const auto& c) { return c.get() == connection; });
}

void MemoryNetwork::pump() {
  std::vector<MemoryClientSocket*> pending;
  // Connects asked for by handlers during this loop go into the emptied list and wait for the next
  // pump().
  pending.swap(connecting_);
  for (MemoryClientSocket* client : pending) {
    auto server = listening_.find(client->host());
    if (server == listening_.end()) {
      ++client->refusals;
      client->lose();
      continue;
    }
    MemoryServerSocket* s = server->second;
    if (!s->connections.empty()) {
      // While "a" is connected, a connect from "b" is refused, but a second one from "a" drops the
      // old connection and takes its place.
      if (s->connections.front()->peer != client->from) {
        ++client->refusals;
        client->lose();
        continue;
      }
      s->drop(s->connections.front().get());
    }
    auto connection = std::make_unique<MemoryConnection>();
    connection->peer = client->from;
    MemoryConnection* c = connection.get();
    c->end.onRead = [s, c] {
      if (s->onClientRead) s->onClientRead(*c);
    };
    c->end.peer = &client->end;
    client->end.peer = &c->end;
    // Leftovers of an earlier connection must not be read as the start of this one's data.
    client->end.inbox.clear();
    client->framer.reset();
    ++client->connects;
    s->connections.push_back(std::move(connection));
  }
  // Bytes sent in answer to a read are delivered in a later round, as a real event loop would.
  constexpr int kMaxRounds = 10000;
  // The bound ends the pump even if two ends keep answering each other. A handler that reads once
  // per event with maxRead 3 empties 10 bytes in four rounds: 3, 3, 3 and 1.
  for (int round = 0; round < kMaxRounds; ++round) {
    std::vector<MemoryEnd*> ready;
    for (MemoryClientSocket* client : clients_)
      if (!client->end.inbox.empty() && client->end.onRead) ready.push_back(&client->end);
    for (auto& [address, server] : listening_)
      for (auto& c : server->connections)
        if (!c->end.inbox.empty() && c->end.onRead) ready.push_back(&c->end);
    if (ready.empty()) return;
    for (MemoryEnd* end : ready) {
      ++end->reads;
      end->onRead();
    }
  }
}

MemorySockets::MemorySockets(MemoryNetwork& net, TForm1& form, const std::string& address)
    : client(net), server(net, address), w_(form.world()) {
  w_.clientSocket = &client;
  w_.serverSocket = &server;
  client.end.onRead = [this, &form] { form.ClientSocket1Read(client); };
  server.onClientRead = [&form](SocketConnection& c) { form.ServerSocket1ClientRead(c); };
  client.onPeerClosed = [&form] { form.peerConnectionClosed(); };
  server.onPeerClosed = [&form] { form.peerConnectionClosed(); };
}

MemorySockets::~MemorySockets() {
  // The world's pointers are cleared here, while the member sockets still exist.
  w_.clientSocket = nullptr;
  w_.serverSocket = nullptr;
}

}  // namespace kestrane
