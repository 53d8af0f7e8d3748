// Any bytes from a peer, cut into reads of any sizes, reaching a server's read event and then
// the remote player for a few frames: the local player's numbers stay finite.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "app/form.h"
#include "base/world.h"
#include "net/net_play.h"
#include "net/remote_player.h"
#include "support/recording_audio_backend.h"
#include "support/recording_device.h"
#include "support/scripted_host.h"

namespace {

using namespace kestrane;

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
  const float values[] = {w.player.x,         w.player.y,
                          w.player.z,         w.playerHealth,
                          static_cast<float>(w.leftVectorLength),
                          static_cast<float>(w.rightVectorLength)};
  for (float v : values)
    if (!std::isfinite(v)) std::abort();
  const tnetplayer& remote = *const_cast<World&>(w).remotePlayer();
  if (!std::isfinite(remote.knockDir) || !std::isfinite(remote.knockBack)) std::abort();
}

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

  uint32_t tick = 1;
  while (in.remaining_bytes() > 0) {
    const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 3000);
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(piece);
    connection.inbox.insert(connection.inbox.end(), bytes.begin(), bytes.end());
    form.ServerSocket1ClientRead(connection);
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
