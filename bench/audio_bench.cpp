// What sound costs the game on OpenAL Soft, heard through its wave-file output (so the figures
// do not depend on this machine's sound card): the start-up of the four sounds, one shot played
// the game's way (buffer and listener placed, one commit, the play), a plain play, an IsPlaying
// query, a commit with nothing to apply, and the close-down. The frame tick is 30 ms; each of
// these should be a small fraction of it. Prints `name: value` lines.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "audio/platform/openal_backend.h"
#include "audio/udxaudio.h"

namespace kestrane {
namespace {

constexpr int kRepeats = 2000;

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, double microseconds) {
  std::printf("%s: %.1f us\n", name, microseconds);
}

int run() {
  const std::string dir = "/tmp/kestrane-audio-bench-" + std::to_string(getpid());
  const std::string conf = dir + ".conf";
  std::ofstream(conf) << "[general]\ndrivers=wave\n[wave]\nfile=" << dir << ".wav\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  const std::string data = KESTRANE_DATA_DIR;

  std::unique_ptr<AudioBackend> backend = createOpenAlBackend();
  std::unique_ptr<TSound3DCollection> sounds;
  TSound3DListener* listener = nullptr;
  TSound3DItem* shot = nullptr;
  const double startUp = secondsOf([&] {
    sounds = std::make_unique<TSound3DCollection>(*backend, &TSound3DItem::Create);
    listener = sounds->Listener();
    for (const char* name : {"shot.wav", "slap.wav", "step.wav", "get.wav"}) {
      TSound3DItem* item = addSound(*sounds, data + "/" + name);
      item->SetLooped(false);
      if (shot == nullptr) shot = item;
    }
  });
  report("start-up of the four sounds", startUp * 1e6);

  const double positioned = secondsOf([&] {
    for (int i = 0; i < kRepeats; ++i) {
      shot->BufferParam()->SetPosition({static_cast<float>(i % 50) - 25, 0, 5});
      listener->ListenerParam()->SetPosition({0, 0, static_cast<float>(i % 7)});
      listener->CommitDeferredSettings();
      shot->Play();
    }
  });
  report("a shot played the game's way (place, commit, play)", positioned / kRepeats * 1e6);

  const double plain = secondsOf([&] {
    for (int i = 0; i < kRepeats; ++i) shot->Play();
  });
  report("a plain play", plain / kRepeats * 1e6);

  bool any = false;
  const double query = secondsOf([&] {
    for (int i = 0; i < kRepeats; ++i) any = shot->IsPlaying() || any;
  });
  report("IsPlaying", query / kRepeats * 1e6);

  const double commit = secondsOf([&] {
    for (int i = 0; i < kRepeats; ++i) listener->CommitDeferredSettings();
  });
  report("a commit with nothing deferred", commit / kRepeats * 1e6);

  const double closeDown = secondsOf([&] { sounds.reset(); });
  report("close-down", closeDown * 1e6);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
  std::remove(conf.c_str());
  std::remove((dir + ".wav").c_str());
  return any ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace kestrane

int main() {
  return kestrane::run();
}
