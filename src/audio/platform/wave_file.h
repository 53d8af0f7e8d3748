// Wave files decoded with libsndfile into 16-bit samples.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/audio_backend.h"

namespace kestrane {

// The whole file (or the bytes in memory) as 16-bit samples; null with a reason when it cannot be
// read. Only RIFF wave files of integer PCM or float samples are read: any other format is refused
// before it is decoded. Overlong sounds are cut short rather than allowed to eat memory.
std::shared_ptr<Pcm> readWaveFile(const std::string& fileName, std::string& why);
std::shared_ptr<Pcm> readWaveMemory(const void* data, size_t size, std::string& why);

}  // namespace kestrane
