#include "net/platform/qt_discovery.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>

#include "base/socket.h"
#include "base/world.h"
#include "net/net_play.h"

namespace kestrane {

namespace {

// A flood is read in bounded helpings, so that it cannot hold the game's thread; what is left
// waits for the next datagram, and the kernel's buffer bounds the rest.
constexpr int kMaxDatagramsPerRead = 64;

uint32_t pickInstance() {
  const uint32_t n = QRandomGenerator::global()->generate();
  return n != 0 ? n : 1;
}

std::string addressText(const QHostAddress& a) {
  bool isV4 = false;
  const quint32 v4 = a.toIPv4Address(&isV4);
  return (isV4 ? QHostAddress(v4) : a).toString().toStdString();
}

}  // namespace

QtLanDiscovery::QtLanDiscovery(World& world, LanEvents& events, DiscoverySetup setup,
                               QObject* parent)
    : QObject(parent),
      world_(world),
      events_(events),
      setup_(std::move(setup)),
      list_(pickInstance()) {
  steady_.start();
  if (setup_.hostName.empty()) setup_.hostName = QHostInfo::localHostName().toStdString();
  // Shared, so that several games on one machine all hear the announcements.
  listening_ = socket_.bind(setup_.listenAddress, setup_.udpPort,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
  connect(&socket_, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
  timer_.setInterval(static_cast<int>(kAnnounceEveryMs));
  connect(&timer_, &QTimer::timeout, this, [this] { beat(); });
  timer_.start();
}

uint32_t QtLanDiscovery::now() const {
  return clock_ ? clock_() : static_cast<uint32_t>(steady_.elapsed());
}

std::vector<QHostAddress> QtLanDiscovery::targets() const {
  if (!setup_.targets.empty()) return setup_.targets;
  std::vector<QHostAddress> found;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanBroadcast) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (!e.broadcast().isNull()) found.push_back(e.broadcast());
  }
  return found;
}

void QtLanDiscovery::beat() {
  if (list_.forget(now())) events_.showLanGames(list_.games());
  const ServerSocketPort* server = world_.serverSocket;
  if (!server || !server->active()) return;
  const std::vector<uint8_t> datagram = encodeAnnouncement(
      {setup_.tcpPort, setup_.hostName, hostingInDuel(world_), list_.ownInstance()});
  const QByteArray bytes(reinterpret_cast<const char*>(datagram.data()),
                         static_cast<qsizetype>(datagram.size()));
  for (const QHostAddress& target : targets()) {
    // A target that cannot be reached now (no route) is tried again next time.
    const uint16_t port = setup_.targetPort != 0 ? setup_.targetPort : setup_.udpPort;
    if (socket_.writeDatagram(bytes, target, port) == bytes.size()) ++announcementsSent_;
  }
}

void QtLanDiscovery::readDatagrams() {
  bool changed = false;
  for (int k = 0; k < kMaxDatagramsPerRead && socket_.hasPendingDatagrams(); ++k) {
    // One byte more than the largest announcement: a longer datagram arrives cut and is refused.
    const QNetworkDatagram d = socket_.receiveDatagram(kMaxAnnouncementSize + 1);
    ++datagramsRead_;
    const QByteArray data = d.data();
    changed |= list_.heard(addressText(d.senderAddress()),
                           reinterpret_cast<const uint8_t*>(data.constData()),
                           static_cast<size_t>(data.size()), now());
  }
  if (changed) events_.showLanGames(list_.games());
}

}  // namespace kestrane
