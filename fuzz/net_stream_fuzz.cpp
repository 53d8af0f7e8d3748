// Any bytes from a peer, cut into reads of any sizes, reaching a server's read event and then
// the remote player for a few frames: the local player's numbers stay finite. Among the reads are
// blocks a correct sender writes, whole, cut in two or torn (only their first bytes sent), and
// pings, so that re-framing after a torn block is driven as hard as plain noise: every block the
// remote player takes is one a correct sender could have written, and a whole block read at a
// piece boundary is always taken.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "net/net_play.h"
#include "net/remote_player.h"
#include "net/state_packet.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace {

using namespace kestrane;

constexpr size_t kMaxRawRead = 3000;

// One accepted connection whose bytes come from the fuzzer, a read at a time.
class FuzzConnection : public SocketConnection {
 public:
  std::deque<uint8_t> inbox;
  size_t sentBytes = 0;
  void sendBuf(const uint8_t*, size_t size) override { sentBytes += size; }
  size_t receiveBuf(uint8_t* data, size_t size) override {
    const size_t n = std::min(size, inbox.size());
    std::copy_n(inbox.begin(), n, data);
    inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
};

void requireFinite(const World& w) {
  const float values[] = {w.player.x,
                          w.player.y,
                          w.player.z,
                          w.playerHealth,
                          static_cast<float>(w.leftVectorLength),
                          static_cast<float>(w.rightVectorLength)};
  for (float v : values)
    if (!std::isfinite(v)) std::abort();
  const tnetplayer& remote = *const_cast<World&>(w).remotePlayer();
  if (!std::isfinite(remote.knockDir) || !std::isfinite(remote.knockBack)) std::abort();
}

// What the remote player holds came from whole blocks a correct sender could write, with at most
// a ping over its first four bytes.
void requireSentBlock(StateBlock state) {
  if (std::memcmp(state.data(), kPingText, kPingSize) == 0) std::fill_n(state.begin(), 4, 0);
  if (!blockCouldBeSent(state) || !blockIsFinite(state)) std::abort();
}

float anyFloat(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeFloatingPointInRange<float>(-100, 100);
  const uint32_t bits = in.ConsumeIntegral<uint32_t>();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A block as a correct sender writes it, from the fuzzer's choices.
StateBlock sentBlock(FuzzedDataProvider& in) {
  StatePacket p;
  p.leftSegmentCount = in.ConsumeIntegralInRange<int32_t>(0, kStateSegments);
  p.rightSegmentCount = in.ConsumeIntegralInRange<int32_t>(0, kStateSegments);
  p.senderHealth = in.ConsumeIntegral<int32_t>();
  p.pose = {anyFloat(in), anyFloat(in), anyFloat(in), anyFloat(in), anyFloat(in), anyFloat(in)};
  const int32_t filled = std::max(p.leftSegmentCount, p.rightSegmentCount);
  for (int32_t i = 1; i <= filled; ++i) {
    p.leftSegments[i] = {anyFloat(in), anyFloat(in), anyFloat(in)};
    p.rightSegments[i] = {anyFloat(in), anyFloat(in), anyFloat(in)};
  }
  p.mouseDx = anyFloat(in);
  p.mouseDy = anyFloat(in);
  p.leftBoost = in.ConsumeBool() ? 1.0f : 0.0f;
  p.rightBoost = in.ConsumeBool() ? 1.0f : 0.0f;
  return encodeState(p);
}

enum class Write { Raw, Whole, Split, Torn, Ping, kMaxValue = Ping };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The ports outlive the world, whose sounds hold references into the audio backend.
  ScriptedHost host;
  RecordingAudioBackend audio;
  World w;
  w.host = &host;
  w.audio = &audio;
  w.device = std::make_unique<RecordingDevice>();
  createSounds(w);
  w.units[kRemoteSlot] = std::make_unique<tnetplayer>();
  w.gameMode = kModeServer;
  w.player = {7, 0, 7, 0, 0};
  TForm1 form(w, host, host, nullptr);
  FuzzConnection connection;
  StateBlock& remoteState = w.remotePlayer()->remoteState;

  auto read = [&](const uint8_t* bytes, size_t n) {
    connection.inbox.insert(connection.inbox.end(), bytes, bytes + n);
    form.ServerSocket1ClientRead(connection);
    if (!connection.inbox.empty()) std::abort();  // a read event takes everything that came
  };

  uint32_t tick = 1;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeEnum<Write>()) {
      case Write::Raw: {
        const size_t piece = in.ConsumeIntegralInRange<size_t>(1, kMaxRawRead);
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(piece);
        read(bytes.data(), bytes.size());
        break;
      }
      case Write::Whole: {
        const StateBlock b = sentBlock(in);
        const bool atBoundary = connection.framer.pending() == 0;
        read(b.data(), b.size());
        if (atBoundary && blockIsFinite(b) && remoteState != b) std::abort();
        break;
      }
      case Write::Split: {
        const StateBlock b = sentBlock(in);
        const size_t cut = in.ConsumeIntegralInRange<size_t>(1, kStateBlockSize - 1);
        read(b.data(), cut);
        read(b.data() + cut, b.size() - cut);
        break;
      }
      case Write::Torn: {
        const StateBlock b = sentBlock(in);
        read(b.data(), in.ConsumeIntegralInRange<size_t>(1, kStateBlockSize - 1));
        break;
      }
      case Write::Ping:
        read(reinterpret_cast<const uint8_t*>(kPingText), kPingSize);
        break;
    }
    requireSentBlock(remoteState);
    const int frames = in.ConsumeIntegralInRange<int>(0, 3);
    for (int f = 0; f < frames; ++f) {
      host.setTick(tick += 30);
      w.mouseDx = in.ConsumeFloatingPointInRange<float>(-50, 50);
      updateRemotePlayer(w, *w.remotePlayer());
      static_cast<RecordingDevice&>(*w.device).clearRecords();
      requireFinite(w);
    }
  }
  return 0;
}
