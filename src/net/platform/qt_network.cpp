#include "net/platform/qt_network.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <list>
#include <string>

#include "base/world.h"
#include "net/lan_discovery.h"

namespace kestrane {

namespace {

// A connect that has not been answered by then is given up, so that "коннект" can be pressed
// again instead of waiting minutes for the system's own timeout.
constexpr int kConnectTimeoutMs = 5000;
// Blocks a peer has not taken yet, beyond which a new block is dropped whole. Each block is
// written whole or not at all, so the stream stays aligned; a stalled peer cannot make the
// queue grow without end.
constexpr qint64 kMaxBacklogBytes = 64 * static_cast<qint64>(kStateBlockSize);

std::string text(const QString& s) {
  return s.toStdString();
}

// Writes a whole piece, or nothing when the connection is not up or the peer is far behind.
// Returns the bytes written.
uint64_t writeWhole(QTcpSocket& socket, const uint8_t* data, size_t size) {
  if (socket.state() != QAbstractSocket::ConnectedState) return 0;
  if (socket.bytesToWrite() > kMaxBacklogBytes) return 0;
  const qint64 n = socket.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  // Handed to the system now: left to the event loop, the piece waits behind whatever the loop
  // serves first (a whole tick, when one is due), and a peer's answer is late by as much.
  socket.flush();
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

std::string peerName(const QTcpSocket& socket) {
  QHostAddress address = socket.peerAddress();
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) address = QHostAddress(v4);  // "::ffff:10.0.0.2" reads better as "10.0.0.2"
  return text(address.toString());
}

}  // namespace

// ClientSocket1.
class QtNetwork::Client : public ClientSocketPort {
 public:
  explicit Client(QtNetwork& net) : net_(net) {
    connectTimer_.setSingleShot(true);
    QObject::connect(&connectTimer_, &QTimer::timeout, &net_, [this] {
      if (active_ && socket_.state() != QAbstractSocket::ConnectedState)
        fail(host_ + ": нет ответа");
    });
    QObject::connect(&socket_, &QTcpSocket::connected, &net_, [this] {
      connectTimer_.stop();
      up_ = true;
      socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
      net_.showStatus("соединено с " + host_);
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &net_,
                     [this] { net_.events_.ClientSocket1Read(*this); });
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &net_,
                     [this](QAbstractSocket::SocketError error) { onError(error); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &net_, [this] {
      if (active_) fail("соединение с " + host_ + " потеряно");
    });
  }

  ~Client() override {
    active_ = false;
    socket_.abort();
  }

  void setHost(const std::string& host) override { host_ = host; }
  std::string host() const override { return host_; }
  bool active() const override { return active_; }
  bool connected() const override { return socket_.state() == QAbstractSocket::ConnectedState; }

  void setActive(bool active) override {
    if (active == active_) return;
    active_ = false;  // first, so that closing the old socket is not taken for a lost connection
    up_ = false;
    connectTimer_.stop();
    socket_.abort();
    framer.reset();
    if (!active) return;
    const std::optional<ServerAddress> address = parseServerAddress(host_, net_.port_);
    if (!address) {
      net_.showStatus(host_ + ": неверный адрес");
      return;
    }
    active_ = true;
    net_.showStatus("соединение с " + host_ + "...");
    socket_.connectToHost(QString::fromStdString(address->host), address->port);
    // The lookup or connect may have failed at once, which made the socket inactive again.
    if (active_) connectTimer_.start(kConnectTimeoutMs);
  }

  void sendBuf(const uint8_t* data, size_t size) override {
    net_.bytesSent_ += writeWhole(socket_, data, size);
  }

  size_t receiveBuf(uint8_t* data, size_t size) override {
    const qint64 n = socket_.read(reinterpret_cast<char*>(data), static_cast<qint64>(size));
    if (n <= 0) return 0;
    net_.bytesReceived_ += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
  }

 private:
  void onError(QAbstractSocket::SocketError error) {
    if (!active_) return;
    switch (error) {
      case QAbstractSocket::ConnectionRefusedError:
        fail(host_ + ": соединение отклонено");
        break;
      case QAbstractSocket::HostNotFoundError:
        fail(host_ + ": адрес не найден");
        break;
      case QAbstractSocket::RemoteHostClosedError:
        fail("соединение с " + host_ + " закрыто");
        break;
      default:
        fail(host_ + ": " + text(socket_.errorString()));
        break;
    }
  }

  // The connection failed or went away: the socket is inactive, so pressing again retries.
  void fail(const std::string& status) {
    const bool wasUp = up_;
    active_ = false;
    up_ = false;
    connectTimer_.stop();
    socket_.abort();
    framer.reset();
    net_.showStatus(status);
    if (wasUp) net_.events_.peerConnectionClosed();
  }

  QtNetwork& net_;
  QTcpSocket socket_;
  QTimer connectTimer_;
  std::string host_;
  bool active_ = false;
  bool up_ = false;  // the connection was made, and has not been closed by the game
};

// A connection the server accepted.
class QtNetwork::Connection : public SocketConnection {
 public:
  Connection(QtNetwork& net, QTcpSocket* socket)
      : net_(net), socket_(socket), peer_(peerName(*socket)), lastHeardMs_(net.now()) {
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  }
  ~Connection() override {
    // The socket may be the sender of the signal being handled: let the event loop delete it.
    socket_->disconnect();
    socket_->abort();
    socket_->deleteLater();
  }
  QTcpSocket& socket() { return *socket_; }
  const std::string& peer() const { return peer_; }
  // The clock when the peer last sent anything (or connected).
  uint32_t lastHeardMs() const { return lastHeardMs_; }
  void heard() { lastHeardMs_ = net_.now(); }

  void sendBuf(const uint8_t* data, size_t size) override {
    net_.bytesSent_ += writeWhole(*socket_, data, size);
  }
  size_t receiveBuf(uint8_t* data, size_t size) override {
    const qint64 n = socket_->read(reinterpret_cast<char*>(data), static_cast<qint64>(size));
    if (n <= 0) return 0;
    net_.bytesReceived_ += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
  }

 private:
  QtNetwork& net_;
  QTcpSocket* socket_;
  std::string peer_;
  uint32_t lastHeardMs_;
};

// ServerSocket1.
class QtNetwork::Server : public ServerSocketPort {
 public:
  explicit Server(QtNetwork& net) : net_(net) {
    QObject::connect(&server_, &QTcpServer::newConnection, &net_, [this] { accept(); });
  }
  ~Server() override { close(); }

  bool active() const override { return server_.isListening(); }
  bool hasPeer() const override { return !connections_.empty(); }
  int connectionCount() const { return static_cast<int>(connections_.size()); }

  void setActive(bool active) override {
    if (active == server_.isListening()) return;
    if (!active) {
      close();
      return;
    }
    const std::string port = std::to_string(net_.port_);
    // Every interface, IPv4 and IPv6: this is a game for a local network.
    if (!server_.listen(QHostAddress::Any, net_.port_)) {
      if (server_.serverError() == QAbstractSocket::AddressInUseError)
        net_.showStatus("порт " + port + " занят");
      else
        net_.showStatus("порт " + port + ": " + text(server_.errorString()));
      return;
    }
    net_.showStatus("сервер ждёт на порту " + port);
  }

 private:
  // One opponent per match: while a peer is connected, anyone else is turned away at once, even
  // from the same address (a second game on the same machine, or behind the same router, must
  // not throw the fighter out). Only a connection that has been silent long enough for its link
  // to be gone gives way, and only to its own address: its player coming back. Another address
  // never takes the place, since a silent peer may simply be on its menu; the server's player
  // can still free it with "отмена".
  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      const std::string who = peerName(*socket);
      if (!connections_.empty()) {
        const Connection& held = *connections_.front();
        const std::string opponent = held.peer();
        const bool silent = net_.now() - held.lastHeardMs() >= kReplaceAfterSilenceMs;
        if (who != opponent || !silent) {
          socket->abort();
          socket->deleteLater();
          net_.showStatus("игрок " + who + " отклонён: идёт бой с " + opponent);
          continue;
        }
        connections_.clear();
      }
      connections_.push_back(std::make_unique<Connection>(net_, socket));
      Connection* c = connections_.back().get();
      net_.showStatus("подключился игрок " + who);
      QObject::connect(socket, &QTcpSocket::readyRead, &net_, [this, c] {
        c->heard();
        net_.events_.ServerSocket1ClientRead(*c);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, &net_, [this, c, who] {
        net_.showStatus("игрок " + who + " отключился");
        drop(c);
        net_.events_.peerConnectionClosed();
      });
      // An error (a reset, say) is followed by the disconnect; nothing else to do here.
      if (socket->state() != QAbstractSocket::ConnectedState) drop(c);
    }
  }

  void drop(Connection* c) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [c](const auto& p) { return p.get() == c; });
    if (it != connections_.end()) connections_.erase(it);
  }

  void close() {
    server_.close();
    connections_.clear();
  }

  QtNetwork& net_;
  QTcpServer server_;
  std::list<std::unique_ptr<Connection>> connections_;
};

QtNetwork::QtNetwork(World& world, SocketEvents& events, QObject* parent, uint16_t port)
    : QObject(parent), world_(world), events_(events), port_(port) {
  steady_.start();
  client_ = std::make_unique<Client>(*this);
  server_ = std::make_unique<Server>(*this);
  World& w = world_;
  w.clientSocket = client_.get();
  w.serverSocket = server_.get();
}

QtNetwork::~QtNetwork() {
  World& w = world_;
  if (w.clientSocket == client_.get()) w.clientSocket = nullptr;
  if (w.serverSocket == server_.get()) w.serverSocket = nullptr;
  server_.reset();
  client_.reset();
}

int QtNetwork::serverConnections() const {
  return server_->connectionCount();
}
bool QtNetwork::clientConnected() const {
  return client_->connected();
}

uint32_t QtNetwork::now() const {
  return clock_ ? clock_() : static_cast<uint32_t>(steady_.elapsed());
}

std::vector<std::string> QtNetwork::lanAddresses() {
  std::vector<LanAddress> found;
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    QHostAddress address = a;
    address.setScopeId({});
    found.push_back({text(address.toString()), a.protocol() == QAbstractSocket::IPv4Protocol,
                     a.isLoopback(), a.isLinkLocal()});
  }
  return addressesToReadOut(found);
}

void QtNetwork::showStatus(const std::string& status) {
  events_.showNetworkStatus(status);
}

}  // namespace kestrane
