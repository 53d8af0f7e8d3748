#include "audio/platform/wave_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace kestrane {

namespace {

// The longest wave we keep, in frames (about six minutes at 44.1 kHz): a file claiming more is
// cut there rather than eating memory.
constexpr sf_count_t kMaxFrames = sf_count_t{1} << 24;
constexpr int kMaxChannels = 8;
constexpr sf_count_t kReadChunkFrames = 4096;

std::shared_ptr<Pcm> decode(SNDFILE* file, const SF_INFO& info, std::string& why) {
  if (file == nullptr) {
    why = sf_strerror(nullptr);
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
  std::vector<int16_t> chunk(static_cast<size_t>(kReadChunkFrames * info.channels));
  sf_count_t total = 0;
  while (total < kMaxFrames) {
    const sf_count_t want = std::min(kReadChunkFrames, kMaxFrames - total);
    const sf_count_t got = sf_readf_short(file, chunk.data(), want);
    if (got <= 0) break;
    pcm->samples.insert(pcm->samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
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
  SF_INFO info{};
  SNDFILE* file = sf_open(fileName.c_str(), SFM_READ, &info);
  std::shared_ptr<Pcm> pcm = decode(file, info, why);
  if (pcm) pcm->name = fileName;
  return pcm;
}

std::shared_ptr<Pcm> readWaveMemory(const void* data, size_t size, std::string& why) {
  MemoryFile memory{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0};
  SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  return decode(file, info, why);
}

}  // namespace kestrane
