// The four sounds, decoded with libsndfile as the game's audio backend decodes them: short 16-bit
// mono PCM, clearly audible, never clipped, and each with its own character.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Decoded {
  SF_INFO info{};
  std::vector<short> samples;
};

Decoded decode(const std::string& name) {
  Decoded d;
  std::string path = std::string(KESTRANE_DATA_DIR) + "/" + name;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &d.info);
  EXPECT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
  if (!f) return d;
  d.samples.resize(static_cast<size_t>(d.info.frames * d.info.channels));
  sf_count_t got = sf_read_short(f, d.samples.data(), static_cast<sf_count_t>(d.samples.size()));
  d.samples.resize(static_cast<size_t>(got));
  sf_close(f);
  return d;
}

double peak(const Decoded& d) {
  int m = 0;
  for (short s : d.samples) m = std::max(m, std::abs(static_cast<int>(s)));
  return m / 32768.0;
}

double rms(const Decoded& d) {
  double sum = 0;
  for (short s : d.samples) sum += static_cast<double>(s) * s;
  return d.samples.empty() ? 0 : std::sqrt(sum / d.samples.size()) / 32768.0;
}

// Sign changes per second over the loud part: a rough measure of how bright a sound is.
double crossingsPerSecond(const Decoded& d) {
  int crossings = 0;
  size_t counted = 0;
  int threshold = static_cast<int>(peak(d) * 32768 * 0.05);
  for (size_t i = 1; i < d.samples.size(); ++i) {
    if (std::abs(d.samples[i]) < threshold && std::abs(d.samples[i - 1]) < threshold) continue;
    ++counted;
    if ((d.samples[i] < 0) != (d.samples[i - 1] < 0)) ++crossings;
  }
  return counted ? crossings * static_cast<double>(d.info.samplerate) / counted : 0;
}

class EverySound : public ::testing::TestWithParam<const char*> {};

TEST_P(EverySound, IsShortMonoSixteenBitAudibleAndUnclipped) {
  Decoded d = decode(GetParam());
  EXPECT_EQ(d.info.channels, 1);
  EXPECT_EQ(d.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_TRUE(d.info.samplerate == 22050 || d.info.samplerate == 44100) << d.info.samplerate;
  double seconds = static_cast<double>(d.info.frames) / d.info.samplerate;
  EXPECT_GE(seconds, 0.05);
  EXPECT_LE(seconds, 1.0);
  EXPECT_GT(peak(d), 0.3);
  EXPECT_LT(peak(d), 0.95) << "headroom: no sample at full scale";
  EXPECT_GT(rms(d), 0.02);
  // It starts at once (a hit is heard on the tick it happens) and ends in silence (no click).
  size_t firstLoud = 0;
  while (firstLoud < d.samples.size() && std::abs(d.samples[firstLoud]) < 3000) ++firstLoud;
  EXPECT_LT(static_cast<double>(firstLoud) / d.info.samplerate, 0.03);
  EXPECT_LT(std::abs(d.samples.back()), 100);
}

INSTANTIATE_TEST_SUITE_P(Assets, EverySound,
                         ::testing::Values("shot.wav", "slap.wav", "step.wav", "get.wav"));

TEST(Sounds, EachHasItsOwnCharacter) {
  Decoded shot = decode("shot.wav"), slap = decode("slap.wav"), step = decode("step.wav"),
          hit = decode("get.wav");
  // The slap is a bright crack, the footstep a soft low thud.
  EXPECT_GT(crossingsPerSecond(slap), 3 * crossingsPerSecond(step));
  EXPECT_LT(peak(step), peak(shot));
  // The gunshot rings on longer than the slap and the step; the grunt outlasts the slap.
  EXPECT_GT(shot.info.frames, 2 * slap.info.frames);
  EXPECT_GT(shot.info.frames, 2 * step.info.frames);
  EXPECT_GT(hit.info.frames, slap.info.frames);
}

}  // namespace
