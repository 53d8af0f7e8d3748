#include "audio/platform/wave_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kestrane {

namespace {

// The longest wave we keep, in frames (about six minutes at 44.1 kHz): a file claiming more is
// cut there rather than eating memory.
constexpr sf_count_t kMaxFrames = sf_count_t{1} << 24;
constexpr int kMaxChannels = 8;
constexpr sf_count_t kReadChunkFrames = 4096;

// The encodings of a wave file's samples we read, as its format chunk tags them: integer PCM and
// IEEE float, the usual output of sound editors. The game's own sounds are 16-bit PCM.
constexpr uint32_t kWavePcm = 1;
constexpr uint32_t kWaveFloat = 3;
// The extensible form names its encoding again at the start of a sub-format GUID.
constexpr uint32_t kWaveExtensible = 0xfffe;
constexpr size_t kExtensibleFormatBytes = 40;
constexpr size_t kSubFormatAt = 24;

uint32_t le16(const unsigned char* p) {
  return p[0] | p[1] << 8;
}
uint32_t le32(const unsigned char* p) {
  return le16(p) | le16(p + 2) << 16;
}

// Empty when the bytes are a RIFF wave file of PCM or float samples; otherwise why not. Checked
// before the library sees the bytes: it would take MP3, Ogg, FLAC and many more, and its MP3
// decoder writes its complaints about a damaged file to standard error.
std::string refusal(const unsigned char* p, size_t size) {
  if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    return "not a RIFF wave file";
  for (size_t at = 12; size - at >= 8;) {
    const size_t length = le32(p + at + 4);
    const unsigned char* chunk = p + at + 8;
    if (std::memcmp(p + at, "fmt ", 4) == 0) {
      if (length < 16 || size - at - 8 < length) return "a wave file with a damaged format chunk";
      uint32_t tag = le16(chunk);
      if (tag == kWaveExtensible && length >= kExtensibleFormatBytes)
        tag = le16(chunk + kSubFormatAt);
      if (tag == kWavePcm || tag == kWaveFloat) return {};
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04x", tag);
      return std::string("a wave file in encoding ") + hex + ", not PCM or float samples";
    }
    // Chunks are padded to an even length.
    if (size - at - 8 < length) break;
    at += 8 + length + (length & 1);
    if (at > size) break;
  }
  return "a wave file with no format chunk";
}

// What the library made of the file, checked again before any sample is decoded.
bool isPlainWave(const SF_INFO& info) {
  const int container = info.format & SF_FORMAT_TYPEMASK;
  const int encoding = info.format & SF_FORMAT_SUBMASK;
  return (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) &&
         (encoding == SF_FORMAT_PCM_U8 || encoding == SF_FORMAT_PCM_16 ||
          encoding == SF_FORMAT_PCM_24 || encoding == SF_FORMAT_PCM_32 ||
          encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE);
}

// A sample from -1 to 1 as 16 bits; a float file may hold anything, so the rest is clipped and
// what is no number is silence.
int16_t toSample(float value) {
  if (std::isnan(value)) return 0;
  const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(std::lrint(scaled));
}

std::shared_ptr<Pcm> decode(SNDFILE* file, const SF_INFO& info, std::string& why) {
  if (file == nullptr) {
    why = sf_strerror(nullptr);
    return nullptr;
  }
  if (!isPlainWave(info)) {
    sf_close(file);
    why = "not a plain wave file of PCM or float samples";
    return nullptr;
  }
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1) {
    sf_close(file);
    why = "unsupported channel count or sample rate";
    return nullptr;
  }
  auto pcm = std::make_shared<Pcm>();
  pcm->channels = info.channels;
  pcm->rate = info.samplerate;
  // Read as floats from -1 to 1 whatever the encoding: the library would turn float samples into
  // integers unscaled (all silence) or scaled to the file's own peak (all as loud).
  std::vector<float> chunk(static_cast<size_t>(kReadChunkFrames * info.channels));
  sf_count_t total = 0;
  while (total < kMaxFrames) {
    const sf_count_t want = std::min(kReadChunkFrames, kMaxFrames - total);
    const sf_count_t got = sf_readf_float(file, chunk.data(), want);
    if (got <= 0) break;
    std::transform(chunk.begin(), chunk.begin() + got * info.channels,
                   std::back_inserter(pcm->samples), toSample);
    total += got;
  }
  sf_close(file);
  return pcm;
}

// Bytes in memory seen through libsndfile's virtual file calls.
struct MemoryFile {
  const unsigned char* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t memoryLength(void* user) {
  return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = f->size;
  const sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->pos = to;
  return f->pos;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->pos));
  std::memcpy(out, f->data + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t memoryTell(void* user) {
  return static_cast<MemoryFile*>(user)->pos;
}

}  // namespace

std::shared_ptr<Pcm> readWaveFile(const std::string& fileName, std::string& why) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    why = "cannot open the file";
    return nullptr;
  }
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::shared_ptr<Pcm> pcm = readWaveMemory(bytes.data(), bytes.size(), why);
  if (pcm) pcm->name = fileName;
  return pcm;
}

std::shared_ptr<Pcm> readWaveMemory(const void* data, size_t size, std::string& why) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  why = bytes ? refusal(bytes, size) : "no data";
  if (!why.empty()) return nullptr;
  MemoryFile memory{bytes, static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  return decode(file, info, why);
}

}  // namespace kestrane
