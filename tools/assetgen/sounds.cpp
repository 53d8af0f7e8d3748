// The four sounds, synthesised: a gunshot, a slap, a footstep and the grunt of being hit.
// 16-bit mono PCM at 22050 Hz, each normalised below full scale so nothing clips.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets.h"

namespace assetgen {

namespace {

// The envelopes, filters, buffer lengths and WAV header all derive from this rate, so changing it
// keeps durations and pitches the same.
constexpr int kRate = 22050;

// xorshift noise: the same sequence on every run.
class Noise {
 public:
  // Zero is a fixed point of xorshift: the state would stay zero and every sample would be -1, so
  // a zero seed becomes 1.
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // A 32-bit state divided by 2^31 lies between 0 and 2, so the result stays within -1 to 1.
    return state_ / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Both outputs advance the same y_, so give each noise stream its own instance and call just one
// method, once per sample.
class OnePole {
 public:
  // Converts a cutoff in Hz to a per-sample smoothing step: 900 Hz gives about 0.23, so y_ closes
  // 23% of its gap to the input each sample.
  OnePole(double cutoff) : k_(1 - std::exp(-2 * kPi * cutoff / kRate)) {}
  double low(double x) { return y_ += k_ * (x - y_); }
  double high(double x) { return x - low(x); }

 private:
  double k_, y_ = 0;
};

// A resonant band-pass with unit gain at its centre.
class BandPass {
 public:
  // Needs a nonzero q and a centre below half of kRate. Dividing by a0 here saves doing so per
  // sample; the x1_ coefficient is zero, hence no b1_.
  BandPass(double centre, double q) {
    double w = 2 * kPi * centre / kRate;
    double alpha = std::sin(w) / (2 * q);
    double a0 = 1 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  double operator()(double x) {
    double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // Shift the older value before overwriting the newer one, or both delays would hold the same
    // sample.
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Zero before t = 0, so passing t minus an offset delays a layer's start.
double decay(double t, double tau) {
  return t < 0 ? 0 : std::exp(-t / tau);
}
double attack(double t, double rise) {
  return t < 0 ? 0 : std::min(1.0, t / rise);
}

std::vector<double> silence(double seconds) {
  // The cast drops any partial sample: 0.45 s is 9922.5 samples and yields 9922.
  return std::vector<double>(static_cast<size_t>(seconds * kRate), 0.0);
}

// Scales the peak to `peak` of full scale and fades the last few milliseconds to silence.
void finish(std::vector<double>& s, double peak) {
  double maxAbs = 0;
  for (double v : s) maxAbs = std::max(maxAbs, std::fabs(v));
  // An all-zero buffer gets zero gain instead of a division by zero.
  double gain = maxAbs > 0 ? peak / maxAbs : 0;
  size_t fade = std::min<size_t>(s.size(), kRate / 200);
  for (size_t i = 0; i < s.size(); ++i) {
    // With 13230 samples and a fade of 110, the gain is 1 at index 13120 and falls to 1/110 at the
    // last one.
    double tailGain = i + fade >= s.size() ? static_cast<double>(s.size() - i) / fade : 1.0;
    s[i] *= gain * tailGain;
  }
}

std::string encodeWav(const std::vector<double>& samples) {
  auto put16 = [](std::string& o, uint32_t v) {
    o += static_cast<char>(v & 0xff);
    o += static_cast<char>((v >> 8) & 0xff);
  };
  auto put32 = [&](std::string& o, uint32_t v) {
    put16(o, v & 0xffff);
    put16(o, v >> 16);
  };
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string o = "RIFF";
  // The RIFF size excludes its own first 8 bytes, leaving 36 of the 44 header bytes plus the data.
  put32(o, 36 + dataBytes);
  o += "WAVEfmt ";
  put32(o, 16);
  put16(o, 1);  // PCM
  put16(o, 1);  // mono
  put32(o, kRate);
  put32(o, kRate * 2);
  put16(o, 2);
  put16(o, 16);
  o += "data";
  put32(o, dataBytes);
  for (double v : samples) {
    // Scaling by 32767 rather than 32768 keeps +1.0 inside the int16 range.
    long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    put16(o, static_cast<uint32_t>(static_cast<int16_t>(q)) & 0xffff);
  }
  return o;
}

std::vector<double> gunshot() {
  std::vector<double> s = silence(0.6);
  Noise noise(1001);
  OnePole crackFilter(900), bodyFilter(1600), tailFilter(500);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double n = noise.next();
    double crack = crackFilter.high(n) * decay(t, 0.010) * attack(t, 0.0005);
    double body = bodyFilter.low(n) * decay(t, 0.05) * 2.2;
    // The thump: a low sine sweeping down from 140 Hz.
    double f = 45 + 95 * std::exp(-t / 0.04);
    // Phase is accumulated because f changes each sample; sin(2 * pi * f * t) would give the wrong
    // pitch during the sweep.
    phase += 2 * kPi * f / kRate;
    double thump = std::sin(phase) * decay(t, 0.09) * attack(t, 0.002) * 0.9;
    // The filter runs from the first sample though the tail is silent for 20 ms, so its state has
    // settled by then.
    double tail = tailFilter.low(n) * decay(t - 0.02, 0.16) * 1.4;
    s[i] = crack * 1.2 + body + thump + tail;
  }
  finish(s, 0.89);
  return s;
}

std::vector<double> slap() {
  std::vector<double> s = silence(0.18);
  Noise noise(2002);
  BandPass bright(2600, 0.9);
  OnePole high(1800);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double n = noise.next();
    // Two quick cracks, as palm and fingers land a moment apart.
    double env = decay(t, 0.016) * attack(t, 0.0007) + 0.5 * decay(t - 0.007, 0.012);
    // At 7 ms the first crack has decayed to about 0.65 as the second enters at 0.5.
    double crack = (bright(n) * 1.6 + high.high(n) * 0.6) * env;
    phase += 2 * kPi * 240 / kRate;
    double body = std::sin(phase) * decay(t, 0.02) * 0.25;
    s[i] = crack + body;
  }
  finish(s, 0.85);
  return s;
}

std::vector<double> footstep() {
  std::vector<double> s = silence(0.15);
  Noise noise(3003);
  OnePole low(380), low2(380), scuffFilter(3000);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double n = noise.next();
    // Two low-passes in series cut the highs more steeply than one; the factor of 6 restores level
    // lost in filtering.
    double thud = low2.low(low.low(n)) * 6 * decay(t, 0.03) * attack(t, 0.004);
    phase += 2 * kPi * (70 + 30 * std::exp(-t / 0.02)) / kRate;
    double tone = std::sin(phase) * decay(t, 0.035) * attack(t, 0.003) * 0.8;
    double scuff = scuffFilter.high(n) * decay(t - 0.01, 0.03) * 0.08;
    s[i] = thud + tone + scuff;
  }
  finish(s, 0.6);
  return s;
}

std::vector<double> hitGrunt() {
  std::vector<double> s = silence(0.45);
  Noise noise(4004);
  OnePole impactFilter(800);
  BandPass f1(650, 6), f2(1100, 8), f3(2500, 12);
  double thumpPhase = 0, voicePhase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double n = noise.next();
    // The blow: a low sweep and a burst of dull noise.
    thumpPhase += 2 * kPi * (50 + 70 * std::exp(-t / 0.03)) / kRate;
    double impact = std::sin(thumpPhase) * decay(t, 0.07) * attack(t, 0.001) +
                    impactFilter.low(n) * 3 * decay(t, 0.03);
    // The grunt: a falling buzz shaped by the formants of an "uh".
    double tv = t - 0.02;
    // Clamping tv holds the pitch at 150 Hz until the voice starts; a negative tv would push it
    // higher.
    double pitch = 105 + 45 * std::exp(-std::max(0.0, tv) / 0.12);
    voicePhase += pitch / kRate;
    // Wrapping to 0..1 makes the source a sawtooth falling from 1 to -1 once per cycle.
    voicePhase -= std::floor(voicePhase);
    double source = (1 - 2 * voicePhase) + 0.15 * n;
    double voiced = f1(source) * 1.0 + f2(source) * 0.55 + f3(source) * 0.25;
    // Silent until 20 ms, full by 50 ms, held to 140 ms, then fading from exactly 1, so there is
    // no step.
    double voiceEnv = attack(tv, 0.03) * (tv < 0.12 ? 1.0 : decay(tv - 0.12, 0.08));
    s[i] = impact * 0.9 + voiced * voiceEnv * 1.6;
  }
  finish(s, 0.88);
  return s;
}

}  // namespace

// Maps file names to complete WAV bytes; fixed seeds make repeated calls return identical data.
std::map<std::string, std::string> synthesiseSounds() {
  return {{"shot.wav", encodeWav(gunshot())},
          {"slap.wav", encodeWav(slap())},
          {"step.wav", encodeWav(footstep())},
          {"get.wav", encodeWav(hitGrunt())}};
}

}  // namespace assetgen
