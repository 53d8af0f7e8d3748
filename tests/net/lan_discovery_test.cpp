// Finding a game on the LAN, without sockets: the addresses read out, the announcement's bytes,
// what the reader refuses, and the list of games heard.
#include "net/lan_discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrane {
namespace {

// Goes by the string's own length, so a NUL inside it is kept as a byte like the rest.
std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::optional<Announcement> read(const std::vector<uint8_t>& d) {
  return readAnnouncement(d.data(), d.size());
}

// The three flags of an address are IPv4, loopback and link-local, in that order. With a routable
// address in the list, loopback and link-local ones drop out; with none, they are shown rather
// than nothing. IPv4 comes before IPv6, the order of finding is kept within a family, and lan4
// found twice is shown once.
TEST(LanAddresses, IPv4FirstAndLoopbackOnlyWhenThereIsNothingElse) {
  const LanAddress lo4{"127.0.0.1", true, true, false};
  const LanAddress lo6{"::1", false, true, false};
  const LanAddress lan4{"192.168.1.20", true, false, false};
  const LanAddress other4{"10.0.0.5", true, false, false};
  const LanAddress global6{"2001:db8::5", false, false, false};
  const LanAddress link6{"fe80::1", false, false, true};
  const LanAddress link4{"169.254.3.3", true, false, true};
  struct Case {
    std::vector<LanAddress> found;
    std::vector<std::string> shown;
  } cases[] = {
      {{lo4, lo6}, {"127.0.0.1", "::1"}},
      {{lo6, global6, lo4, lan4, link6}, {"192.168.1.20", "2001:db8::5"}},
      {{link6, lan4, other4, lan4}, {"192.168.1.20", "10.0.0.5"}},
      {{lo4, link4, link6}, {"127.0.0.1", "169.254.3.3", "fe80::1"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(addressesToReadOut(c.found), c.shown);
  EXPECT_EQ(addressLine({"192.168.1.20", "2001:db8::5"}), "192.168.1.20, 2001:db8::5");
  EXPECT_EQ(addressLine({}), "");
  // On another port, each as "адрес сервера" reads it.
  const std::string line = addressLine({"192.168.1.20", "2001:db8::5"}, 14000);
  // The brackets keep the colon before the port apart from those inside an IPv6 address. The line
  // is made of what parseServerAddress takes back, so a player can type in what another reads out.
  EXPECT_EQ(line, "192.168.1.20:14000, [2001:db8::5]:14000");
  EXPECT_EQ(parseServerAddress("[2001:db8::5]:14000"), (ServerAddress{"2001:db8::5", 14000}));
}

// Fixes the layout byte by byte, since a round trip alone would also pass if writer and reader
// changed together. After the eight magic bytes come the version, the state (1 for a duel), the
// port with its high byte first (14000 is 0x36b0), the instance in four bytes and the name's
// length. That makes a header of 17 bytes, and 27 with this name.
TEST(Announcement, IsWrittenAsDescribedAndReadBack) {
  const Announcement a{14000, "kitchen-pc", true, 0x01020304};
  const std::vector<uint8_t> d = encodeAnnouncement(a);
  std::vector<uint8_t> expected = bytes("KESTRANE");
  for (uint8_t b : {1, 1, 0x36, 0xb0, 1, 2, 3, 4, 10}) expected.push_back(b);
  const std::vector<uint8_t> name = bytes("kitchen-pc");
  expected.insert(expected.end(), name.begin(), name.end());
  EXPECT_EQ(d, expected);
  EXPECT_EQ(read(d), a);

  // An empty name and instance 0 are valid and survive the round trip.
  const Announcement waiting{kNetPort, "", false, 0};
  EXPECT_EQ(read(encodeAnnouncement(waiting)), waiting);
}

TEST(Announcement, ALongOrUnprintableNameIsCutAndCleanedWhenWritten) {
  // 20 two-byte letters: 40 bytes, cut to 16 whole letters (32 bytes).
  std::string russian;
  for (int k = 0; k < 20; ++k) russian += "ж";
  const auto cut = read(encodeAnnouncement({kNetPort, russian, false, 1}));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->hostName.size(), 32u);
  EXPECT_EQ(cut->hostName, russian.substr(0, 32));
  // Three-byte letters do not fit 32 bytes evenly: the cut falls before a whole letter.
  std::string wide;
  // 12 letters of 3 bytes are 36 bytes. Ten whole ones fit in 32, so 30 bytes remain and the last
  // two go unused.
  for (int k = 0; k < 12; ++k) wide += "€";
  EXPECT_EQ(read(encodeAnnouncement({kNetPort, wide, false, 1}))->hostName, wide.substr(0, 30));
  // Unprintable bytes are dropped and the rest is joined up, not cut at the first bad one. The
  // literal is split before "c" because a hex escape would otherwise take that letter as another
  // digit.
  const auto cleaned = read(encodeAnnouncement({kNetPort,
                                                "a\nb\x01\x7f\xff"
                                                "c",
                                                false, 1}));
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(cleaned->hostName, "abc");
}

TEST(Announcement, AnythingButOneWholeAnnouncementIsRefused) {
  const std::vector<uint8_t> good = encodeAnnouncement({kNetPort, "host", false, 7});
  ASSERT_TRUE(read(good));
  // Changes one byte of a valid datagram, so a refusal can come from that byte alone.
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> d = good;
    d[at] = value;
    return d;
  };
  // Puts a name behind a valid header without the writer's cleaning. The header's last byte is the
  // name's length and is set to match, so the names of 32 bytes or fewer are refused for their
  // content and not for a wrong length.
  auto named = [&](const std::string& name) {
    std::string d(reinterpret_cast<const char*>(good.data()), kAnnouncementHeader);
    d.back() = static_cast<char>(name.size());
    return bytes(d + name);
  };
  std::vector<uint8_t> longer = good;
  longer.push_back('x');
  std::vector<uint8_t> shorter = good;
  shorter.pop_back();
  std::vector<uint8_t> huge(70000, 'K');
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
  } cases[] = {
      {"empty", {}},
      {"magic only", bytes("KESTRANE")},
      {"one byte short of the header", {good.begin(), good.begin() + kAnnouncementHeader - 1}},
      {"a byte more than the length says", longer},
      {"a byte less than the length says", shorter},
      {"huge", huge},
      {"another magic", with(0, 'k')},
      {"another version", with(8, 2)},
      {"version 0", with(8, 0)},
      {"an unknown state", with(9, 2)},
      {"port 0", with(10, 0)},  // the low byte is zeroed below
      {"a name longer than allowed", named(std::string(33, 'n'))},
      {"a line break", named("a\nb")},
      {"a NUL", named(std::string("a\0b", 3))},
      {"DEL", named("a\x7f")},
      {"a C1 control", named("a\xc2\x85")},
      {"a lone continuation byte", named("a\x80")},
      {"a cut letter", named("\xd0")},
      {"an overlong slash", named("\xc0\xaf")},
      {"an overlong three-byte form", named("\xe0\x80\xaf")},
      {"a surrogate", named("\xed\xa0\x80")},
      {"beyond U+10FFFF", named("\xf4\x90\x80\x80")},
      {"a byte never in UTF-8", named("\xff")},
  };
  // The port takes bytes 10 and 11, and the table's helper could clear just the first. The index
  // 10 is the place of "port 0" in the table, so a row added above it means changing this number
  // too.
  cases[10].datagram[11] = 0;
  for (const Case& c : cases) EXPECT_FALSE(read(c.datagram)) << c.what;
  EXPECT_FALSE(readAnnouncement(nullptr, 20));
  // The counterpart of the refusals: 23 bytes of two-byte letters and a space, built by the same
  // helper, are accepted.
  EXPECT_TRUE(read(named("ноутбук Маши")));
}

// The limit counts characters, not bytes: three of the two-byte letters make 6 bytes. Unlike the
// writer, which skips a bad character and goes on, this stops at the first one.
TEST(Announcement, ANameIsCutToTheShownLengthInWholeCharacters) {
  EXPECT_EQ(cutName("short", kShownNameChars), "short");
  EXPECT_EQ(cutName("abcdefghijklmnopqrstuvwxyz", kShownNameChars), "abcdefghijklmnop");
  EXPECT_EQ(cutName("жжжжж", 3), "жжж");
  EXPECT_EQ(cutName("ab\ncd", 10), "ab");  // never past what is not printable
}

// The instance comes before the duel flag here, the other way round from Announcement's fields.
std::vector<uint8_t> announcing(uint16_t port, const std::string& name, uint32_t instance,
                                bool inDuel = false) {
  return encodeAnnouncement({port, name, inDuel, instance});
}

// A game is known by its address and port together, and heard() returns whether the shown list
// changed, so a plain repeat gives false. The 99 is the list's own instance, by which it leaves
// out its own announcements whatever address they come from.
TEST(LanGames, AGameIsListedOnceUpdatedAndForgottenWhenNoLongerHeard) {
  LanGameList list(99);
  const auto d = announcing(kNetPort, "den", 5);
  EXPECT_TRUE(list.heard("10.0.0.2", d.data(), d.size(), 1000));
  EXPECT_FALSE(list.heard("10.0.0.2", d.data(), d.size(), 2000));  // heard again: no change
  ASSERT_EQ(list.games().size(), 1u);
  EXPECT_EQ(list.games()[0].address, "10.0.0.2");
  EXPECT_EQ(list.games()[0].announcement.hostName, "den");
  EXPECT_EQ(list.games()[0].serverAddress(), "10.0.0.2");
  const auto fighting = announcing(kNetPort, "den", 5, true);
  EXPECT_TRUE(list.heard("10.0.0.2", fighting.data(), fighting.size(), 2500));
  EXPECT_TRUE(list.games()[0].announcement.inDuel);
  // Another game on the same machine, on another port.
  const auto other = announcing(14000, "den", 6);
  EXPECT_TRUE(list.heard("10.0.0.2", other.data(), other.size(), 2600));
  ASSERT_EQ(list.games().size(), 2u);
  EXPECT_EQ(list.games()[1].serverAddress(), "10.0.0.2:14000");
  // Its own voice is not listed; neither is garbage.
  const auto own = announcing(kNetPort, "me", 99);
  EXPECT_FALSE(list.heard("10.0.0.3", own.data(), own.size(), 2600));
  const auto junk = bytes("KESTRANE??");
  EXPECT_FALSE(list.heard("10.0.0.4", junk.data(), junk.size(), 2600));
  EXPECT_EQ(list.games().size(), 2u);

  // The first game was last heard at 2500 and the second at 2600. Silence of exactly
  // kForgetAfterMs is enough to drop a game, and one millisecond less is not, so the two go in
  // separate calls.
  EXPECT_FALSE(list.forget(2500 + kForgetAfterMs - 1));
  EXPECT_TRUE(list.forget(2500 + kForgetAfterMs));
  ASSERT_EQ(list.games().size(), 1u);
  EXPECT_EQ(list.games()[0].announcement.tcpPort, 14000);
  EXPECT_TRUE(list.forget(2600 + kForgetAfterMs));
  EXPECT_TRUE(list.games().empty());
}

TEST(LanGames, AFloodFromManyAddressesKeepsTheListBoundedWithTheLatest) {
  LanGameList list;
  for (uint32_t k = 0; k < 10000; ++k) {
    const auto d = announcing(static_cast<uint16_t>(1 + k % 60000), "flood", k + 1);
    list.heard("10.1." + std::to_string(k / 256 % 256) + "." + std::to_string(k % 256), d.data(),
               d.size(), 1000 + k);
  }
  ASSERT_EQ(list.games().size(), LanGameList::kMaxGames);
  // The last one is heard at 10999. With one per millisecond and the list full, this bound holds
  // only if exactly the latest kMaxGames remain, so the oldest must give way to a newcomer.
  for (const LanGame& g : list.games()) EXPECT_GE(g.heardMs, 1000 + 10000 - LanGameList::kMaxGames);
}

TEST(LanGames, AnIPv6AddressWithAnotherPortIsBracketed) {
  LanGame g{"fd00::7", {14000, "x", false, 1}, 0};
  // Brackets come only together with a port. On the game's usual port the bare address is given.
  EXPECT_EQ(g.serverAddress(), "[fd00::7]:14000");
  g.announcement.tcpPort = kNetPort;
  EXPECT_EQ(g.serverAddress(), "fd00::7");
}

}  // namespace
}  // namespace kestrane
