// Any bytes as a texture file: the decoder answers with a whole picture no larger than a texture
// may be, or with nothing and a reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrane::ImageData image;
  std::string why;
  const kestrane::PictureUse use = kestrane::PictureUse::Texture;
  if (!kestrane::readImageMemory(data, size, use, image, why)) {
    if (why.empty() || !image.rgba.empty()) std::abort();
    return 0;
  }
  const int32_t side = kestrane::largestPictureSide(use);
  if (image.width <= 0 || image.height <= 0 || image.width > side || image.height > side ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    std::abort();
  return 0;
}
