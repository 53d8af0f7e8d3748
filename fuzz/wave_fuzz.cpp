// Any bytes as a wave file: the decoder answers with whole frames of samples, or with nothing and
// a reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/platform/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto pcm = kestrane::readWaveMemory(data, size, why);
  if (!pcm) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (pcm->channels < 1 || pcm->rate < 1 || pcm->samples.size() % pcm->channels != 0) std::abort();
  return 0;
}
