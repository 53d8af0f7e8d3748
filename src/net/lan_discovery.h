// Finding a game on the local network: the addresses a player reads out, the datagram a hosting
// game announces itself with, and the list of games heard. The duel itself stays on TCP; this is
// a second, separate door, and everything that comes through it is outside input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_play.h"

namespace kestrane {

// One of this machine's addresses, as the system lists them.
struct LanAddress {
  std::string text;
  bool isV4 = false;
  bool isLoopback = false;
  bool isLinkLocal = false;  // fe80::/10 or 169.254/16: no use to a player on another machine
};
// The addresses worth reading out to the other player: IPv4 first, then IPv6, each in the order
// given, with no duplicates. Loopback and link-local ones only when there is nothing else, so
// that a machine with no network still shows where a game on it can be reached.
std::vector<std::string> addressesToReadOut(const std::vector<LanAddress>& addresses);
// The same, as one line for "ваш адрес"; each with the port when the duel is not on the game's
// own (in brackets for IPv6, as "адрес сервера" reads it).
std::string addressLine(const std::vector<std::string>& addresses, uint16_t port = kNetPort);

// The UDP port the announcements go to.
inline constexpr uint16_t kDiscoveryPort = 13667;
// A hosting game announces itself this often, and a game not heard for kForgetAfterMs is dropped.
inline constexpr uint32_t kAnnounceEveryMs = 1000;
inline constexpr uint32_t kForgetAfterMs = 4000;

// What a hosting game says about itself.
struct Announcement {
  uint16_t tcpPort = kNetPort;
  std::string hostName;   // plain text, at most kMaxHostNameBytes
  bool inDuel = false;    // its match against an opponent runs; otherwise it waits for one
  uint32_t instance = 0;  // a number each game picks at random, so that it knows its own voice
  bool operator==(const Announcement&) const = default;
};

// The datagram: the magic "KESTRANE", the version, the state (0 waiting, 1 in a duel), the TCP
// port (big-endian), the instance (big-endian), the name's length and the name's bytes (UTF-8).
inline constexpr std::array<uint8_t, 8> kAnnouncementMagic{'K', 'E', 'S', 'T', 'R', 'A', 'N', 'E'};
inline constexpr uint8_t kAnnouncementVersion = 1;
inline constexpr size_t kAnnouncementHeader = 8 + 1 + 1 + 2 + 4 + 1;
inline constexpr size_t kMaxHostNameBytes = 32;
inline constexpr size_t kMaxAnnouncementSize = kAnnouncementHeader + kMaxHostNameBytes;
// What the list shows of a name, in characters.
inline constexpr size_t kShownNameChars = 16;

// The datagram for `a`; a longer name is cut at a character boundary to fit.
std::vector<uint8_t> encodeAnnouncement(const Announcement& a);
// Reads a datagram. Nothing unless it is exactly one announcement of this version: the magic,
// a known state, a port from 1 up, the size the name's length says, and a name of printable
// UTF-8 (no control characters, nothing malformed or overlong).
std::optional<Announcement> readAnnouncement(const uint8_t* data, size_t size);

// A name cut to `maxChars` characters (UTF-8 aware) for showing.
std::string cutName(std::string_view name, size_t maxChars);

// A game heard on the LAN.
struct LanGame {
  std::string address;  // where the datagram came from
  Announcement announcement;
  uint32_t heardMs = 0;
  // What "адрес сервера" gets for it: the address, with the port when it is not the game's own.
  std::string serverAddress() const;
  bool operator==(const LanGame&) const = default;
};

// The games heard lately, oldest first, at most kMaxGames of them: a flood of announcements from
// many addresses replaces the ones heard longest ago and grows nothing.
class LanGameList {
 public:
  static constexpr size_t kMaxGames = 8;
  explicit LanGameList(uint32_t ownInstance = 0) : ownInstance_(ownInstance) {}
  // A datagram from `address`, read at `nowMs`. True when the list changed in what it shows.
  bool heard(const std::string& address, const uint8_t* data, size_t size, uint32_t nowMs);
  // Drops games not heard for kForgetAfterMs. True when any went.
  bool forget(uint32_t nowMs);
  const std::vector<LanGame>& games() const { return games_; }
  uint32_t ownInstance() const { return ownInstance_; }

 private:
  uint32_t ownInstance_;
  std::vector<LanGame> games_;
};

// Where the discovery hands the games it has heard: the form's network panel.
class LanEvents {
 public:
  virtual ~LanEvents() = default;
  // The list changed: a game was heard for the first time, changed its state, or went.
  virtual void showLanGames(const std::vector<LanGame>& games) = 0;
};

}  // namespace kestrane
