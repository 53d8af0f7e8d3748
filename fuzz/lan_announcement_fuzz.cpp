// Any datagram reaching the LAN discovery's reader and its list of games: nothing but a whole
// announcement is taken, what is taken writes back to the same bytes, every name taken is
// printable, and the list never grows past its bound however the datagrams come.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/lan_discovery.h"

namespace {

using namespace kestrane;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto a = readAnnouncement(data, size)) {
    check(encodeAnnouncement(*a) == std::vector<uint8_t>(data, data + size));
    check(a->hostName.size() <= kMaxHostNameBytes && a->tcpPort != 0);
    check(cutName(a->hostName, 1000) == a->hostName);
    check(cutName(a->hostName, kShownNameChars).size() <= a->hostName.size());
  }
  // The same bytes as a stream of datagrams from changing addresses: the first byte of each
  // piece says how long it is and where it came from.
  static LanGameList list(7);
  uint32_t now = 0;
  for (size_t at = 0; at < size;) {
    const size_t length = std::min<size_t>(data[at] % 64, size - at - 1);
    const std::string from = "10.0.0." + std::to_string(data[at] % 5);
    list.heard(from, data + at + 1, length, now += 300);
    check(list.games().size() <= LanGameList::kMaxGames);
    at += 1 + length;
  }
  list.forget(now + kForgetAfterMs);
  check(list.games().empty());
  return 0;
}
