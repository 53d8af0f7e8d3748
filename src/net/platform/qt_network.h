// The client and server sockets on Qt Network, wired to the form's socket events. Everything
// runs on the thread of the event loop that owns this object (the main thread in the game).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/net_play.h"

namespace kestrane {

struct World;

// Owns ClientSocket1 and ServerSocket1 and points the world's socket ports at them for its
// lifetime. Data on either is handed to the read events, and so is what the connection is doing
// (connecting, connected, refused, lost, listening, port taken), as a status line.
class QtNetwork : public QObject {
  Q_OBJECT
 public:
  // `port` is where the server listens and where the client connects (other values than the
  // game's own serve tests that run side by side).
  QtNetwork(World& world, SocketEvents& events, QObject* parent = nullptr,
            uint16_t port = kNetPort);
  ~QtNetwork() override;

  uint16_t port() const { return port_; }
  // Bytes written to and read from every connection so far.
  uint64_t bytesSent() const { return bytesSent_; }
  uint64_t bytesReceived() const { return bytesReceived_; }
  // Connections the server holds now: the opponent's, or none.
  int serverConnections() const;
  // Whether ClientSocket1's connection is up (not merely being made).
  bool clientConnected() const;

  // The milliseconds the server measures its opponent's silence by: a steady clock of its own,
  // unless a test gives another.
  void setClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
  // How long the opponent's connection must have sent nothing before a new connection from the
  // same address may take its place.
  static constexpr uint32_t kReplaceAfterSilenceMs = 2000;

  // This machine's addresses to read out to the other player: on the LAN, IPv4 first.
  static std::vector<std::string> lanAddresses();

 private:
  class Client;
  class Server;
  class Connection;
  void showStatus(const std::string& text);
  uint32_t now() const;

  World& world_;
  SocketEvents& events_;
  uint16_t port_;
  uint64_t bytesSent_ = 0;
  uint64_t bytesReceived_ = 0;
  std::function<uint32_t()> clock_;
  QElapsedTimer steady_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Server> server_;
};

}  // namespace kestrane
