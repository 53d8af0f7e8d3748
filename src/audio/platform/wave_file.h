// Wave files decoded with libsndfile into 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrane {

struct Pcm {
  std::vector<int16_t> samples;  // interleaved
  int channels = 0;
  int rate = 0;
  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// The whole file (or the bytes in memory) as 16-bit samples; null with a reason when it cannot be
// read. Overlong sounds are cut short rather than allowed to eat memory.
std::shared_ptr<Pcm> readWaveFile(const std::string& fileName, std::string& why);
std::shared_ptr<Pcm> readWaveMemory(const void* data, size_t size, std::string& why);

}  // namespace kestrane
