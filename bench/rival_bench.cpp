// What the rival's update costs the frame on the processor alone (a device that draws nothing):
// her body and her vectors at the lengths a fight leaves them (one long, three short: 55
// segments), and at the most there can be (four full vectors: 100 segments), each segment placed,
// tested against the player and handed to the device. The frame tick is 30 ms. Prints
// `name: value` lines.
#include <chrono>
#include <cstdio>
#include <memory>

#include "base/world.h"
#include "bench_support.h"
#include "game/rival.h"
#include "game/unit.h"

namespace kestrane {
namespace {

constexpr int kFrames = 20000;

// Counts the draws, and makes meshes of one subset.
class NullDevice : public NullGraphicsDevice {
 public:
  struct NullMesh : Mesh {
    uint32_t subsetCount() const override { return 1; }
  };
  void drawSubset(const Mesh&, uint32_t) override { ++draws; }
  MeshPtr createMesh(const MeshData&) override { return std::make_shared<NullMesh>(); }
  long draws = 0;
};

// Microseconds per update with the lengths given, held there every frame; the player stands
// beyond the near range, so nothing grows, shrinks or strikes.
double microsecondsPerUpdate(const std::array<float, 5>& lengths, long* segments) {
  World w;
  IdleHost host;
  w.host = &host;
  auto device = std::make_unique<NullDevice>();
  NullDevice* d = device.get();
  w.device = std::move(device);
  w.bulletModel.mesh = d->createMesh({});
  w.bulletModel.count = 1;
  w.bulletModel.materials.resize(1);
  tanimodel body;
  body.frameCount = 1;
  body.frames[0].mesh = d->createMesh({});
  body.frames[0].count = 1;
  body.frames[0].materials.resize(1);
  w.units[kRivalSlot] = std::make_unique<tveyrin>();
  tveyrin& rival = *w.rival();
  rival.model = &body;
  rival.health = 100;
  rival.x = 0;
  rival.z = 0;
  rival.jumpTimer = 1e9;  // falling for ever: no take-off draws, her height stays put
  rival.attackVector = 1;
  w.player = {-3, 0, -20, 0, 0};
  for (int k = 1; k <= 4; ++k)
    for (int i = 1; i <= 25; ++i) rival.vectorTrail[k][i]._41 = static_cast<float>(i);

  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < kFrames; ++f) {
    host.tick = static_cast<uint32_t>(30 * f + 1);
    rival.x = 0;
    rival.z = 0;
    rival.firePause = 1000;
    rival.vectorLength = lengths;
    updateRival(w, rival);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *segments = (d->draws - kFrames) / kFrames;
  return seconds / kFrames * 1e6;
}

void report(const char* name, const std::array<float, 5>& lengths) {
  long segments = 0;
  const double us = microsecondsPerUpdate(lengths, &segments);
  std::printf("%s (%ld segments): %.2f us per frame\n", name, segments, us);
}

}  // namespace
}  // namespace kestrane

int main() {
  kestrane::report("rival update, fighting lengths", {0, 25, 10, 10, 10});
  kestrane::report("rival update, four full vectors", {0, 25, 25, 25, 25});
  kestrane::report("rival update, no vectors", {0, 0, 0, 0, 0});
  return 0;
}
