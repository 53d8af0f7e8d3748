#include "net/net_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/world.h"

namespace kestrane {

void BlockFramer::append(const uint8_t* data, size_t size) {
  readStart_ = buffer_.size();
  buffer_.insert(buffer_.end(), data, data + size);
}

void BlockFramer::consume(size_t count) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
  readStart_ = readStart_ > count ? readStart_ - count : 0;
}

BlockFramer::Piece BlockFramer::next(StateBlock& out) {
  for (;;) {
    if (buffer_.size() >= kPingSize && std::memcmp(buffer_.data(), kPingText, kPingSize) == 0) {
      std::copy_n(buffer_.begin(), kPingSize, out.begin());
      consume(kPingSize);
      return Piece::Ping;
    }
    if (buffer_.size() < kStateBlockSize) return Piece::None;
    StateBlock piece;
    std::copy_n(buffer_.begin(), kStateBlockSize, piece.begin());
    if (blockCouldBeSent(piece)) {
      out = piece;
      consume(kStateBlockSize);
      return Piece::Block;
    }
    // Framed wrong: part of a block went missing before this piece. The start of the latest read
    // is the likeliest boundary; failing that, the next read is.
    ++realignments_;
    const size_t skip = readStart_ > 0 && readStart_ < buffer_.size() ? readStart_ : buffer_.size();
    droppedBytes_ += skip;
    consume(skip);
    if (buffer_.empty()) return Piece::None;
  }
}

bool blockCouldBeSent(const StateBlock& block) {
  const StatePacket p = decodeState(block);
  auto countOk = [](int32_t n) { return n >= 0 && n <= kStateSegments; };
  // Re-encoding writes every field back and zeroes the reserved bytes of the segment entries, so
  // it gives the same bytes exactly when those are all zero.
  return countOk(p.leftSegmentCount) && countOk(p.rightSegmentCount) && encodeState(p) == block;
}

bool blockIsFinite(const StateBlock& block) {
  const StatePacket p = decodeState(block);
  auto finite = [](std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
  };
  if (!finite({p.pose.worldX, p.pose.worldY, p.pose.worldZ, p.pose.flipAngle, p.pose.yaw,
               p.pose.rollAngle, p.mouseDx, p.mouseDy, p.leftBoost, p.rightBoost}))
    return false;
  for (int32_t i = 1; i <= kStateSegments; ++i) {
    const SegmentEntry& l = p.leftSegments[i];
    const SegmentEntry& r = p.rightSegments[i];
    if (!finite({l.x, l.y, l.z, r.x, r.y, r.z})) return false;
  }
  return true;
}

void sendState(World& w, SocketConnection& socket) {
  fillPoseAndHealth(w);
  const StateBlock block = encodeState(w.statePacket);
  socket.sendBuf(block.data(), block.size());
}

void sendClientState(World& w) {
  if (w.clientSocket) sendState(w, *w.clientSocket);
}

namespace {

void activateClient(World& w, const std::string& address) {
  ClientSocketPort* client = w.clientSocket;
  if (!client) return;
  if (client->active() && client->host() != address) client->setActive(false);
  client->setHost(address);
  client->setActive(true);
}

// Everything that has arrived on `socket`, cut into whole pieces. A block replaces the remote
// player's state; a ping is written over the start of it, as a block that has only begun. A
// block with a number that is not finite is dropped, so a broken or hostile peer can never make
// the local player's position, health or vectors NaN. `answer` runs once per piece.
// A report counts only during a match: between matches the winner's box may still be open, or
// the loser's, whose blocks go on saying it is beaten.
void notePeerReport(const World& w, tnetplayer& remote) {
  if (!w.matchRunning) return;
  remote.peerHeardThisMatch = true;
  remote.peerHeardSinceTick = true;
  if (senderHealthOf(remote.remoteState) > 0)
    remote.peerAliveThisMatch = true;
  else if (remote.peerAliveThisMatch)
    remote.peerBeatenThisMatch = true;
}

template <typename Answer>
void receivePieces(World& w, SocketConnection& socket, Answer answer) {
  StateBlock chunk;
  StateBlock piece;
  while (const size_t n = socket.receiveBuf(chunk.data(), chunk.size())) {
    socket.framer.append(chunk.data(), n);
    for (;;) {
      const BlockFramer::Piece kind = socket.framer.next(piece);
      if (kind == BlockFramer::Piece::None) break;
      tnetplayer* remote = w.remotePlayer();
      if (remote) {
        if (kind == BlockFramer::Piece::Ping) {
          std::copy_n(piece.begin(), kPingSize, remote->remoteState.begin());
        } else if (blockIsFinite(piece)) {
          remote->remoteState = piece;
          notePeerReport(w, *remote);
        }
      }
      answer();
    }
  }
}

}  // namespace

std::optional<uint16_t> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::optional<ServerAddress> parseServerAddress(std::string_view text, uint16_t defaultPort) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  ServerAddress address{std::string(text), defaultPort};
  std::string_view portText;
  bool hasPort = false;
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else if (const size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One colon: host and port. More than one is an IPv6 address with no port.
    address.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
    hasPort = true;
  }
  if (address.host.empty()) return std::nullopt;
  if (hasPort) {
    const std::optional<uint16_t> port = parsePort(portText);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

void startPeerWatch(World& w) {
  if (tnetplayer* remote = w.remotePlayer()) {
    remote->peerAliveThisMatch = false;
    remote->peerBeatenThisMatch = false;
    remote->peerHeardThisMatch = false;
    remote->peerHeardSinceTick = false;
    remote->peerConnectionClosed = false;
    remote->answersHeld = false;
  }
}

namespace {
const tnetplayer* remoteOf(const World& w) {
  return static_cast<const tnetplayer*>(w.units[kRemoteSlot].get());
}
}  // namespace

bool peerBeaten(const World& w) {
  const tnetplayer* remote = remoteOf(w);
  return isNetworkMode(w.gameMode) && remote && remote->peerBeatenThisMatch;
}

void connectClient(World& w, const std::string& address) {
  activateClient(w, address);
}

void listenServer(World& w) {
  if (w.clientSocket) w.clientSocket->setActive(false);
  if (w.serverSocket) w.serverSocket->setActive(true);
}

void sendPing(World& w, const std::string& address) {
  activateClient(w, address);
  // Written at once: while the connection is still being made it is dropped.
  if (w.clientSocket) w.clientSocket->sendText(kPingText);
}

void receiveClientPieces(World& w, SocketConnection& socket) {
  receivePieces(w, socket, [] {});
}

void receiveServerPieces(World& w, SocketConnection& socket) {
  receivePieces(w, socket, [&] {
    const tnetplayer* remote = w.remotePlayer();
    if (!remote || !remote->answersHeld) sendState(w, socket);
  });
}

bool peerHeard(const World& w) {
  const tnetplayer* remote = remoteOf(w);
  return remote && remote->peerHeardThisMatch;
}

std::string peerCounterText(const World& w) {
  if (!peerHeard(w)) return kNoReport;
  return std::to_string(senderHealthOf(remoteOf(w)->remoteState));
}

void notePeerConnectionClosed(World& w) {
  tnetplayer* remote = w.remotePlayer();
  if (remote && w.matchRunning && isNetworkMode(w.gameMode)) remote->peerConnectionClosed = true;
}

PeerPresence watchPeer(World& w) {
  tnetplayer* remote = w.remotePlayer();
  if (!remote) return PeerPresence::Present;
  const uint32_t now = w.host->tickCount();
  if (remote->peerHeardSinceTick) {
    remote->peerHeardSinceTick = false;
    remote->peerLastHeardMs = now;
  }
  if (remote->peerConnectionClosed) return PeerPresence::Closed;
  // Unsigned: the count wraps after 49 days and the difference still holds.
  if (remote->peerHeardThisMatch && now - remote->peerLastHeardMs >= kPeerSilenceMs)
    return PeerPresence::Silent;
  return PeerPresence::Present;
}

void holdAnswers(World& w) {
  if (tnetplayer* remote = w.remotePlayer()) remote->answersHeld = true;
}

bool hostingInDuel(const World& w) {
  return w.matchRunning && w.gameMode == kModeServer && w.serverSocket && w.serverSocket->hasPeer();
}

std::string cancelNetwork(World& w) {
  if (w.serverSocket && w.serverSocket->active()) {
    const bool hadPeer = w.serverSocket->hasPeer();
    w.serverSocket->setActive(false);
    return hadPeer ? "сервер остановлен, соединение закрыто" : "сервер остановлен";
  }
  if (ClientSocketPort* client = w.clientSocket; client && client->active()) {
    const bool up = client->connected();
    const std::string host = client->host();
    client->setActive(false);
    return up ? "соединение с " + host + " закрыто" : "подключение к " + host + " отменено";
  }
  return {};
}

}  // namespace kestrane
