// The real game on the virtual display, its sound recorded by OpenAL's wave-file output: the
// duel gunman's first shot, five seconds into a "1 на 1" match, is in the recording.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/real_game.h"

namespace kestrane {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBytesPerSample = 4;  // the output writes 32-bit floats
// The gunman's first shot comes this long after the match starts.
constexpr double kFirstShotSeconds = 5.0;

// What the output has written so far: the samples after the header's "data" tag, however far
// the file has got (the header's sizes are only filled in when the output closes).
struct Recording {
  std::vector<float> samples;  // interleaved, kChannels
  size_t frames() const { return samples.size() / kChannels; }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t dataOffset(const std::string& bytes) {
  const size_t tag = bytes.find("data", 12);
  return tag == std::string::npos ? std::string::npos : tag + 8;
}

Recording readRecording(const std::string& path) {
  Recording r;
  const std::string bytes = readFile(path);
  const size_t offset = dataOffset(bytes);
  if (offset == std::string::npos || offset > bytes.size()) return r;
  const size_t frames = (bytes.size() - offset) / (kChannels * kBytesPerSample);
  r.samples.resize(frames * kChannels);
  std::memcpy(r.samples.data(), bytes.data() + offset, r.samples.size() * sizeof(float));
  return r;
}

// Frames written so far, from the file's size alone.
size_t framesWritten(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  const std::string head = readFile(path).substr(0, 256);
  const size_t offset = dataOffset(head);
  if (offset == std::string::npos || static_cast<size_t>(st.st_size) < offset) return 0;
  return (static_cast<size_t>(st.st_size) - offset) / (kChannels * kBytesPerSample);
}

// A wave file's first channel at the output's rate (linear interpolation).
std::vector<float> readAtOutputRate(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> raw(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, raw.data(), info.frames);
  sf_close(f);
  std::vector<float> mono(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = raw[i * info.channels];
  const double step = static_cast<double>(info.samplerate) / kRate;
  std::vector<float> out(static_cast<size_t>(mono.size() / step));
  for (size_t i = 0; i < out.size(); ++i) {
    const double at = i * step;
    const size_t k = static_cast<size_t>(at);
    const double frac = at - k;
    const float next = k + 1 < mono.size() ? mono[k + 1] : 0.0f;
    out[i] = static_cast<float>(mono[k] * (1 - frac) + next * frac);
  }
  return out;
}

// The first frame from `from` on whose 10 ms around it carry sound; frames() if none.
size_t firstSound(const Recording& r, size_t from) {
  constexpr size_t kWindow = kRate / 100;
  for (size_t start = from; start + kWindow <= r.frames(); start += kWindow) {
    double e = 0;
    for (size_t i = start * kChannels; i < (start + kWindow) * kChannels; ++i)
      e += r.samples[i] * r.samples[i];
    if (e / kWindow > 1e-6) return start;
  }
  return r.frames();
}

// How well the louder channel at `at` (give or take `slack` frames) matches `wave`: the best
// normalised correlation, 1 for a scaled copy.
double bestMatch(const Recording& r, const std::vector<float>& wave, size_t at, size_t slack) {
  double e0 = 0, e1 = 0;
  for (size_t i = at; i < std::min(r.frames(), at + wave.size()); ++i) {
    e0 += r.samples[i * kChannels] * r.samples[i * kChannels];
    e1 += r.samples[i * kChannels + 1] * r.samples[i * kChannels + 1];
  }
  const int channel = e0 >= e1 ? 0 : 1;
  double waveEnergy = 0;
  for (float s : wave) waveEnergy += s * s;
  double best = 0;
  for (size_t lag = at > slack ? at - slack : 0; lag <= at + slack; ++lag) {
    if (lag + wave.size() > r.frames()) break;
    double dot = 0, energy = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
      const float s = r.samples[(lag + i) * kChannels + channel];
      dot += s * wave[i];
      energy += s * s;
    }
    if (energy > 0 && waveEnergy > 0) best = std::max(best, dot / std::sqrt(energy * waveEnergy));
  }
  return best;
}

TEST(GameSoundReal, TheDuelGunmansFirstShotIsHeard) {
  const std::string dir = "/tmp/kestrane-game-sound-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  const std::string heard = dir + "/game.wav";
  const std::string conf = dir + "/alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=float32\n"
                      << "frequency=" << kRate << "\nhrtf=false\n[wave]\nfile=" << heard << "\n";
  // The game inherits this; OpenAL in this process, if any, has read its configuration already
  // or reads its own (the other sound tests set it again before their first OpenAL call).
  setenv("ALSOFT_CONF", conf.c_str(), 1);

  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  ASSERT_GT(framesWritten(heard), 0u) << "the game opened no sound output\n" << game.log();
  const RealGame::Geometry screen = RealGame::screenSize();
  ASSERT_TRUE(game.pickFromMenu(Component::Button1)) << game.log();  // "1 на 1"
  // A click on the arena starts the match, and the gunman's timer with it.
  game.click(screen.width / 2, screen.height / 2);
  const size_t matchStart = framesWritten(heard);

  // Let the recording run well past the first shot (bounded: the output writes in real time).
  const size_t enough = matchStart + static_cast<size_t>((kFirstShotSeconds + 4) * kRate);
  waitUntil([&] { return framesWritten(heard) >= enough; }, 30000);
  EXPECT_TRUE(game.running());
  game.stop();

  const Recording recording = readRecording(heard);
  ASSERT_GE(recording.frames(), enough) << game.log();
  const size_t shot = firstSound(recording, matchStart);
  ASSERT_LT(shot, recording.frames()) << "nothing was heard in the match";
  const double seconds = static_cast<double>(shot - matchStart) / kRate;
  std::printf("first sound %.2f s into the match\n", seconds);
  // Nothing sounds before the gunman fires (the player stands still), and he fires first about
  // five seconds in.
  EXPECT_GT(seconds, kFirstShotSeconds - 1);
  EXPECT_LT(seconds, kFirstShotSeconds + 3);
  // And what is heard then is the shot's wave, as loud as distance and direction leave it.
  const std::vector<float> wave = readAtOutputRate(std::string(KESTRANE_DATA_DIR) + "/shot.wav");
  ASSERT_FALSE(wave.empty());
  const double match = bestMatch(recording, wave, shot, kRate / 20);
  std::printf("match with shot.wav %.3f\n", match);
  EXPECT_GT(match, 0.8);
}

// Records what the game plays into a wave file of its own, by OpenAL's wave output.
std::string recordInto(const std::string& name) {
  const std::string dir = "/tmp/kestrane-game-sound-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  const std::string heard = dir + "/" + name + ".wav";
  const std::string conf = dir + "/" + name + ".conf";
  std::ofstream(conf) << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=float32\n"
                      << "frequency=" << kRate << "\nhrtf=false\n[wave]\nfile=" << heard << "\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  return heard;
}

// One footstep found in a recording: where it starts and how loud it is (both channels).
struct Footstep {
  size_t at = 0;
  double level = 0;
};

// Every footstep heard on its own from `from` on: each sound that matches the step's wave closely
// (a step that began while another still sounded is passed over), with the scale of the wave
// that fits it best.
std::vector<Footstep> footsteps(const Recording& r, const std::vector<float>& wave, size_t from) {
  std::vector<Footstep> found;
  double waveEnergy = 0;
  for (float s : wave) waveEnergy += s * s;
  constexpr size_t kSlack = kRate / 100;
  for (size_t at = firstSound(r, from); at + wave.size() + kSlack < r.frames();
       at = firstSound(r, at + wave.size())) {
    double bestMatch = 0, bestLevel = 0;
    size_t bestLag = at;
    for (size_t lag = at > kSlack ? at - kSlack : 0; lag <= at + kSlack; ++lag) {
      double dot[kChannels] = {0, 0}, energy = 0;
      for (size_t i = 0; i < wave.size(); ++i) {
        for (int c = 0; c < kChannels; ++c) {
          const float s = r.samples[(lag + i) * kChannels + c];
          dot[c] += s * wave[i];
          energy += s * s;
        }
      }
      const double level = std::sqrt(dot[0] * dot[0] + dot[1] * dot[1]) / waveEnergy;
      const double match = energy > 0 ? level * std::sqrt(waveEnergy / energy) : 0;
      if (match > bestMatch) {
        bestMatch = match;
        bestLevel = level;
        bestLag = lag;
      }
    }
    if (bestMatch > 0.9) found.push_back({bestLag, bestLevel});
  }
  return found;
}

TEST(GameSoundReal, FootstepsWhileWalkingStraightKeepTheirLoudness) {
  const std::string heard = recordInto("walk");
  RealGame game(KESTRANE_EXECUTABLE, KESTRANE_DATA_DIR);
  ASSERT_TRUE(game.start()) << game.log();
  ASSERT_GT(framesWritten(heard), 0u) << "the game opened no sound output\n" << game.log();
  // A server with no peer: nobody shoots or strikes, so the steps are all there is to hear.
  ASSERT_TRUE(game.pickFromMenu(Component::Button9)) << game.log();  // "создать"
  const RealGame::Geometry screen = RealGame::screenSize();
  game.click(screen.width / 2, screen.height / 2);
  ASSERT_TRUE(game.waitForScreen(arenaShown)) << game.log();
  const size_t walkStart = framesWritten(heard);
  // Ten seconds straight ahead: from (-7, -7) some 16 units along z, past the arena's middle.
  game.holdKey("w");
  RealGame::sleepMs(10000);
  game.releaseKey("w");
  const size_t enough = framesWritten(heard) + kRate / 2;
  waitUntil([&] { return framesWritten(heard) >= enough; }, 5000);
  EXPECT_TRUE(game.running());
  game.stop();

  const Recording recording = readRecording(heard);
  const std::vector<float> wave = readAtOutputRate(std::string(KESTRANE_DATA_DIR) + "/step.wav");
  ASSERT_FALSE(wave.empty());
  const std::vector<Footstep> steps = footsteps(recording, wave, walkStart);
  ASSERT_GE(steps.size(), 4u) << "too few footsteps heard on their own";
  double quietest = steps[0].level, loudest = steps[0].level;
  for (const Footstep& f : steps) {
    quietest = std::min(quietest, f.level);
    loudest = std::max(loudest, f.level);
    std::printf("footstep at %.2f s: %.4f\n", static_cast<double>(f.at - walkStart) / kRate,
                f.level);
  }
  EXPECT_GT(quietest, 0);
  EXPECT_LE(loudest, quietest * 1.2);
}

}  // namespace
}  // namespace kestrane
