// Any bytes as a texture file: the decoder answers with a whole picture or nothing.
#include <cstdint>
#include <cstdlib>

#include "render/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrane::ImageData image;
  if (!kestrane::readImageMemory(data, size, image)) return 0;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    std::abort();
  return 0;
}
