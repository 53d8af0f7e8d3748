// Finding a game on the LAN over real UDP sockets: on loopback with the announcements sent to
// 127.0.0.1, and by real broadcast on a veth pair inside a network namespace the test makes for
// itself (and that goes when the test's process ends). Nothing is sent on the machine's own
// interfaces.
#include <gtest/gtest.h>

#include <QUdpSocket>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "net/lan_discovery.h"
#include "net/loopback.h"
#include "net/own_lan.h"
#include "net/platform/qt_discovery.h"
#include "net/platform/qt_network.h"
#include "support/game_fixture.h"

namespace kestrane {
namespace {

uint16_t freeUdpPort() {
  app();
  QUdpSocket probe;
  EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
  return probe.localPort();
}

// A game core with its sockets and its discovery.
struct Machine {
  Machine(uint16_t tcpPort, DiscoverySetup lan)
      : net((app(), game.world), *game.form, nullptr, tcpPort),
        discovery(game.world, *game.form, withPort(lan, tcpPort)) {
    discovery.setClock([this] { return clock; });
  }
  static DiscoverySetup withPort(DiscoverySetup lan, uint16_t tcpPort) {
    lan.tcpPort = tcpPort;
    return lan;
  }
  bool lists(const std::string& caption) {
    return game.host.visible(Component::LanGame1) &&
           game.host.caption(Component::LanGame1) == caption;
  }
  TestGame game;
  QtNetwork net;
  QtLanDiscovery discovery;
  uint32_t clock = 1000;
};

DiscoverySetup onLoopback(uint16_t listenPort, uint16_t sendPort, const std::string& name) {
  DiscoverySetup s;
  s.udpPort = listenPort;
  s.listenAddress = QHostAddress::LocalHost;
  s.hostName = name;
  s.targets = {QHostAddress::LocalHost};
  s.targetPort = sendPort;
  return s;
}

TEST(LanDiscoveryLoopback, AHostIsListedClickedConnectedToAndForgottenWhenItStops) {
  const uint16_t udp = freeUdpPort();
  const uint16_t tcp = freePort();
  // The host's announcements go to the listener's port on loopback.
  Machine a(tcp, onLoopback(freeUdpPort(), udp, "host-one"));
  Machine b(freePort(), onLoopback(udp, freeUdpPort(), "other"));
  ASSERT_TRUE(b.discovery.listening());
  a.game.form->Button9Click();
  ASSERT_TRUE(waitFor([&] { return b.lists("host-one"); }));
  // Heard within two announcements, that is within 2 s.
  EXPECT_LE(a.discovery.announcementsSent(), 2u);
  EXPECT_FALSE(b.game.host.visible(Component::LanGame2));

  b.game.form->LanGame1Click();
  EXPECT_EQ(b.game.host.caption(Component::Edit3), "127.0.0.1:" + std::to_string(tcp));
  b.game.form->Button8Click();
  ASSERT_TRUE(waitFor([&] { return b.net.clientConnected() && a.net.serverConnections() == 1; }));
  // Connected is not yet fighting: the next announcements still say it waits.
  const uint64_t connectedAt = a.discovery.announcementsSent();
  a.discovery.beat();
  ASSERT_TRUE(waitFor([&] { return b.discovery.datagramsRead() >= connectedAt + 1; }));
  EXPECT_TRUE(b.lists("host-one"));
  // Its match starts: now it says it is in a duel, and no longer once the match is left.
  a.game.form->Panel1Click();
  ASSERT_TRUE(waitFor([&] { return b.lists("host-one (бой)"); }));
  a.game.form->leaveMatch();
  ASSERT_TRUE(waitFor([&] { return b.lists("host-one"); }));

  a.game.form->Button10Click();  // stops hosting, and announcing
  const uint64_t sent = a.discovery.announcementsSent();
  b.clock += kForgetAfterMs;
  b.discovery.beat();
  EXPECT_FALSE(b.game.host.visible(Component::LanGame1));
  EXPECT_TRUE(b.discovery.list().games().empty());
  a.discovery.beat();
  EXPECT_EQ(a.discovery.announcementsSent(), sent);
}

TEST(LanDiscoveryLoopback, GarbageDatagramsChangeNothing) {
  const uint16_t udp = freeUdpPort();
  Machine b(freePort(), onLoopback(udp, freeUdpPort(), "b"));
  ASSERT_TRUE(b.discovery.listening());
  const std::vector<uint8_t> good = encodeAnnouncement({14000, "real", false, 42});
  std::vector<QByteArray> junk;
  Random noise;
  for (int k = 0; k < 200; ++k) {
    QByteArray d(noise.randomInt(120) + 1, '\0');
    for (auto& c : d) c = static_cast<char>(noise.randomInt(256));
    junk.push_back(d);
  }
  junk.push_back(QByteArray(reinterpret_cast<const char*>(good.data()), 20));  // cut
  junk.push_back(QByteArray(60000, 'K'));                                      // huge
  QByteArray evil(reinterpret_cast<const char*>(good.data()), kAnnouncementHeader);
  evil[kAnnouncementHeader - 1] = 6;
  evil.append("<b>\n\x01x", 6);  // markup is fine as text, but a line break and a control are not
  junk.push_back(evil);
  QUdpSocket sender;
  junk.push_back(
      QByteArray(reinterpret_cast<const char*>(good.data()), static_cast<qsizetype>(good.size())));
  // One at a time: UDP may drop what a full receive buffer cannot take.
  for (size_t k = 0; k < junk.size(); ++k) {
    sender.writeDatagram(junk[k], QHostAddress::LocalHost, udp);
    ASSERT_TRUE(waitFor([&] { return b.discovery.datagramsRead() == k + 1; })) << k;
    if (k + 1 < junk.size()) {
      EXPECT_TRUE(b.discovery.list().games().empty()) << k;
    }
  }
  ASSERT_EQ(b.discovery.list().games().size(), 1u);
  EXPECT_EQ(b.discovery.list().games()[0].announcement.hostName, "real");
  EXPECT_TRUE(b.lists("real"));
  EXPECT_FALSE(b.game.host.visible(Component::LanGame2));
  b.game.form->LanGame1Click();
  EXPECT_EQ(b.game.host.caption(Component::Edit3), "127.0.0.1:14000");
}

TEST(LanDiscoveryBroadcast, AGameHostingOnAVethLanIsHeardAndConnectedTo) {
  if (!makeOwnLan()) GTEST_SKIP() << "needs root to make a network namespace with a veth pair";
  // Everything from here on lives in the namespace: the game's own ports are free in it.
  Machine a(kNetPort, DiscoverySetup{});
  Machine b(kNetPort, DiscoverySetup{});
  ASSERT_TRUE(a.discovery.listening() && b.discovery.listening());
  a.game.form->Button9Click();
  ASSERT_TRUE(waitFor([&] { return b.game.host.visible(Component::LanGame1); }));
  EXPECT_FALSE(a.game.host.visible(Component::LanGame1));  // it hears itself, and leaves it out
  EXPECT_LE(a.discovery.announcementsSent(), 2u * 2u);     // two interfaces, two announcements
  const std::string address = b.discovery.list().games()[0].address;
  EXPECT_EQ(address.rfind("10.213.0.", 0), 0u) << address;
  b.game.form->LanGame1Click();
  EXPECT_EQ(b.game.host.caption(Component::Edit3), address);
  b.game.form->Button8Click();
  ASSERT_TRUE(waitFor([&] { return b.net.clientConnected() && a.net.serverConnections() == 1; }));
  const std::vector<std::string> own = QtNetwork::lanAddresses();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own[0].rfind("10.213.0.", 0), 0u);
}

}  // namespace
}  // namespace kestrane
