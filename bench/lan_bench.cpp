// What a flood of datagrams on the discovery port costs the game: the reader and the list of
// games alone, and the real UDP socket on loopback read on the game's thread. Prints
//   lan_datagram_ns: the reader and the list, per datagram of a hostile mix
//   lan_flood_read_us: the game's thread per datagram read from a loopback flood
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/world.h"
#include "net/lan_discovery.h"
#include "net/platform/qt_discovery.h"

namespace {

using namespace kestrane;

class Quiet : public LanEvents {
 public:
  void showLanGames(const std::vector<LanGame>&) override { ++shown; }
  int shown = 0;
};

// A mix a hostile sender might write: whole announcements from many addresses, cut ones, wrong
// magic, bad names, noise.
std::vector<std::vector<uint8_t>> hostileMix() {
  std::vector<std::vector<uint8_t>> mix;
  Random noise;
  for (int k = 0; k < 1000; ++k) {
    std::vector<uint8_t> d =
        encodeAnnouncement({static_cast<uint16_t>(1 + k), "flood-" + std::to_string(k), k % 2 == 0,
                            static_cast<uint32_t>(k + 1)});
    switch (k % 4) {
      case 0:
        break;
      case 1:
        d.resize(d.size() / 2);
        break;
      case 2:
        d[0] = 'X';
        break;
      default:
        for (auto& b : d) b = static_cast<uint8_t>(noise.randomInt(256));
        break;
    }
    mix.push_back(d);
  }
  return mix;
}

}  // namespace

int main(int argc, char** argv) {
  const auto mix = hostileMix();
  {
    LanGameList list(7);
    constexpr int kRounds = 200;
    const auto start = std::chrono::steady_clock::now();
    uint32_t now = 0;
    for (int r = 0; r < kRounds; ++r)
      for (size_t k = 0; k < mix.size(); ++k)
        list.heard("10.0." + std::to_string(k / 250) + "." + std::to_string(k % 250), mix[k].data(),
                   mix[k].size(), ++now);
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("lan_datagram_ns: %.1f\n", ns / (kRounds * static_cast<double>(mix.size())));
  }
  QCoreApplication app(argc, argv);
  World world;
  Quiet events;
  QUdpSocket probe;
  if (!probe.bind(QHostAddress::LocalHost, 0)) return 1;
  DiscoverySetup setup;
  setup.udpPort = probe.localPort();
  setup.listenAddress = QHostAddress::LocalHost;
  probe.close();
  QtLanDiscovery discovery(world, events, setup);
  if (!discovery.listening()) return 1;
  QUdpSocket sender;
  // Sent in bursts the receive buffer can hold, each read before the next is sent: the figure is
  // the reading alone.
  double readingUs = 0;
  QElapsedTimer clock;
  for (int burst = 0; burst < 50; ++burst) {
    const uint64_t before = discovery.datagramsRead();
    for (size_t k = 0; k < 200; ++k) {
      const auto& d = mix[(burst * 200 + k) % mix.size()];
      sender.writeDatagram(reinterpret_cast<const char*>(d.data()), static_cast<qint64>(d.size()),
                           QHostAddress::LocalHost, setup.udpPort);
    }
    clock.start();
    QElapsedTimer guard;
    guard.start();
    while (discovery.datagramsRead() < before + 200 && guard.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    readingUs += static_cast<double>(clock.nsecsElapsed()) / 1000.0;
  }
  if (discovery.datagramsRead() == 0) return 1;
  std::printf("lan_flood_read_us: %.2f\n",
              readingUs / static_cast<double>(discovery.datagramsRead()));
  return 0;
}
