// The sound classes on real OpenAL Soft, heard through its wave-file output: the file holds what
// a player would hear, one channel per speaker. The output is 5.1 so that front and back can be
// told apart as well as left and right.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/platform/openal_backend.h"
#include "audio/udxaudio.h"
#include "support/real_game.h"

namespace kestrane {
namespace {

// Channels of the 5.1 output.
constexpr int kFrontLeft = 0;
constexpr int kFrontRight = 1;
constexpr int kBackLeft = 4;
constexpr int kBackRight = 5;
constexpr int kRate = 44100;

std::string testDir() {
  static const std::string dir = "/tmp/kestrane-audio-test-" + std::to_string(getpid());
  return dir;
}
std::string outputFile() {
  return testDir() + "/heard.wav";
}

// OpenAL reads its configuration once, at its first call in the process: point it at ours
// before that.
void useWaveOutput() {
  static std::once_flag once;
  std::call_once(once, [] {
    mkdir(testDir().c_str(), 0755);
    const std::string conf = testDir() + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers=wave\nchannels=surround51\nfrequency=" << kRate
                        << "\nhrtf=false\n[wave]\nfile=" << outputFile() << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
  });
}

// A mono 16-bit wave. Noise rather than a tone, so that two overlapping plays add their power
// whatever their offset.
std::string writeWave(const std::string& name, double seconds, double amplitude) {
  useWaveOutput();
  const std::string path = testDir() + "/" + name;
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return path;
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  uint32_t seed = 12345;
  for (float& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(amplitude * ((seed >> 8) / 8388608.0 - 1.0));
  }
  sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return path;
}

struct Heard {
  int channels = 0;
  std::vector<float> samples;  // interleaved
  double energy(int channel) const {
    double e = 0;
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += channels)
      e += samples[i] * samples[i];
    return e;
  }
  double total() const {
    double e = 0;
    for (int c = 0; c < channels; ++c) e += energy(c);
    return e;
  }
  double left() const { return energy(kFrontLeft) + energy(kBackLeft); }
  double right() const { return energy(kFrontRight) + energy(kBackRight); }
};

Heard readOutput() {
  Heard heard;
  SF_INFO info{};
  SNDFILE* f = sf_open(outputFile().c_str(), SFM_READ, &info);
  if (f == nullptr) return heard;
  heard.channels = info.channels;
  heard.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, heard.samples.data(), info.frames);
  sf_close(f);
  return heard;
}

// How much the output has written so far.
off_t outputBytes() {
  struct stat st {};
  return stat(outputFile().c_str(), &st) == 0 ? st.st_size : 0;
}

// Waits (a bounded while) until none of the items sounds any more, and the output has written
// out what was mixed last: two more of its periods.
void waitUntilSilent(std::initializer_list<TSound3DItem*> items) {
  waitUntil([&] {
    bool any = false;
    for (TSound3DItem* item : items) any = any || item->IsPlaying();
    return !any;
  });
  for (int period = 0; period < 2; ++period) {
    const off_t written = outputBytes();
    waitUntil([&] { return outputBytes() > written; }, 5000);
  }
}

// Runs a scene on a fresh backend and returns what was heard; the output file is complete once
// the collection has closed the performance down.
Heard hear(const std::function<void(TSound3DCollection&, TSound3DListener&)>& scene) {
  useWaveOutput();
  std::unique_ptr<AudioBackend> backend = createOpenAlBackend();
  {
    TSound3DCollection collection(*backend, &TSound3DItem::Create);
    scene(collection, *collection.Listener());
  }
  return readOutput();
}

// One shot, played the game's way: buffer and listener placed, one commit, then the play.
Heard shotFrom(Vector3 source, Vector3 listenerAt) {
  const std::string wave = writeWave("shot.wav", 0.2, 0.3);
  return hear([&](TSound3DCollection& sounds, TSound3DListener& listener) {
    TSound3DItem* shot = addSound(sounds, wave);
    shot->SetLooped(false);
    shot->BufferParam()->SetPosition(source);
    listener.ListenerParam()->SetPosition(listenerAt);
    listener.CommitDeferredSettings();
    shot->Play();
    waitUntilSilent({shot});
  });
}

TEST(OpenAlSound, ASoundAtTheLeftIsHeardOnTheLeftAndAtTheRightOnTheRight) {
  struct Case {
    Vector3 source, listener;
    bool left;
  };
  const Case cases[] = {
      {{-5, 0, 0}, {0, 0, 0}, true},
      {{5, 0, 0}, {0, 0, 0}, false},
      {{7, 1, 2}, {10, 1, 2}, true},  // the listener's place counts, not the origin
      {{-7, 1, 2}, {-10, 1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.x);
    const Heard heard = shotFrom(c.source, c.listener);
    ASSERT_EQ(heard.channels, 6);
    const double near = c.left ? heard.left() : heard.right();
    const double far = c.left ? heard.right() : heard.left();
    EXPECT_GT(near, 1.0);
    EXPECT_GT(near, 10 * far);
  }
}

// The game's z runs forward: a sound ahead is heard from the front speakers, one behind from the
// back ones.
TEST(OpenAlSound, ASoundAheadIsHeardInFrontAndOneBehindAtTheBack) {
  const Heard ahead = shotFrom({-3, 0, 3}, {0, 0, 0});
  const Heard behind = shotFrom({-3, 0, -3}, {0, 0, 0});
  EXPECT_GT(ahead.energy(kFrontLeft), 3 * ahead.energy(kBackLeft));
  EXPECT_GT(behind.energy(kBackLeft), 3 * behind.energy(kFrontLeft));
}

TEST(OpenAlSound, APositionIsHeardOnlyAfterTheCommit) {
  const std::string wave = writeWave("shot.wav", 0.2, 0.3);
  const Heard heard = hear([&](TSound3DCollection& sounds, TSound3DListener& listener) {
    TSound3DItem* shot = addSound(sounds, wave);
    shot->SetLooped(false);
    shot->BufferParam()->SetPosition({-5, 0, 0});
    listener.CommitDeferredSettings();
    shot->BufferParam()->SetPosition({5, 0, 0});  // deferred: never committed
    shot->Play();
    waitUntilSilent({shot});
  });
  EXPECT_GT(heard.left(), 10 * heard.right());
}

TEST(OpenAlSound, TwoQuickPlaysOfOneItemBothSound) {
  const std::string wave = writeWave("slap.wav", 0.3, 0.2);
  auto plays = [&](int count) {
    return hear([&](TSound3DCollection& sounds, TSound3DListener& listener) {
      TSound3DItem* slap = addSound(sounds, wave);
      slap->SetLooped(false);
      slap->BufferParam()->SetPosition({0, 0, 1});
      listener.CommitDeferredSettings();
      for (int i = 0; i < count; ++i) slap->Play();
      EXPECT_TRUE(slap->IsPlaying());
      waitUntilSilent({slap});
    });
  };
  const double once = plays(1).total();
  const double twice = plays(2).total();
  ASSERT_GT(once, 1.0);
  // Two voices add at least their power; one cut short by the other would add at most a little.
  EXPECT_GT(twice, 1.7 * once);
}

TEST(OpenAlSound, ManyMorePlaysThanVoicesKeepTheLatestSounding) {
  const std::string wave = writeWave("step.wav", 0.3, 0.1);
  hear([&](TSound3DCollection& sounds, TSound3DListener& listener) {
    TSound3DItem* step = addSound(sounds, wave);
    step->SetLooped(false);
    listener.CommitDeferredSettings();
    for (int i = 0; i < 100; ++i) step->Play();
    EXPECT_TRUE(step->IsPlaying());
  });
}

TEST(OpenAlSound, AMissingOrBrokenWavePlaysSilenceWithoutError) {
  const std::string broken = testDir() + "/broken.wav";
  std::ofstream(broken) << "RIFF....WAVEfmt this is not a wave";
  for (const std::string& wave : {testDir() + "/no-such.wav", broken}) {
    SCOPED_TRACE(wave);
    testing::internal::CaptureStderr();
    const Heard heard = hear([&](TSound3DCollection& sounds, TSound3DListener& listener) {
      TSound3DItem* item = addSound(sounds, wave);
      item->SetLooped(false);
      item->BufferParam()->SetPosition({1, 0, 0});
      listener.CommitDeferredSettings();
      item->Play();
      EXPECT_FALSE(item->IsPlaying());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(wave), std::string::npos) << said;
    ASSERT_EQ(heard.channels, 6);
    EXPECT_FALSE(heard.samples.empty());
    EXPECT_EQ(heard.total(), 0.0);
  }
}

TEST(OpenAlSound, NoOutputMeansSilenceSaidOnce) {
  useWaveOutput();
  // The output cannot be opened where a folder stands in the way of its file.
  std::remove(outputFile().c_str());
  ASSERT_EQ(mkdir(outputFile().c_str(), 0755), 0);
  const std::string wave = writeWave("get.wav", 0.1, 0.3);
  testing::internal::CaptureStderr();
  {
    std::unique_ptr<AudioBackend> backend = createOpenAlBackend();
    for (int run = 0; run < 2; ++run) {
      TSound3DCollection sounds(*backend, &TSound3DItem::Create);
      TSound3DListener* listener = sounds.Listener();
      TSound3DItem* hit = addSound(sounds, wave);
      hit->SetLooped(false);
      hit->BufferParam()->SetPosition({1, 2, 3});
      listener->ListenerParam()->SetPosition({0, 0, 0});
      listener->CommitDeferredSettings();
      hit->Play();
      EXPECT_FALSE(hit->IsPlaying());
    }
  }
  const std::string said = testing::internal::GetCapturedStderr();
  rmdir(outputFile().c_str());
  const std::string message = "no sound";
  const size_t first = said.find(message);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(message, first + 1), std::string::npos) << said;
}

}  // namespace
}  // namespace kestrane
