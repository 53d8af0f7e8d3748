// LAN discovery on a Qt UDP socket: a hosting game announces itself once a second, and every game
// listens for the others. The duel's TCP connection is not touched by it.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/lan_discovery.h"

namespace kestrane {

struct World;

struct DiscoverySetup {
  uint16_t udpPort = kDiscoveryPort;
  uint16_t tcpPort = kNetPort;  // the port the announcements name
  // Where announcements go. Empty: the broadcast address of every interface that is up and can
  // broadcast (none on a machine with loopback alone, so nothing is sent there). Tests name a
  // loopback address here.
  std::vector<QHostAddress> targets;
  uint16_t targetPort = 0;  // where they go on the targets; 0: udpPort
  QHostAddress listenAddress = QHostAddress(QHostAddress::AnyIPv4);
  std::string hostName;  // empty: the machine's own name
};

class QtLanDiscovery : public QObject {
  Q_OBJECT
 public:
  // Listens at once; announces while the world's server listens (waiting, or in a duel while it
  // holds an opponent).
  QtLanDiscovery(World& world, LanEvents& events, DiscoverySetup setup = {},
                 QObject* parent = nullptr);

  // Whether the UDP port could be had (another program may hold it without sharing).
  bool listening() const { return listening_; }
  const LanGameList& list() const { return list_; }
  uint64_t announcementsSent() const { return announcementsSent_; }
  uint64_t datagramsRead() const { return datagramsRead_; }
  // The milliseconds games are forgotten by: a steady clock of its own unless a test gives one.
  void setClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
  // What the once-a-second timer does: announce while hosting, forget games gone quiet.
  void beat();

 private:
  void readDatagrams();
  uint32_t now() const;
  std::vector<QHostAddress> targets() const;

  World& world_;
  LanEvents& events_;
  DiscoverySetup setup_;
  QUdpSocket socket_;
  QTimer timer_;
  QElapsedTimer steady_;
  std::function<uint32_t()> clock_;
  LanGameList list_;
  bool listening_ = false;
  uint64_t announcementsSent_ = 0;
  uint64_t datagramsRead_ = 0;
};

}  // namespace kestrane
