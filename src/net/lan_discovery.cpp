/*
 * Picks the local addresses to show, turns an announcement into a datagram and back, and keeps the
 * list of games heard. Both directions share one UTF-8 check: the encoder drops what fails it,
 * while the reader refuses the whole datagram. LanGameList::heard passes incoming bytes through
 * readAnnouncement before touching its entries, and forget ages those entries out. Times are
 * unsigned millisecond counts that the caller supplies, so both methods must be given the same
 * clock.
 */
#include "net/lan_discovery.h"

#include <algorithm>
#include <cstring>

namespace kestrane {

std::vector<std::string> addressesToReadOut(const std::vector<LanAddress>& addresses) {
  std::vector<std::string> chosen;
  auto take = [&](bool v4, bool fallback) {
    for (const LanAddress& a : addresses) {
      if (a.isV4 != v4 || a.text.empty()) continue;
      // With `fallback` false this takes addresses that are neither loopback nor link-local; with
      // it true, only those that are one or the other.
      if ((a.isLoopback || a.isLinkLocal) != fallback) continue;
      if (std::find(chosen.begin(), chosen.end(), a.text) == chosen.end()) chosen.push_back(a.text);
    }
  };
  take(true, false);
  take(false, false);
  if (chosen.empty()) {
    take(true, true);
    take(false, true);
  }
  return chosen;
}

std::string addressLine(const std::vector<std::string>& addresses, uint16_t port) {
  std::string line;
  for (const std::string& a : addresses) {
    std::string shown = a;
    if (port != kNetPort) {
      // A colon marks IPv6, whose own colons would run into the port's without the brackets.
      const bool v6 = a.find(':') != std::string::npos;
      shown = (v6 ? "[" + a + "]" : a) + ":" + std::to_string(port);
    }
    line += (line.empty() ? "" : ", ") + shown;
  }
  return line;
}

namespace {

// The length of the UTF-8 character at `s[at]`, or 0 when it is malformed, overlong, a
// surrogate, beyond U+10FFFF or a control character (C0, DEL, C1).
size_t printableCharAt(std::string_view s, size_t at) {
  // Reads s[at] unchecked, so `at` must be below s.size().
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[at + k]); };
  const uint8_t lead = byte(0);
  if (lead < 0x20 || lead == 0x7f) return 0;
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    code = lead & 0x1fu;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    code = lead & 0x0fu;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the continuation bytes without a bounds check.
  if (at + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: D0 90 starts as 0x10 and becomes 0x410.
    code = (code << 6) | (byte(k) & 0x3fu);
  }
  // Indexed by length, the smallest code that needs that many bytes. C0 80 decodes to 0, below
  // 0x80, so it is refused as overlong.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10ffff) return 0;
  if (code >= 0xd800 && code <= 0xdfff) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;
  return length;
}

// Whether the whole name is printable UTF-8.
bool printable(std::string_view s) {
  for (size_t at = 0; at < s.size();) {
    const size_t n = printableCharAt(s, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

// The longest start of a valid UTF-8 text of at most `maxBytes` that ends on a character.
std::string_view fitBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[end] is the first byte left out. While it is a continuation byte the cut splits a character,
  // so it moves back: 31 ASCII bytes and a two-byte character cut at 32 give 31.
  size_t end = maxBytes;
  while (end > 0 && (static_cast<uint8_t>(s[end]) & 0xc0) == 0x80) --end;
  return s.substr(0, end);
}

// Highest byte first: 13666 (0x3562) in two bytes goes out as 0x35, 0x62.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

uint32_t bigEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) value = (value << 8) | p[k];
  return value;
}

}  // namespace

std::string cutName(std::string_view name, size_t maxChars) {
  size_t at = 0;
  for (size_t chars = 0; at < name.size() && chars < maxChars; ++chars) {
    const size_t n = printableCharAt(name, at);
    // A malformed or control character ends the name here, where encodeAnnouncement skips it and
    // goes on.
    if (n == 0) break;
    at += n;
  }
  return std::string(name.substr(0, at));
}

std::vector<uint8_t> encodeAnnouncement(const Announcement& a) {
  // Only what the reader takes: printable characters, cut to fit.
  std::string name;
  for (size_t at = 0; at < a.hostName.size();) {
    const size_t n = printableCharAt(a.hostName, at);
    if (n == 0) {
      // Steps one byte only, so that a valid character right after a bad byte is still found.
      ++at;
      continue;
    }
    name.append(a.hostName, at, n);
    at += n;
  }
  const std::string_view fitted = fitBytes(name, kMaxHostNameBytes);
  std::vector<uint8_t> out(kAnnouncementMagic.begin(), kAnnouncementMagic.end());
  out.push_back(kAnnouncementVersion);
  out.push_back(a.inDuel ? 1 : 0);
  putBigEndian(out, a.tcpPort, 2);
  putBigEndian(out, a.instance, 4);
  out.push_back(static_cast<uint8_t>(fitted.size()));
  out.insert(out.end(), fitted.begin(), fitted.end());
  return out;
}

std::optional<Announcement> readAnnouncement(const uint8_t* data, size_t size) {
  // The minimum size makes every fixed field below readable before the name's length is known.
  if (!data || size < kAnnouncementHeader || size > kMaxAnnouncementSize) return std::nullopt;
  if (!std::equal(kAnnouncementMagic.begin(), kAnnouncementMagic.end(), data)) return std::nullopt;
  const uint8_t* p = data + kAnnouncementMagic.size();
  if (p[0] != kAnnouncementVersion || p[1] > 1) return std::nullopt;
  Announcement a;
  a.inDuel = p[1] == 1;
  a.tcpPort = static_cast<uint16_t>(bigEndian(p + 2, 2));
  a.instance = bigEndian(p + 4, 4);
  const size_t nameSize = p[8];
  // The size must match exactly: a 5-byte name needs 22 bytes, so neither a cut datagram nor
  // trailing bytes pass.
  if (a.tcpPort == 0 || nameSize > kMaxHostNameBytes || kAnnouncementHeader + nameSize != size)
    return std::nullopt;
  a.hostName.assign(reinterpret_cast<const char*>(data + kAnnouncementHeader), nameSize);
  if (!printable(a.hostName)) return std::nullopt;
  return a;
}

std::string LanGame::serverAddress() const {
  const bool v6 = address.find(':') != std::string::npos;
  // A bare IPv6 address needs no brackets, since parseServerAddress takes more than one colon as
  // an address without a port.
  if (announcement.tcpPort == kNetPort) return address;
  const std::string port = std::to_string(announcement.tcpPort);
  return v6 ? "[" + address + "]:" + port : address + ":" + port;
}

bool LanGameList::heard(const std::string& address, const uint8_t* data, size_t size,
                        uint32_t nowMs) {
  const std::optional<Announcement> a = readAnnouncement(data, size);
  if (!a || a->instance == ownInstance_ || address.empty()) return false;
  // One entry per game: a game is its address and port.
  auto same = [&](const LanGame& g) {
    return g.address == address && g.announcement.tcpPort == a->tcpPort;
  };
  auto it = std::find_if(games_.begin(), games_.end(), same);
  if (it != games_.end()) {
    // Compared before the overwrite and without heardMs, so a repeated identical announcement
    // refreshes the time but reports no change.
    const bool changed = it->announcement != *a;
    it->announcement = *a;
    it->heardMs = nowMs;
    return changed;
  }
  if (games_.size() >= kMaxGames) {
    auto oldest = std::min_element(games_.begin(), games_.end(), [&](const auto& x, const auto& y) {
      // Compares ages, not times, so the order survives the counter's wrap: heard at 4294967000
      // and now 704 is an age of 1000. The front entry won't do, as a refreshed game keeps its
      // place.
      return nowMs - x.heardMs > nowMs - y.heardMs;
    });
    games_.erase(oldest);
  }
  games_.push_back({address, *a, nowMs});
  return true;
}

bool LanGameList::forget(uint32_t nowMs) {
  const size_t before = games_.size();
  // A game aged 3999 ms stays and one aged 4000 goes, so a few lost announcements don't remove it.
  std::erase_if(games_, [&](const LanGame& g) { return nowMs - g.heardMs >= kForgetAfterMs; });
  return games_.size() != before;
}

}  // namespace kestrane
